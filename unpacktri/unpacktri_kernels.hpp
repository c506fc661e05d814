// The unpacking kernels: raw arrays in, raw arrays out; nothing here knows
// the host. Sparse arrays are compressed columns whose row indices (Index,
// the host's index type) ascend within each column.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"
#include "unpacktri/dense_unpacking.hpp"
#include "unpacktri/sparse_unpacking.hpp"

namespace unpacking {

using layout::i64;

// a(r, k) = a(k, r) for r < k: the upper triangle of the n×n matrix a from
// its lower triangle. Tile by tile, so that the rows read and the columns
// written both stay in the cache while a tile is done.
inline void sym(double* a, i64 n)
{
    constexpr i64 tile = 32;
    for (i64 k0 = 0; k0 < n; k0 += tile) {
        const i64 k1 = std::min(k0 + tile, n);
        for (i64 r0 = 0; r0 <= k0; r0 += tile)
            for (i64 k = k0; k < k1; ++k) {
                const i64 r1 = std::min(r0 + tile, k);
                for (i64 r = r0; r < r1; ++r)
                    a[r + k * n] = a[k + r * n];
            }
    }
}

// Dense (both flags 0): y = the full symmetric n×n matrix of the packed x,
// of doubles or singles.
//
// Sparse unpacking is not done here: it counts the result's entries before
// the host can create the result, then fills it (sparse_unpacking.hpp), so
// with both flags 1 nothing is written.
//
// Output flag 0 with input flag 1 only mirrors y; input flag 0 with output
// flag 1 does nothing. Sparse arrays hold doubles only.
template <class T, class Index>
void unpacktri1(i64 n, const T* x, [[maybe_unused]] const Index* xir, [[maybe_unused]] const Index* xjc,
                [[maybe_unused]] i64 xcols, int xsparse, T* y, T scale, [[maybe_unused]] Index* yir,
                [[maybe_unused]] Index* yjc, int ysparse)
{
    if (xsparse == 0 && ysparse == 0) {
        // Bypassing the cache pays from unpack_bypass_bytes on, and needs whole
        // elements in whole lines.
        if (simd::bypasses_cache && n >= streaming_min_order<T> &&
            simd::beyond<T>(n * n, simd::unpack_bypass_bytes<T>) &&
            reinterpret_cast<std::uintptr_t>(y) % sizeof(T) == 0) {
            unpack_streaming(n, x, scale, y);
            return;
        }
        unpack_cached(n, x, scale, y);
        return;
    }
    if constexpr (simd::is_double<T>) {
        if (ysparse == 0) {
            sym(y, n);
            return;
        }
    }
}

}  // namespace unpacking
