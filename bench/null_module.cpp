// The least a module can do: create its 1×1 result. The benchmark times
// small calls of packtri and unpacktri against calls of this one, so that
// what the host spends on any call is not counted against them.
#include "hostapi/host_api.hpp"

void mexFunction(int, mxArray* plhs[], int, const mxArray*[])
{
    plhs[0] = mxCreateDoubleMatrix_730(1, 1, mxREAL);
}
