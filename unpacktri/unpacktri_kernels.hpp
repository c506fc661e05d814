// The unpacking kernels: raw arrays in, raw arrays out; nothing here knows
// the host. Sparse arrays are compressed columns whose row indices (Index,
// the host's index type) ascend within each column.
#pragma once

#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"
#include "unpacktri/dense_unpacking.hpp"
#include "unpacktri/sparse_unpacking.hpp"

namespace unpacking {

using layout::i64;

// y = the full symmetric n×n matrices of `pages` dense packed vectors of
// `length` elements each (at least n(n+1)/2), one after the other in x and
// in y, of doubles or singles, every element off the diagonal times scale;
// x and y are P of the matrices, and kind their store kind
// (hostapi/store_choice.hpp). Orders too small for the streaming kernel
// store through the cache.
template <layout::part P = layout::part::real, class T>
void unpack_pages(i64 n, i64 length, i64 pages, const T* x, T scale, T* y, simd::stores kind)
{
    if (simd::bypassing_at(kind, y) && n >= streaming_min_order<T>)
        for (i64 p = 0; p < pages; ++p, x += length, y += n * n)
            unpack_streaming<P>(n, x, scale, y);
    else
        for (i64 p = 0; p < pages; ++p, x += length, y += n * n)
            unpack_cached<P>(n, x, scale, y);
}

// y = the full symmetric n×n matrix of the dense packed x (unpack_pages of
// one page).
template <layout::part P = layout::part::real, class T>
void unpacktri1(i64 n, const T* x, T scale, T* y, simd::stores kind)
{
    unpack_pages<P>(n, layout::packed_length(n), 1, x, scale, y, kind);
}

}  // namespace unpacking
