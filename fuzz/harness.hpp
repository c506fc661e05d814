// One fuzz input → one call of packtri or unpacktri through the stand-in
// host, and every check the call must pass (harness.cpp). Any failed check
// prints what was called and aborts, which libFuzzer records as a crash with
// the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz {

enum class Fn { Pack, Unpack };

// Loads both modules, so that their coverage is registered before the first
// input; they stay loaded for the life of the process.
void load_modules();

// Decodes one call of f from the bytes (fuzz/input_format.hpp), makes it and
// checks what it did.
void run(Fn f, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
