// The benchmark's tiled mirror of a lower triangle into the upper one, which
// completes its LAPACK baseline: timing a wrong mirror would time the
// wrong work.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "bench/mirror.hpp"

namespace {

using i64 = std::int64_t;

// Orders around the tile of 32: one tile, a tile and a row either side, two
// tiles, and several with a partial last one. Each element above the
// diagonal must become its literal transpose; the lower triangle, diagonal
// included, stays as it was.
TEST(TiledMirror, MirrorsTheLowerTriangleIntoTheUpperOne)
{
    const double unset = std::numeric_limits<double>::quiet_NaN();
    for (i64 n : {i64{1}, i64{2}, i64{31}, i64{32}, i64{33}, i64{64}, i64{65}, i64{100}}) {
        SCOPED_TRACE(n);
        const auto at = [n](i64 r, i64 k) { return static_cast<std::size_t>(r + k * n); };
        std::vector<double> a(static_cast<std::size_t>(n * n), unset);
        for (i64 k = 0; k < n; ++k)
            for (i64 r = k; r < n; ++r)
                a[at(r, k)] = static_cast<double>(r * 1000 + k);
        const std::vector<double> lower = a;
        bench::tiled_mirror(a.data(), n);
        i64 wrong = 0;
        for (i64 k = 0; k < n; ++k)
            for (i64 r = 0; r < n; ++r) {
                const double want = r < k ? lower[at(k, r)] : lower[at(r, k)];
                if (std::bit_cast<std::uint64_t>(a[at(r, k)]) != std::bit_cast<std::uint64_t>(want) &&
                    wrong++ < 3)
                    ADD_FAILURE() << "element (" << r << ", " << k << ") is " << a[at(r, k)];
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
