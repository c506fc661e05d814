// libmex: the gateway library modules link against; both entries forward to
// the core, which owns the running call.
#include "core.hpp"
#include "hostapi/host_api.hpp"

extern "C" {

void mexErrMsgTxt(const char* message) { standin::detail::fail(message ? message : ""); }

int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    return standin::detail::call_function(nlhs, plhs, nrhs, prhs, name);
}

}  // extern "C"
