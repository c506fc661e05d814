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

// y = the full symmetric n×n matrix of the dense packed x, of doubles or
// singles, every element off the diagonal times scale; x and y are P of a
// matrix.
template <layout::part P = layout::part::real, class T>
void unpacktri1(i64 n, const T* x, T scale, T* y)
{
    // Bypassing the cache pays from unpack_bypass_bytes on, and needs whole
    // elements in whole lines.
    if (simd::bypasses_cache && n >= streaming_min_order<T> &&
        simd::beyond<T>(n * n, simd::unpack_bypass_bytes<T>) &&
        reinterpret_cast<std::uintptr_t>(y) % sizeof(T) == 0) {
        unpack_streaming<P>(n, x, scale, y);
        return;
    }
    unpack_cached<P>(n, x, scale, y);
}

}  // namespace unpacking
