// The lanes of the kernels' registers (layout/simd.hpp), built twice: as the
// processor's vector path where there is one (layout/simd_sse2.hpp), and with
// MEX_PORTABLE_KERNELS as the portable path (layout/simd_portable.hpp), so
// that a lane swapped in either shows on any machine.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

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
    put(out, negated(load(in)));
    expect_out("negated", [&](i64 l) { return -in[l]; });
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

    // The same four registers as one cache line, and one element off every
    // register's boundary.
    static_assert(line_elements<T> == 4 * width);
    alignas(64) T line[line_elements<T> + 2] = {};
    stream_line(line, block);
    stream(line + line_elements<T> + 1, in[2]);
    fence();
    for (i64 k = 0; k < line_elements<T>; ++k)
        EXPECT_EQ(line[k], in[k]) << "line, element " << k;
    EXPECT_EQ(line[line_elements<T> + 1], in[2]) << "one element";
}

// Negation flips the sign bit alone, of zeros and NaNs with payloads too,
// where a multiplication by -1 would keep a NaN's sign.
template <class T, class Bits>
void expect_negation_flips_the_sign_bit()
{
    constexpr i64 width = simd::lanes<T>;
    const Bits sign = Bits{1} << (8 * sizeof(T) - 1);
    const Bits patterns[] = {0, sign, sign | 1, static_cast<Bits>(~Bits{0} >> 1),
                             static_cast<Bits>(sign >> 1) | 5};
    for (Bits b : patterns) {
        T in[width], out[width];
        for (i64 l = 0; l < width; ++l)
            in[l] = std::bit_cast<T>(static_cast<Bits>(b ^ static_cast<Bits>(l)));
        simd::put(out, simd::negated(simd::load(in)));
        for (i64 l = 0; l < width; ++l)
            EXPECT_EQ(std::bit_cast<Bits>(out[l]), std::bit_cast<Bits>(in[l]) ^ sign) << "lane " << l;
    }
}

TEST(SimdRegister, NegationFlipsTheSignBitAlone)
{
    expect_negation_flips_the_sign_bit<double, std::uint64_t>();
    expect_negation_flips_the_sign_bit<float, std::uint32_t>();
}

TEST(SimdRegister, EachOperationKeepsItsLanesInOrder)
{
#if defined(MEX_PORTABLE_KERNELS) || !defined(__SSE2__)
    EXPECT_EQ(MEX_SIMD_SSE2, 0);
#else
    EXPECT_EQ(MEX_SIMD_SSE2, 1);
#endif
    EXPECT_EQ(simd::bypasses_cache, MEX_SIMD_SSE2 == 1);
    expect_lanes_in_order<double>();
    expect_lanes_in_order<float>();
}

}  // namespace
