// packtri: y = packtri(X) packs the lower triangle of a real symmetric
// matrix X into the packed triangle layout, off-diagonal elements times
// sqrt(2). A one-column X passes through unchanged. The result is dense or
// sparse like X.
#include <algorithm>

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"
#include "packtri/packtri_messages.hpp"
#include "packtri/packtri_kernels.hpp"

using layout::i64;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        mexErrMsgTxt(packtri_messages::input_count);
    if (nlhs > 1)
        mexErrMsgTxt(packtri_messages::output_count);
    const mxArray* input = prhs[0];
    if (!mxIsDouble(input) || mxIsComplex(input))
        mexErrMsgTxt(packtri_messages::input_class);
    // The host reports an m×n×k array as m rows and n·k columns.
    if (mxGetNumberOfDimensions_730(input) > 2)
        mexErrMsgTxt(packtri_messages::not_2d);
    const mwSize m = mxGetM(input);
    const mwSize n = mxGetN(input);
    const bool vector = n == 1;
    if (!vector && m != n)
        mexErrMsgTxt(packtri_messages::not_square);
    if (!vector && n > static_cast<mwSize>(layout::max_order))
        mexErrMsgTxt(packtri_messages::too_large);
    const i64 order = static_cast<i64>(n);
    const mwSize length = vector ? m : static_cast<mwSize>(layout::packed_length(order));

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
        // Room for exactly the entries the result receives; the host wants
        // room for one at least.
        if (vector) {
            const i64 kept = static_cast<i64>(xjc[1] - xjc[0]);
            plhs[0] = hostapi::create_result_sparse(length, 1, static_cast<mwSize>(std::max<i64>(kept, 1)));
        } else {
            // Each column's first entry on or below the diagonal, found while
            // counting, for the copy: on the stack for a small order, where a
            // host call would cost more than the work, else in the column
            // starts of an empty 0×n sparse array that the host creates.
            constexpr i64 recorded_on_stack = 64;
            mwIndex on_stack[recorded_on_stack];
            mxArray* firsts = order > recorded_on_stack ? mxCreateSparse_730(0, n, 1, mxREAL) : nullptr;
            mwIndex* first = firsts != nullptr ? mxGetJc_730(firsts) : on_stack;
            const i64 kept = packing::entries_on_or_below_diagonal(order, xir, xjc, first);
            plhs[0] = hostapi::create_result_sparse(length, 1, static_cast<mwSize>(std::max<i64>(kept, 1)));
            mwIndex* starts = mxGetJc_730(plhs[0]);
            starts[0] = 0;
            packing::pack_sparse(order, x, xir, xjc, mxGetPr(plhs[0]), layout::pack_scale,
                                 mxGetIr_730(plhs[0]), starts, static_cast<const mwIndex*>(first));
            if (firsts != nullptr)
                mxDestroyArray(firsts);
            return;
        }
        y = mxGetPr(plhs[0]);
        yir = mxGetIr_730(plhs[0]);
        yjc = mxGetJc_730(plhs[0]);
        yjc[0] = 0;
    } else {
        plhs[0] = hostapi::create_result_matrix(length, 1);
        y = mxGetPr(plhs[0]);
    }

    if (vector)
        packing::copyvec(static_cast<i64>(m), x, xir, xjc, sparse, y, yir, yjc, sparse);
    else
        packing::packtri1(order, x, xir, xjc, sparse, y, layout::pack_scale, yir, yjc, sparse);
}
