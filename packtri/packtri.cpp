// packtri: y = packtri(X) packs the lower triangle of a real symmetric
// matrix X into the packed triangle layout, off-diagonal elements times
// sqrt(2). A one-column X passes through unchanged. The result is dense or
// sparse like X.
#include <algorithm>
#include <cstdint>

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"

namespace {

using layout::index;

// y = packed lower triangle of the n×n matrix x. Dense when both flags are
// 0, sparse when both are 1; with mixed flags nothing is written. Sparse
// entries above the diagonal are dropped, stored zeros are kept.
void packtri1(index n, const double* x, const mwIndex* xir, const mwIndex* xjc, int xsparse,
              double* y, double scale, mwIndex* yir, mwIndex* yjc, int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
        const double* diagonal = x;
        for (index j = 0; j < n; ++j) {
            const index below = n - 1 - j;
            *y++ = diagonal[0];
            for (index r = 1; r <= below; ++r)
                *y++ = diagonal[r] * scale;
            diagonal += n + 1;
        }
        return;
    }
    index count = 0;
    for (index j = 0; j < n; ++j) {
        // Row i of column j lands at base + i.
        const index base = j * n - layout::packed_length(j);
        const index end = static_cast<index>(xjc[j + 1]);
        for (index k = static_cast<index>(xjc[j]); k < end; ++k) {
            const index i = static_cast<index>(xir[k]);
            if (i < j)
                continue;
            yir[count] = static_cast<mwIndex>(base + i);
            y[count] = i == j ? x[k] : x[k] * scale;
            ++count;
        }
    }
    yjc[1] = static_cast<mwIndex>(count);
}

// y = x for a one-column x of m rows, dense or sparse (flags as in
// packtri1).
void copyvec(index m, const double* x, const mwIndex* xir, const mwIndex* xjc, int xsparse,
             double* y, mwIndex* yir, mwIndex* yjc, int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
        for (index k = 0; k < m; ++k)
            y[k] = x[k];
        return;
    }
    const index first = static_cast<index>(xjc[0]);
    const index count = std::max<index>(static_cast<index>(xjc[1]) - first, 0);
    for (index t = 0; t < count; ++t) {
        yir[t] = xir[first + t];
        y[t] = x[first + t];
    }
    yjc[1] = static_cast<mwIndex>(count);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        mexErrMsgTxt("packtri: requires 1 input argument.");
    if (nlhs > 1)
        mexErrMsgTxt("packtri: requires 1 output argument.");
    const mxArray* input = prhs[0];
    if (!mxIsDouble(input) || mxIsComplex(input))
        mexErrMsgTxt("packtri: input must be a real double matrix.");
    const mwSize m = mxGetM(input);
    const mwSize n = mxGetN(input);
    const bool vector = n == 1;
    if (!vector && m != n)
        mexErrMsgTxt("packtri: matrix must be square.");
    if (!vector && n > static_cast<mwSize>(layout::max_order))
        mexErrMsgTxt("packtri: matrix is too large.");
    const mwSize length = vector ? m : static_cast<mwSize>(layout::packed_length(static_cast<index>(n)));

    const double* x = mxGetPr(input);
    const int sparse = mxIsSparse(input) ? 1 : 0;
    const mwIndex* xir = nullptr;
    const mwIndex* xjc = nullptr;
    double* y = nullptr;
    mwIndex* yir = nullptr;
    mwIndex* yjc = nullptr;
    if (sparse) {
        xir = mxGetIr_730(input);
        xjc = mxGetJc_730(input);
        // Room for what the result can receive: every stored entry at most,
        // and never more than the packed length.
        const mwSize capacity = std::max<mwSize>(std::min<mwSize>(xjc[n], length), 1);
        plhs[0] = mxCreateSparse_730(length, 1, capacity, mxREAL);
        y = mxGetPr(plhs[0]);
        yir = mxGetIr_730(plhs[0]);
        yjc = mxGetJc_730(plhs[0]);
        yjc[0] = 0;
    } else {
        plhs[0] = mxCreateDoubleMatrix_730(length, 1, mxREAL);
        y = mxGetPr(plhs[0]);
    }

    if (vector)
        copyvec(static_cast<index>(m), x, xir, xjc, sparse, y, yir, yjc, sparse);
    else
        packtri1(static_cast<index>(n), x, xir, xjc, sparse, y, layout::pack_scale, yir, yjc, sparse);
}
