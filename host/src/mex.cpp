// libmex: the gateway library modules link against; its entries forward to
// the core, which owns the running call.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core.hpp"
#include "hostapi/host_api.hpp"

extern "C" {

// Does not return: fail throws Abort inside a call and std::runtime_error outside one. A null
// message becomes an empty one.
void mexErrMsgTxt(const char* message) { standin::detail::fail(message ? message : ""); }

void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...)
{
    std::string message;
    if (format != nullptr) {
        std::va_list args;
        va_start(args, format);
        // The measuring vsnprintf uses up args, so the second pass needs a copy taken beforehand.
        std::va_list again;
        va_copy(again, args);
        const int size = std::vsnprintf(nullptr, 0, format, args);
        va_end(args);
        // A failed or empty format leaves the message empty.
        if (size > 0) {
            message.resize(static_cast<std::size_t>(size));
            // The extra byte is the terminator, which lands on the string's own.
            std::vsnprintf(message.data(), message.size() + 1, format, again);
        }
        va_end(again);
    }
    standin::detail::fail_with_id(identifier ? identifier : "", message);
}

int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    return standin::detail::call_function(nlhs, plhs, nrhs, prhs, name);
}

}  // extern "C"
