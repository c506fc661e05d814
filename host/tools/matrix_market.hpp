// A strict Matrix Market reader and a writer whose output it reads back
// exactly. The reader turns down, with the line at fault, every file that
// breaks the format rather than guess, since a guess would hand the caller a
// different matrix than the one the file holds.
//
// The reader is matrix_market_reader.cpp, over the words of
// matrix_market_words.cpp; the writer is matrix_market_writer.cpp.
#pragma once

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "standin/standin.hpp"

namespace matrix_market {

// What the input holds or does wrong, as "NAME:LINE: what" or "NAME: what".
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// No line may be longer: a file without line ends (a binary file, a device
// of zeros) is turned down after this many bytes instead of read whole.
inline constexpr std::size_t max_line_bytes = 4096;

// The words of a line, as the reader sees them: runs of anything but blanks.
std::vector<std::string_view> split(std::string_view line);

// The matrix `file` holds, read to its end; `name` names it in faults.
standin::Array read(std::FILE* file, const std::string& name);

// The matrix in the file at `path`, or on standard input for "-".
standin::Array read_file(const std::string& path);

// `a`, a real double matrix, in Matrix Market form: dense as "array real
// general", sparse as "coordinate real general" with its stored entries, every
// value with 17 significant digits. Throws std::runtime_error for any other
// array; write errors are left in `out`'s error indicator.
void write(std::FILE* out, const mxArray* a);

}  // namespace matrix_market
