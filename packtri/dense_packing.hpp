// Dense packing: the packed lower triangle of a column-major n×n matrix.
#pragma once

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace packing {

using layout::i64;

// The packed lower triangle, a column segment at a time in registers: the
// last register of a segment overlaps the one before when the segment is not
// a whole number of them (the elements shared get the same bits twice),
// segments shorter than a register go element by element, and the diagonal,
// scaled with the rest, is put back unscaled after.
//
// The stores go through the cache at every size. A host clears every result
// it creates: a new mapping is cleared page by page as it is first touched,
// which leaves the page in the cache for these stores to land in, and a
// block used before is cleared by calloc just before the call. Stores that
// bypass the cache would have to push those lines out first; through the
// cache, whole calls are faster at every size measured (bench/README.md).
template <class T>
void pack_dense(i64 n, const T* x, T scale, T* y)
{
    using namespace simd;
    constexpr i64 w = lanes<T>;
    const T* diagonal = x;
    for (i64 j = 0; j < n; ++j) {
        const i64 length = n - j;
        if (length >= w) {
            i64 r = 0;
            for (; r + 2 * w <= length; r += 2 * w) {
                put(y + r, scaled(load(diagonal + r), scale));
                put(y + r + w, scaled(load(diagonal + r + w), scale));
            }
            for (; r + w <= length; r += w)
                put(y + r, scaled(load(diagonal + r), scale));
            if (r < length)
                put(y + length - w, scaled(load(diagonal + length - w), scale));
        } else {
            for (i64 r = 1; r < length; ++r)
                y[r] = diagonal[r] * scale;
        }
        y[0] = diagonal[0];
        y += length;
        diagonal += n + 1;
    }
}

}  // namespace packing
