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

// y = packed lower triangle of the n×n matrix x, of doubles or singles.
// Dense when both flags are 0, sparse (doubles only) when both are 1; with
// mixed flags nothing is written. Sparse entries above the diagonal are
// dropped, stored zeros are kept; a sparse y needs room for
// entries_on_or_below_diagonal(n, xir, xjc) entries.
template <class T, class Index>
void packtri1(i64 n, const T* x, const Index* xir, const Index* xjc, int xsparse, T* y, T scale, Index* yir,
              Index* yjc, int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
        // Bypassing the cache pays from pack_bypass_bytes on, and needs
        // whole elements in whole lines.
        if (simd::bypasses_cache && simd::beyond<T>(layout::packed_length(n), simd::pack_bypass_bytes) &&
            reinterpret_cast<std::uintptr_t>(y) % sizeof(T) == 0) {
            pack_streaming(n, x, scale, y);
            return;
        }
        pack_dense(n, x, scale, y);
        return;
    }
    if constexpr (simd::is_double<T>)
        pack_sparse(n, x, xir, xjc, y, scale, yir, yjc);
}

// y = x for a one-column x of m rows, dense or sparse (flags as in
// packtri1).
template <class T, class Index>
void copyvec(i64 m, const T* x, const Index* xir, const Index* xjc, int xsparse, T* y, Index* yir, Index* yjc,
             int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
        // Through the cache: a vector's copy is as large as its source.
        for (i64 k = 0; k < m; ++k)
            y[k] = x[k];
        return;
    }
    const i64 first = static_cast<i64>(xjc[0]);
    const i64 count = std::max<i64>(static_cast<i64>(xjc[1]) - first, 0);
    for (i64 t = 0; t < count; ++t) {
        yir[t] = xir[first + t];
        y[t] = x[first + t];
    }
    yjc[1] = static_cast<Index>(count);
}

}  // namespace packing
