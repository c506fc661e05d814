// unpacktri: X = unpacktri(y) expands a vector y in the packed triangle
// layout, a row or a column, into the symmetric matrix X (Hermitian, for a
// complex y: the imaginary part mirrored negated, its diagonal zero),
// off-diagonal elements times 1/sqrt(2). The order n is the largest whose packed length
// fits in y; elements beyond that length are ignored. X is dense or sparse
// like y, and double or single like y; a sparse X stores no element whose
// value is zero, as a host's own sparse arithmetic would not.
//
// A y of more than two dimensions is a stack of pages, each a vector
// unpacked on its own: l×1×k1×k2… or 1×l×k1×k2… gives n×n×k1×k2….

#include <cstdint>

#include "hostapi/host_api.hpp"
#include "hostapi/pages.hpp"
#include "hostapi/sparse_room.hpp"
#include "hostapi/store_choice.hpp"
#include "layout/packed_layout.hpp"
#include "unpacktri/unpacktri_messages.hpp"
#include "unpacktri/unpacktri_kernels.hpp"

using layout::i64;

namespace {

// y = the full symmetric matrices of the pages of the dense packed x, part
// P of a matrix, one after the other: `pages` vectors of `length` elements
// unpacked into matrices of order n; kind is the pages' store kind.
template <layout::part P, class T>
void unpack_pages(i64 n, i64 length, i64 pages, const T* x, T* y, simd::stores kind)
{
    constexpr T scale = layout::unpack_scale_of<T>;
    if (pages == 1)  // a 2-D input, with no loop of pages to set up
        unpacking::unpacktri1<P>(n, x, scale, y, kind);
    else
        unpacking::unpack_pages<P>(n, length, pages, x, scale, y, kind);
}

template <class T>
void unpack_dense(mxArray* plhs[], const mxArray* input, mwSize ndim, const mwSize* dims, mxClassID classid,
                  bool complex, mwSize length, i64 n)
{
    if (ndim > hostapi::max_dimensions)
        hostapi::fail(unpacktri_messages::too_many_dimensions);
    const mwSize order = static_cast<mwSize>(n);
    mwSize result_dims[hostapi::max_dimensions];
    result_dims[0] = order;
    result_dims[1] = order;
    for (mwSize d = 2; d < ndim; ++d)
        result_dims[d] = dims[d];
    // The host turns down a result whose element count it cannot hold.
    plhs[0] = hostapi::create_result_array(ndim, result_dims, classid, complex);
    if (n == 0)
        return;
    const i64 pages = hostapi::page_count(ndim, dims);
    // A stack of no pages has nothing to write (and n² need not fit then).
    if (pages == 0)
        return;
    const i64 page = static_cast<i64>(length);
    T* y = static_cast<T*>(mxGetData(plhs[0]));
    const simd::stores kind = hostapi::unpacking_stores(n * n, y);
    unpack_pages<layout::part::real>(n, page, pages, static_cast<const T*>(mxGetData(input)), y, kind);
    if (complex)
        unpack_pages<layout::part::imaginary>(n, page, pages, static_cast<const T*>(mxGetImagData(input)),
                                              static_cast<T*>(mxGetImagData(plhs[0])), kind);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        hostapi::fail(unpacktri_messages::input_count);
    if (nlhs > 1)
        hostapi::fail(unpacktri_messages::output_count);
    const mxArray* input = prhs[0];
    // Double first: the commonest input asks the host once.
    const bool single = !mxIsDouble(input);
    if (single && !mxIsSingle(input))
        hostapi::fail(unpacktri_messages::input_class);
    const bool complex = mxIsComplex(input);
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
        const mwSize ndim = mxGetNumberOfDimensions_730(input);
        if (single)
            unpack_dense<float>(plhs, input, ndim, dims, mxSINGLE_CLASS, complex, length, n);
        else
            unpack_dense<double>(plhs, input, ndim, dims, mxDOUBLE_CLASS, complex, length, n);
        return;
    }

    // Sparse arrays are double and have two dimensions.
    hostapi::sparse_room<64> room(plhs, order, order, complex);
    unpacking::unpack_sparse_matrix(n, mxGetPr(input), complex ? mxGetPi(input) : nullptr, mxGetIr_730(input),
                                    mxGetJc_730(input), static_cast<i64>(cols), layout::unpack_scale, room);
}
