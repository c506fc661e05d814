// unpacktri: X = unpacktri(y) expands a vector y in the packed triangle
// layout, a row or a column, into the symmetric matrix X, off-diagonal
// elements times 1/sqrt(2). The order n is the largest whose packed length
// fits in y; elements beyond that length are ignored. X is dense or sparse
// like y, and double or single like y; a sparse X stores no element whose
// value is zero, as a host's own sparse arithmetic would not.
//
// A y of more than two dimensions is a stack of pages, each a vector
// unpacked on its own: l×1×k1×k2… or 1×l×k1×k2… gives n×n×k1×k2….
#include <algorithm>

#include "hostapi/host_api.hpp"
#include "hostapi/pages.hpp"
#include "layout/packed_layout.hpp"
#include "unpacktri/unpacktri_messages.hpp"
#include "unpacktri/unpacktri_kernels.hpp"

using layout::i64;

namespace {

// The dense pages of `length` elements each, unpacked one after the other
// into matrices of order n.
template <class T>
void unpack_dense(mxArray* plhs[], const mxArray* input, mxClassID classid, mwSize length, i64 n)
{
    const mwSize ndim = mxGetNumberOfDimensions_730(input);
    const mwSize* dims = mxGetDimensions_730(input);
    if (ndim > hostapi::max_dimensions)
        hostapi::fail(unpacktri_messages::too_many_dimensions);
    const mwSize order = static_cast<mwSize>(n);
    mwSize result_dims[hostapi::max_dimensions];
    result_dims[0] = order;
    result_dims[1] = order;
    for (mwSize d = 2; d < ndim; ++d)
        result_dims[d] = dims[d];
    // The host turns down a result whose element count it cannot hold.
    plhs[0] = hostapi::create_result_array(ndim, result_dims, classid);
    if (n == 0)
        return;
    const i64 pages = hostapi::page_count(ndim, dims);
    const T* x = static_cast<const T*>(mxGetData(input));
    T* y = static_cast<T*>(mxGetData(plhs[0]));
    mwIndex* const none = nullptr;
    for (i64 p = 0; p < pages; ++p, x += length, y += n * n)
        unpacking::unpacktri1(n, x, none, none, 0, 0, y, layout::unpack_scale_of<T>, none, none, 0);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        hostapi::fail(unpacktri_messages::input_count);
    if (nlhs > 1)
        hostapi::fail(unpacktri_messages::output_count);
    const mxArray* input = prhs[0];
    const bool single = mxIsSingle(input);
    if (!(mxIsDouble(input) || single) || mxIsComplex(input))
        hostapi::fail(unpacktri_messages::input_class);
    // The first two dimensions are a page's; a 2-D input is one page.
    const mwSize* dims = mxGetDimensions_730(input);
    const mwSize m = dims[0];
    const mwSize cols = dims[1];
    mwSize length = 0;
    if (cols == 1)
        length = m;
    else if (m == 1)
        length = cols;
    else
        hostapi::fail(unpacktri_messages::not_vector);
    if (length > static_cast<mwSize>(INT64_MAX))
        hostapi::fail(unpacktri_messages::too_long);
    const i64 n = layout::order_of_length(static_cast<i64>(length));
    const mwSize order = static_cast<mwSize>(n);

    if (!mxIsSparse(input)) {
        if (single)
            unpack_dense<float>(plhs, input, mxSINGLE_CLASS, length, n);
        else
            unpack_dense<double>(plhs, input, mxDOUBLE_CLASS, length, n);
        return;
    }

    // Sparse arrays are double and have two dimensions.
    const double* x = mxGetPr(input);
    // The columns' counts, until the result has its exact room, and the
    // bands' counts after them: on the stack for a small order, where a host
    // call would cost more than the work, else in scratch that the host
    // makes and clears. A result that
    // stays in the cache (at most twice the vector's entries) takes its
    // entries directly; a larger one band by band, through room for the
    // widest band that the host creates.
    const mwIndex* xir = mxGetIr_730(input);
    const mwIndex* xjc = mxGetJc_730(input);
    const i64 xcols = static_cast<i64>(cols);
    constexpr i64 counted_on_stack = 64;
    mwIndex on_stack[counted_on_stack];
    const bool in_bands = n > counted_on_stack && unpacking::fills_in_bands(n, xir, xjc, xcols);
    const i64 shift = in_bands ? unpacking::band_shift(n) : 0;
    const i64 bands = in_bands ? unpacking::band_count(n, shift) : 0;
    const bool on_host = n > counted_on_stack;
    const hostapi::scratch counting =
        on_host ? hostapi::create_scratch(static_cast<mwSize>(n + bands), 0) : hostapi::scratch{};
    mwIndex* counts = on_host ? counting.counters : on_stack;
    mwIndex* band_counts = in_bands ? counts + n : nullptr;
    if (!on_host)
        for (i64 c = 0; c < n; ++c)
            on_stack[c] = 0;
    const i64 entries = in_bands
                            ? unpacking::count_symmetric_in_bands(n, x, xir, xjc, xcols, layout::unpack_scale,
                                                                  counts, band_counts, shift)
                            : unpacking::count_symmetric(n, x, xir, xjc, xcols, layout::unpack_scale, counts);
    plhs[0] = hostapi::create_result_sparse(order, order, static_cast<mwSize>(std::max<i64>(entries, 1)));
    mwIndex* yjc = mxGetJc_730(plhs[0]);
    unpacking::column_starts(n, counts, yjc);
    if (in_bands) {
        const i64 widest = unpacking::widest_band(bands, band_counts);
        const hostapi::scratch spread = hostapi::create_scratch(0, static_cast<mwSize>(widest));
        unpacking::fill_symmetric_in_bands(n, x, xir, xjc, xcols, layout::unpack_scale, entries, shift,
                                           band_counts, spread.values, spread.indices, mxGetPr(plhs[0]),
                                           mxGetIr_730(plhs[0]), yjc);
        hostapi::release(spread);
        hostapi::release(counting);
        return;
    }
    if (on_host)
        hostapi::release(counting);
    unpacking::fill_symmetric(n, x, xir, xjc, xcols, layout::unpack_scale, mxGetPr(plhs[0]),
                              mxGetIr_730(plhs[0]), yjc);
}
