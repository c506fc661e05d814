// unpacktri: X = unpacktri(y) expands a vector y in the packed triangle
// layout, a row or a column, into the symmetric matrix X, off-diagonal
// elements times 1/sqrt(2). The order n is the largest whose packed length
// fits in y; elements beyond that length are ignored. X is dense or sparse
// like y, and double or single like y.
//
// A y of more than two dimensions is a stack of pages, each a vector
// unpacked on its own: l×1×k1×k2… or 1×l×k1×k2… gives n×n×k1×k2….
#include <algorithm>

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"
#include "unpacktri/unpacktri_messages.hpp"
#include "unpacktri/unpacktri_kernels.hpp"

using layout::i64;

namespace {

// Whether r is what the host's sum L + L' must be: a sparse real double
// n×n matrix. The host runs "ctranspose" and "+" by name, so a user's own
// function of that name may answer instead, with anything at all.
bool is_sparse_square(const mxArray* r, mwSize n)
{
    return r != nullptr && mxIsDouble(r) && !mxIsComplex(r) && mxIsSparse(r) &&
           mxGetNumberOfDimensions_730(r) == 2 && static_cast<mwSize>(mxGetM(r)) == n &&
           static_cast<mwSize>(mxGetN(r)) == n;
}

// The most dimensions a result can have: their sizes are kept on the stack,
// since a module allocates nothing of its own. An input of more is turned
// down as too long.
constexpr mwSize max_dimensions = 64;

// The dense pages of `length` elements each, unpacked one after the other
// into matrices of order n.
template <class T>
void unpack_dense(mxArray* plhs[], const mxArray* input, mxClassID classid, mwSize length, i64 n)
{
    const mwSize ndim = mxGetNumberOfDimensions_730(input);
    const mwSize* dims = mxGetDimensions_730(input);
    if (ndim > max_dimensions)
        mexErrMsgTxt(unpacktri_messages::too_long);
    const mwSize order = static_cast<mwSize>(n);
    mwSize result_dims[max_dimensions];
    result_dims[0] = order;
    result_dims[1] = order;
    for (mwSize d = 2; d < ndim; ++d)
        result_dims[d] = dims[d];
    // The host turns down a result whose element count it cannot hold.
    plhs[0] = hostapi::create_result_array(ndim, result_dims, classid);
    if (n == 0)
        return;
    // A page holds elements, so the input's element count bounds the count
    // of pages times the page's length.
    i64 pages = 1;
    for (mwSize d = 2; d < ndim; ++d)
        pages *= static_cast<i64>(dims[d]);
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
        mexErrMsgTxt(unpacktri_messages::input_count);
    if (nlhs > 1)
        mexErrMsgTxt(unpacktri_messages::output_count);
    const mxArray* input = prhs[0];
    const bool single = mxIsSingle(input);
    if (!(mxIsDouble(input) || single) || mxIsComplex(input))
        mexErrMsgTxt(unpacktri_messages::input_class);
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
        mexErrMsgTxt(unpacktri_messages::not_vector);
    if (length > static_cast<mwSize>(INT64_MAX))
        mexErrMsgTxt(unpacktri_messages::too_long);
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
    const mwIndex* xir = mxGetIr_730(input);
    const mwIndex* xjc = mxGetJc_730(input);
    const i64 xcols = static_cast<i64>(cols);
    const i64 kept = unpacking::entries_within_length(layout::packed_length(n), xir, xjc, xcols);
    mxArray* halves[2] = {
        mxCreateSparse_730(order, order, static_cast<mwSize>(std::max<i64>(kept, 1)), mxREAL), nullptr};
    mxArray* lower = halves[0];
    const mwIndex* lir = mxGetIr_730(lower);
    const mwIndex* ljc = mxGetJc_730(lower);
    unpacking::unpacktri1(n, x, xir, xjc, xcols, 1, mxGetPr(lower), layout::unpack_scale, mxGetIr_730(lower),
                          mxGetJc_730(lower), 1);

    // The host completes the matrix: X = L + L'. Until the sum is known to be
    // a new matrix of the right kind, nothing of it is read or written; on an
    // error the host frees what the call made.
    mexCallMATLABWithObject(1, &halves[1], 1, &halves[0], "ctranspose");
    mexCallMATLABWithObject(1, plhs, 2, halves, "+");
    mxArray* transposed = halves[1];
    mxArray* sum = plhs[0];
    if (sum == lower || sum == transposed || !is_sparse_square(sum, order))
        mexErrMsgTxt(unpacktri_messages::bad_host_sum);
    unpacking::restore_diagonal(n, x + xjc[0], lir, ljc, mxGetPr(sum), mxGetIr_730(sum), mxGetJc_730(sum));
    if (transposed != nullptr && transposed != lower)
        mxDestroyArray(transposed);
    mxDestroyArray(lower);
}
