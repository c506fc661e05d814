// A libFuzzer target: the function FUZZ_FUNCTION (Pack or Unpack, which the
// build defines) called with whatever the bytes describe.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::load_modules();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::run(fuzz::Fn::FUZZ_FUNCTION, data, size);
    return 0;
}
