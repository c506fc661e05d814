// packtri: y = packtri(X) packs the lower triangle of a real symmetric or
// complex Hermitian matrix X into the packed triangle layout, off-diagonal
// elements times sqrt(2) (each part of a complex one; its diagonal's
// imaginary part is zero). A one-column X passes through unchanged. The
// result is dense or sparse, double or single, real or complex, like X.
//
// An X of more than two dimensions is a stack of pages, each packed as a
// matrix on its own: n×n×k1×k2… gives l×1×k1×k2…, l = n(n+1)/2, and
// m×1×k1×k2… passes through.
#include <algorithm>

#include "hostapi/host_api.hpp"
#include "hostapi/pages.hpp"
#include "hostapi/sparse_room.hpp"
#include "hostapi/store_choice.hpp"
#include "layout/packed_layout.hpp"
#include "packtri/packtri_kernels.hpp"
#include "packtri/packtri_messages.hpp"

using layout::i64;

namespace {

// y = the pages of the dense x, part P of a matrix, packed one after the
// other: `pages` matrices of the given order, or, when vector, `pages`
// columns of `length` elements copied; kind is the pages' store kind.
template <layout::part P, class T>
void pack_pages(bool vector, i64 length, i64 order, i64 pages, const T* x, T* y, simd::stores kind)
{
    if (vector)
        packing::copyvec(length * pages, x, y);
    else if (pages == 1)  // a 2-D input, with no loop of pages to set up
        packing::packtri1<P>(order, x, layout::pack_scale_of<T>, y, kind);
    else
        packing::pack_pages<P>(order, pages, x, layout::pack_scale_of<T>, y, kind);
}

template <class T>
void pack_dense(mxArray* plhs[], const mxArray* input, mwSize ndim, const mwSize* dims, mxClassID classid,
                bool complex, bool vector, i64 order, mwSize length)
{
    // A stack of columns passes through with the input's own dimensions.
    if (!vector && ndim > hostapi::max_dimensions)
        hostapi::fail(packtri_messages::too_many_dimensions);
    mwSize result_dims[hostapi::max_dimensions];
    result_dims[0] = length;
    result_dims[1] = 1;
    for (mwSize d = 2; d < ndim && !vector; ++d)
        result_dims[d] = dims[d];
    // The host turns down a result whose element count it cannot hold.
    plhs[0] = hostapi::create_result_array(ndim, vector ? dims : result_dims, classid, complex);
    if (length == 0)
        return;
    const i64 pages = hostapi::page_count(ndim, dims);
    // A stack of no pages has nothing to write (and its length in bytes
    // need not fit then).
    if (pages == 0)
        return;
    const i64 page = static_cast<i64>(length);
    T* y = static_cast<T*>(mxGetData(plhs[0]));
    const simd::stores kind = hostapi::packing_stores(page, y);
    pack_pages<layout::part::real>(vector, page, order, pages, static_cast<const T*>(mxGetData(input)), y,
                                   kind);
    if (complex)
        pack_pages<layout::part::imaginary>(vector, page, order, pages,
                                            static_cast<const T*>(mxGetImagData(input)),
                                            static_cast<T*>(mxGetImagData(plhs[0])), kind);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        hostapi::fail(packtri_messages::input_count);
    if (nlhs > 1)
        hostapi::fail(packtri_messages::output_count);
    const mxArray* input = prhs[0];
    // Double first: the commonest input asks the host once.
    const bool single = !mxIsDouble(input);
    if (single && !mxIsSingle(input))
        hostapi::fail(packtri_messages::input_class);
    const bool complex = mxIsComplex(input);
    // The first two dimensions are a page's; a 2-D input is one page.
    const mwSize* dims = mxGetDimensions_730(input);
    const mwSize m = dims[0];
    const mwSize n = dims[1];
    const bool vector = n == 1;
    if (!vector && m != n)
        hostapi::fail(packtri_messages::not_square);
    if (!vector && n > static_cast<mwSize>(layout::max_order))
        hostapi::fail(packtri_messages::too_large);
    const i64 order = static_cast<i64>(n);
    const mwSize length = vector ? m : static_cast<mwSize>(layout::packed_length(order));

    if (!mxIsSparse(input)) {
        const mwSize ndim = mxGetNumberOfDimensions_730(input);
        if (single)
            pack_dense<float>(plhs, input, ndim, dims, mxSINGLE_CLASS, complex, vector, order, length);
        else
            pack_dense<double>(plhs, input, ndim, dims, mxDOUBLE_CLASS, complex, vector, order, length);
        return;
    }

    // Sparse arrays are double and have two dimensions.
    const double* x = mxGetPr(input);
    const double* xi = complex ? mxGetPi(input) : nullptr;
    const mwIndex* xir = mxGetIr_730(input);
    const mwIndex* xjc = mxGetJc_730(input);
    if (vector) {
        // Room for exactly the entries the result receives; the host wants
        // room for one at least.
        const i64 kept = static_cast<i64>(xjc[1] - xjc[0]);
        plhs[0] =
            hostapi::create_result_sparse(length, 1, static_cast<mwSize>(std::max<i64>(kept, 1)), complex);
        mwIndex* yjc = mxGetJc_730(plhs[0]);
        yjc[0] = 0;
        packing::copy_sparse_column(x, xir, xjc, mxGetPr(plhs[0]), mxGetIr_730(plhs[0]), yjc);
        if (complex)
            packing::copy_sparse_column(xi, xir, xjc, mxGetPi(plhs[0]), mxGetIr_730(plhs[0]), yjc);
        return;
    }
    hostapi::sparse_room<64> room(plhs, length, 1, complex);
    packing::pack_sparse_matrix(order, x, xi, xir, xjc, layout::pack_scale, room);
}
