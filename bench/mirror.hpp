// The mirror that LAPACK's dtpttr lacks, for the benchmark's LAPACK
// baseline: a(r, k) = a(k, r) for r < k, the upper triangle of the n×n
// matrix a from its lower triangle. Tile by tile, so that the rows read and
// the columns written both stay in the cache while a tile is done.
#pragma once

#include <algorithm>
#include <cstdint>

namespace bench {

inline void tiled_mirror(double* a, std::int64_t n)
{
    using std::int64_t;
    constexpr int64_t tile = 32;
    for (int64_t k0 = 0; k0 < n; k0 += tile) {
        const int64_t k1 = std::min(k0 + tile, n);
        for (int64_t r0 = 0; r0 <= k0; r0 += tile)
            for (int64_t k = k0; k < k1; ++k) {
                const int64_t r1 = std::min(r0 + tile, k);
                for (int64_t r = r0; r < r1; ++r)
                    a[r + k * n] = a[k + r * n];
            }
    }
}

}  // namespace bench
