// The interface version a module reports to the host that loads it. This is
// the one place where the Linux and macOS builds of a module differ.
#include "hostapi/host_api.hpp"

namespace {

#if defined(__APPLE__)
constexpr unsigned int api_release = 0x2019B;
#else
constexpr unsigned int api_release = 0x2018B;
#endif
constexpr unsigned int api_version = 0x07300000;  // 64-bit indices

}  // namespace

void mexfilerequiredapiversion(unsigned int* release, unsigned int* version)
{
    *release = api_release;
    *version = api_version;
}
