// The least a sparse call can do: create a sparse result with exactly the
// room of its input and copy the input's entries into it. The benchmark
// times sparse calls against calls of this one on their own result, so that
// a call is held to what making and filling that result costs the host.
#include "hostapi/host_api.hpp"

template <class T>
void copy(const T* from, mwSize count, T* to)
{
    for (mwSize k = 0; k < count; ++k)
        to[k] = from[k];
}

void mexFunction(int, mxArray* plhs[], int, const mxArray* prhs[])
{
    const mxArray* x = prhs[0];
    const mwSize n = mxGetN(x);
    const mwIndex* xjc = mxGetJc_730(x);
    const mwSize entries = xjc[n];
    const bool complex = mxIsComplex(x);
    mxArray* y = mxCreateSparse_730(mxGetM(x), n, entries > 0 ? entries : 1, complex ? mxCOMPLEX : mxREAL);
    // Loops, as modules link no C library; the compiler makes them copies.
    copy(mxGetPr(x), entries, mxGetPr(y));
    if (complex)
        copy(mxGetPi(x), entries, mxGetPi(y));
    copy(mxGetIr_730(x), entries, mxGetIr_730(y));
    copy(xjc, n + 1, mxGetJc_730(y));
    plhs[0] = y;
}
