// The packing kernels: raw arrays in, raw arrays out; nothing here knows the
// host. Sparse arrays are compressed columns whose row indices (Index, the
// host's index type) ascend within each column.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"
#include "packtri/dense_packing.hpp"
#include "packtri/sparse_packing.hpp"

namespace packing {

using layout::i64;

// y = the packed lower triangles of `pages` dense n×n matrices, one after
// the other in x and in y, of doubles or singles, every element below the
// diagonal times scale; x and y are P of the matrices, and kind their store
// kind (hostapi/store_choice.hpp).
template <layout::part P = layout::part::real, class T>
void pack_pages(i64 n, i64 pages, const T* x, T scale, T* y, simd::stores kind)
{
    const i64 length = layout::packed_length(n);
    if (simd::bypassing_at(kind, y))
        for (i64 p = 0; p < pages; ++p, x += n * n, y += length)
            pack_streaming<P>(n, x, scale, y);
    else
        for (i64 p = 0; p < pages; ++p, x += n * n, y += length)
            pack_dense<P>(n, x, scale, y);
}

// y = the packed lower triangle of the dense n×n x (pack_pages of one page).
template <layout::part P = layout::part::real, class T>
void packtri1(i64 n, const T* x, T scale, T* y, simd::stores kind)
{
    pack_pages<P>(n, 1, x, scale, y, kind);
}

// y = x, the m elements of a dense one-column x. Through the cache: a
// vector's copy is as large as its source.
template <class T>
void copyvec(i64 m, const T* x, T* y)
{
    for (i64 k = 0; k < m; ++k)
        y[k] = x[k];
}

// y = the stored entries of the sparse one-column x, with their rows; y
// needs room for them, and yjc[1] receives their count.
template <class Index>
void copy_sparse_column(const double* x, const Index* xir, const Index* xjc, double* y, Index* yir,
                        Index* yjc)
{
    const i64 first = static_cast<i64>(xjc[0]);
    const i64 count = std::max<i64>(static_cast<i64>(xjc[1]) - first, 0);
    for (i64 t = 0; t < count; ++t) {
        yir[t] = xir[first + t];
        y[t] = x[first + t];
    }
    yjc[1] = static_cast<Index>(count);
}

}  // namespace packing
