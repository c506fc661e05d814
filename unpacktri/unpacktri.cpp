// unpacktri: X = unpacktri(y) expands a vector y in the packed triangle
// layout, a row or a column, into the symmetric matrix X, off-diagonal
// elements times 1/sqrt(2). The order n is the largest whose packed length
// fits in y; elements beyond that length are ignored. X is dense or sparse
// like y.
#include <algorithm>
#include <cstdint>

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"

namespace {

using layout::index;

// a(r, k) = a(k, r) for r < k: the upper triangle of the n×n matrix a from
// its lower triangle.
void sym(double* a, index n)
{
    for (index k = 1; k < n; ++k)
        for (index r = 0; r < k; ++r)
            a[r + k * n] = a[k + r * n];
}

// Dense (both flags 0): y = the full symmetric n×n matrix of the packed x.
//
// Sparse (both flags 1): y = L, the lower triangle of that matrix with its
// diagonal halved, so that L + L' is the matrix. x is a vector of xcols
// columns; the position of a stored entry is its row plus its column, which
// is its row in a column vector and its column in a row vector. Entries at
// positions beyond the triangle are ignored. L's column starts must be 0 on
// entry; L receives the kept entries in their stored order.
//
// Output flag 0 with input flag 1 only mirrors y; input flag 0 with output
// flag 1 does nothing.
void unpacktri1(index n, const double* x, const mwIndex* xir, const mwIndex* xjc, index xcols,
                int xsparse, double* y, double scale, mwIndex* yir, mwIndex* yjc, int ysparse)
{
    if (xsparse == 0 && ysparse == 0) {
        for (index j = 0; j < n; ++j) {
            double* column = y + j * n;
            column[j] = *x++;
            for (index i = j + 1; i < n; ++i)
                column[i] = *x++ * scale;
        }
    }
    if (ysparse == 0) {
        sym(y, n);
        return;
    }
    if (xsparse == 0)
        return;

    const index length = layout::packed_length(n);
    const index first = static_cast<index>(xjc[0]);
    index j = 0;  // the column whose segment holds the current position
    index s = 0;  // the start of that segment; both only move forward
    for (index c = 0; c < xcols; ++c) {
        const index end = static_cast<index>(xjc[c + 1]);
        for (index e = static_cast<index>(xjc[c]); e < end; ++e) {
            const index p = static_cast<index>(xir[e]) + c;
            if (p >= length)
                goto counted;  // positions ascend: the rest lie beyond too
            while (p >= s + (n - j)) {
                s += n - j;
                ++j;
            }
            const index r = p - s;
            const index k = e - first;
            yir[k] = static_cast<mwIndex>(j + r);
            y[k] = r == 0 ? x[e] * 0.5 : x[e] * scale;
            ++yjc[j + 1];
        }
    }
counted:
    for (index i = 1; i <= n; ++i)
        yjc[i] += yjc[i - 1];
}

// The number of stored entries of the sparse vector (xir, xjc, xcols
// columns) whose position lies below length.
index kept_entries(index length, const mwIndex* xir, const mwIndex* xjc, index xcols)
{
    if (xcols != 1)  // a row: the entry of column c has position c
        return static_cast<index>(xjc[std::min(length, xcols)] - xjc[0]);
    const mwIndex* begin = xir + xjc[0];
    const mwIndex* end = xir + xjc[1];
    return std::lower_bound(begin, end, static_cast<mwIndex>(length)) - begin;
}

// Halving a subnormal diagonal element with its last bit set rounds, so the
// sum L + L' can miss it by one unit in the last place. Put the packed
// values back on the diagonal of the sum r = L + L': in column j the
// diagonal comes right before L's entries below it.
void restore_diagonal(index n, const double* x, const mwIndex* lir, const mwIndex* ljc,
                      double* r, const mwIndex* rir, const mwIndex* rjc)
{
    for (index j = 0; j < n; ++j) {
        const index first = static_cast<index>(ljc[j]);
        const index end = static_cast<index>(ljc[j + 1]);
        if (first == end || static_cast<index>(lir[first]) != j)
            continue;
        const index at = static_cast<index>(rjc[j + 1]) - (end - first);
        if (at >= static_cast<index>(rjc[j]) && static_cast<index>(rir[at]) == j)
            r[at] = x[first];
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        mexErrMsgTxt("unpacktri: requires 1 input argument.");
    if (nlhs > 1)
        mexErrMsgTxt("unpacktri: requires 1 output argument.");
    const mxArray* input = prhs[0];
    if (!mxIsDouble(input) || mxIsComplex(input))
        mexErrMsgTxt("unpacktri: input must be a real double vector.");
    const double* x = mxGetPr(input);
    const mwSize m = mxGetM(input);
    const mwSize cols = mxGetN(input);
    mwSize length = 0;
    if (cols == 1)
        length = m;
    else if (m == 1)
        length = cols;
    else
        mexErrMsgTxt("unpacktri: is only defined for vector arguments!");
    if (length > static_cast<mwSize>(INT64_MAX))
        mexErrMsgTxt("unpacktri: vector is too long.");
    const index n = layout::order_of_length(static_cast<index>(length));
    const mwSize order = static_cast<mwSize>(n);

    if (!mxIsSparse(input)) {
        plhs[0] = mxCreateDoubleMatrix_730(order, order, mxREAL);
        unpacktri1(n, x, nullptr, nullptr, 0, 0, mxGetPr(plhs[0]), layout::unpack_scale, nullptr,
                   nullptr, 0);
        return;
    }

    const mwIndex* xir = mxGetIr_730(input);
    const mwIndex* xjc = mxGetJc_730(input);
    const index xcols = static_cast<index>(cols);
    const index kept = kept_entries(layout::packed_length(n), xir, xjc, xcols);
    mxArray* halves[2] = {mxCreateSparse_730(order, order, static_cast<mwSize>(std::max<index>(kept, 1)), mxREAL),
                          nullptr};
    mxArray* lower = halves[0];
    const mwIndex* lir = mxGetIr_730(lower);
    const mwIndex* ljc = mxGetJc_730(lower);
    unpacktri1(n, x, xir, xjc, xcols, 1, mxGetPr(lower), layout::unpack_scale, mxGetIr_730(lower),
               mxGetJc_730(lower), 1);

    // The host completes the matrix: X = L + L'.
    mexCallMATLABWithObject(1, &halves[1], 1, &halves[0], "ctranspose");
    mexCallMATLABWithObject(1, plhs, 2, halves, "+");
    restore_diagonal(n, x + xjc[0], lir, ljc, mxGetPr(plhs[0]), mxGetIr_730(plhs[0]),
                     mxGetJc_730(plhs[0]));
    mxDestroyArray(halves[1]);
    mxDestroyArray(lower);
}
