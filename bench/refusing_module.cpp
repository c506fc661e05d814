// A build that takes less than this one does: real double 2-D input, and
// nothing else, as an older build took. The benchmark's smoke test times it
// with --versus, so that every group it refuses is left out with a note and
// the rest are timed. What it returns is no packing, a 1×1 result: the
// benchmark checks only this build's results.
#include "hostapi/host_api.hpp"

void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1 || !mxIsDouble(prhs[0]) || mxIsComplex(prhs[0]) ||
        mxGetNumberOfDimensions_730(prhs[0]) != 2)
        mexErrMsgIdAndTxt("refusing:input", "refusing: input must be a real double 2-D matrix.");
    plhs[0] = mxCreateDoubleMatrix_730(1, 1, mxREAL);
}
