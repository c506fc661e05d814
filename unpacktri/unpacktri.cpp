// unpacktri: X = unpacktri(y) expands a vector y in the packed triangle
// layout, a row or a column, into the symmetric matrix X, off-diagonal
// elements times 1/sqrt(2). The order n is the largest whose packed length
// fits in y; elements beyond that length are ignored. X is dense or sparse
// like y; a sparse X stores no element whose value is zero, as a host's own
// sparse arithmetic would not.
#include <algorithm>

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"
#include "unpacktri/unpacktri_messages.hpp"
#include "unpacktri/unpacktri_kernels.hpp"

using layout::i64;

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        mexErrMsgTxt(unpacktri_messages::input_count);
    if (nlhs > 1)
        mexErrMsgTxt(unpacktri_messages::output_count);
    const mxArray* input = prhs[0];
    if (!mxIsDouble(input) || mxIsComplex(input))
        mexErrMsgTxt(unpacktri_messages::input_class);
    // The host reports an m×n×k array as m rows and n·k columns: never a
    // vector, whatever its shape.
    if (mxGetNumberOfDimensions_730(input) > 2)
        mexErrMsgTxt(unpacktri_messages::not_vector);
    const double* x = mxGetPr(input);
    const mwSize m = mxGetM(input);
    const mwSize cols = mxGetN(input);
    mwSize length = 0;
    if (cols == 1)
        length = m;
    else if (m == 1)
        length = cols;
    else
        mexErrMsgTxt(unpacktri_messages::not_vector);
    if (length > static_cast<mwSize>(INT64_MAX))
        mexErrMsgTxt(unpacktri_messages::too_long);
    const i64 n = layout::order_of_length(static_cast<i64>(length));
    const mwSize order = static_cast<mwSize>(n);

    if (!mxIsSparse(input)) {
        plhs[0] = hostapi::create_result_matrix(order, order);
        mwIndex* const none = nullptr;
        unpacking::unpacktri1(n, x, none, none, 0, 0, mxGetPr(plhs[0]), layout::unpack_scale, none, none, 0);
        return;
    }

    // The columns' counts, until the result has its exact room: on the stack
    // for a small order, where a host call would cost more than the work,
    // else in the column starts of an empty 0×n sparse array that the host
    // creates and clears.
    const mwIndex* xir = mxGetIr_730(input);
    const mwIndex* xjc = mxGetJc_730(input);
    const i64 xcols = static_cast<i64>(cols);
    constexpr i64 counted_on_stack = 64;
    mwIndex on_stack[counted_on_stack];
    mxArray* counting = n > counted_on_stack ? mxCreateSparse_730(0, order, 1, mxREAL) : nullptr;
    mwIndex* counts = counting != nullptr ? mxGetJc_730(counting) : on_stack;
    if (counting == nullptr)
        for (i64 c = 0; c < n; ++c)
            on_stack[c] = 0;
    const i64 entries = unpacking::count_symmetric(n, x, xir, xjc, xcols, layout::unpack_scale, counts);
    plhs[0] = hostapi::create_result_sparse(order, order, static_cast<mwSize>(std::max<i64>(entries, 1)));
    mwIndex* yjc = mxGetJc_730(plhs[0]);
    unpacking::column_starts(n, counts, yjc);
    if (counting != nullptr)
        mxDestroyArray(counting);
    unpacking::fill_symmetric(n, x, xir, xjc, xcols, layout::unpack_scale, mxGetPr(plhs[0]),
                              mxGetIr_730(plhs[0]), yjc);
}
