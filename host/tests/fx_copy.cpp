// A well-behaved module: returns a copy of its one real double input.
#include "hostapi/host_api.hpp"

extern "C" void mexfilerequiredapiversion(unsigned int* release, unsigned int* version)
{
    *release = 0x2018a;
    *version = 0x08000000;
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    // The count is tested first, so prhs[0] is not read when there is no input. The error exit
    // throws, so the copying below can rely on a real double array.
    if (nrhs != 1 || !mxIsDouble(prhs[0]) || mxIsComplex(prhs[0]))
        mexErrMsgTxt("fx_copy: one real double input expected.");
    const mxArray* a = prhs[0];
    const std::size_t m = mxGetM(a), n = mxGetN(a);
    const double* x = mxGetPr(a);
    if (!mxIsSparse(a)) {
        mxArray* c = mxCreateDoubleMatrix_730(m, n, mxREAL);
        double* y = mxGetPr(c);
        for (std::size_t k = 0; k < m * n; ++k)
            y[k] = x[k];
        plhs[0] = c;
        return;
    }
    const std::size_t* jc = mxGetJc_730(a);
    const std::size_t* ir = mxGetIr_730(a);
    // The capacity asked for is the number of stored entries, so spare room in the input is not
    // carried over.
    mxArray* c = mxCreateSparse_730(m, n, jc[n], mxREAL);
    // There are n + 1 column starts, hence the inclusive bound.
    for (std::size_t j = 0; j <= n; ++j)
        mxGetJc_730(c)[j] = jc[j];
    for (std::size_t k = 0; k < jc[n]; ++k) {
        mxGetIr_730(c)[k] = ir[k];
        mxGetPr(c)[k] = x[k];
    }
    plhs[0] = c;
}
