// The lanes of the kernels' registers (layout/simd.hpp), built twice: as the
// processor's vector path where there is one, and with MEX_PORTABLE_KERNELS
// as the portable path, so that a lane swapped in either shows on any
// machine.
#include <gtest/gtest.h>

#include "layout/simd.hpp"

namespace {

using layout::i64;

template <class T>
void expect_lanes_in_order()
{
    using namespace simd;
    constexpr i64 width = lanes<T>;
    T in[4 * width];
    for (i64 k = 0; k < 4 * width; ++k)
        in[k] = static_cast<T>(k % 2 == 0 ? k + 1 : -k - 1) + static_cast<T>(0.5);
    alignas(64) T out[4 * 8] = {};
    const auto expect_out = [&](const char* what, auto want) {
        for (i64 l = 0; l < width; ++l)
            EXPECT_EQ(out[l], want(l)) << what << ", lane " << l;
    };
    put(out, load(in));
    expect_out("load and put", [&](i64 l) { return in[l]; });
    put(out, scaled(load(in), static_cast<T>(2)));
    expect_out("scaled", [&](i64 l) { return in[l] * 2; });
    const i64 offsets[4] = {3, 0, 2, 1};
    put(out, gather(in, offsets));
    expect_out("gather", [&](i64 l) { return in[offsets[l]]; });
    stream(out, load(in + 1));
    fence();
    expect_out("stream", [&](i64 l) { return in[1 + l]; });

    // Four registers of consecutive elements, put as rows of a block of 8.
    const reg<T> block[4] = {load(in), load(in + width), load(in + 2 * width), load(in + 3 * width)};
    put_transposed(out, 8, block);
    for (i64 l = 0; l < width; ++l)
        for (i64 q = 0; q < 4; ++q)
            EXPECT_EQ(out[l * 8 + q], in[q * width + l]) << "transposed, lane " << l << " of register " << q;
}

TEST(SimdRegister, EachOperationKeepsItsLanesInOrder)
{
#if defined(MEX_PORTABLE_KERNELS) || !defined(__SSE2__)
    EXPECT_EQ(MEX_SIMD_SSE2, 0);
#else
    EXPECT_EQ(MEX_SIMD_SSE2, 1);
#endif
    expect_lanes_in_order<double>();
    expect_lanes_in_order<float>();
}

}  // namespace
