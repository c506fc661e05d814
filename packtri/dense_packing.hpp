// Dense packing: the packed lower triangle of a column-major n×n matrix.
#pragma once

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace packing {

using layout::i64;

// The packed lower triangle, a column segment at a time in pairs: the last
// pair of a segment overlaps the one before when the segment is odd (the
// element shared gets the same bits twice), and the diagonal, scaled with
// the rest, is put back unscaled after.
//
// The stores go through the cache at every size. A host clears every result
// it creates: a new mapping is cleared page by page as it is first touched,
// which leaves the page in the cache for these stores to land in, and a
// block used before is cleared by calloc just before the call. Stores that
// bypass the cache would have to push those lines out first; through the
// cache, whole calls are faster at every size measured (bench/README.md).
inline void pack_dense(i64 n, const double* x, double scale, double* y)
{
    using namespace simd;
    const double* diagonal = x;
    for (i64 j = 0; j < n; ++j) {
        const i64 length = n - j;
        if (length >= 2) {
            i64 r = 0;
            for (; r + 4 <= length; r += 4) {
                put_pair(y + r, scaled(load_pair(diagonal + r), scale));
                put_pair(y + r + 2, scaled(load_pair(diagonal + r + 2), scale));
            }
            for (; r + 2 <= length; r += 2)
                put_pair(y + r, scaled(load_pair(diagonal + r), scale));
            if (r < length)
                put_pair(y + length - 2, scaled(load_pair(diagonal + length - 2), scale));
        }
        y[0] = diagonal[0];
        y += length;
        diagonal += n + 1;
    }
}

}  // namespace packing
