// The lanes of the kernels' pair of doubles (layout/simd.hpp), built twice:
// as the processor's vector path where there is one, and with
// MEX_PORTABLE_KERNELS as the portable path, so that a lane swapped in
// either shows on any machine.
#include <gtest/gtest.h>

#include <vector>

#include "layout/simd.hpp"

namespace {

TEST(SimdPair, EachOperationKeepsItsLanesInOrder)
{
#if defined(MEX_PORTABLE_KERNELS) || !defined(__SSE2__)
    EXPECT_EQ(MEX_SIMD_SSE2, 0);
#else
    EXPECT_EQ(MEX_SIMD_SSE2, 1);
#endif
    using namespace simd;
    alignas(64) double out[8] = {};
    const double in[4] = {1.5, -2.5, 3.5, -4.5};
    const pair a = load_pair(in);
    const pair b = load_pair(in + 2);
    const auto stored = [&](pair v) {
        put_pair(out, v);
        return std::vector<double>{out[0], out[1]};
    };
    EXPECT_EQ(stored(a), (std::vector<double>{1.5, -2.5}));
    EXPECT_EQ(stored(make_pair(7.0, 8.0)), (std::vector<double>{7.0, 8.0}));
    EXPECT_EQ(stored(scaled(a, 2.0)), (std::vector<double>{3.0, -5.0}));
    EXPECT_EQ(stored(lows(a, b)), (std::vector<double>{1.5, 3.5}));
    EXPECT_EQ(stored(highs(a, b)), (std::vector<double>{-2.5, -4.5}));

    stream_line(out, a, b, make_pair(5.0, 6.0), lows(b, a));
    fence();
    EXPECT_EQ(std::vector<double>(out, out + 8),
              (std::vector<double>{1.5, -2.5, 3.5, -4.5, 5.0, 6.0, 3.5, 1.5}));
}

}  // namespace
