// libFuzzer target: unpacktri called with whatever the bytes describe.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Load both modules before fuzzing starts, so that their coverage is
    // registered from the first input on.
    fuzz::module(fuzz::Fn::Pack);
    fuzz::module(fuzz::Fn::Unpack);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::run(fuzz::Fn::Unpack, data, size);
    return 0;
}
