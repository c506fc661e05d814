// Single precision, bit for bit against the oracle: every scaled element one
// single multiplication by the single factor, every other one copied. At the
// smallest orders, odd and even ones across the vector widths, around the
// size from which unpacking's stores bypass the cache, and at every
// placement of a matrix in a cache line; the values include NaNs with
// payloads, infinities, negative zeros, subnormals and products that
// overflow. A round trip keeps the diagonal and is within one unit in the
// last place elsewhere.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "element_types.hpp"
#include "layout/simd.hpp"
#include "module_support.hpp"
#include "oracle.hpp"
#include "test_values.hpp"

using namespace testing_support;
using standin::Array;

namespace {

float value(std::uint64_t k) { return test_values::value<float>(k); }

std::vector<float> values(std::size_t count, std::uint64_t seed)
{
    std::vector<float> v(count);
    for (float& x : v)
        x = value(seed++);
    return v;
}

[[maybe_unused]] const bool mapped = testing_support::results_in_mapped_memory();

// 0 to 3, odd and even orders across the widths of four and eight singles,
// and the orders on both sides of the first single result that bypasses the
// cache.
std::vector<std::size_t> orders()
{
    std::vector<std::size_t> out = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100};
    const std::size_t first = testing_support::first_order_beyond(hostapi::store_limits().unpack_of<float>(),
                                                                  4, [](layout::i64 n) { return n * n; });
    for (std::size_t n : {first - 1, first, first + 1})
        out.push_back(n);
    return out;
}

TEST(SingleExactness, PackingMatchesTheOracle)
{
    std::uint64_t seed = 0;
    for (std::size_t n : orders()) {
        SCOPED_TRACE(n);
        const std::vector<float> a = values(n * n, seed);
        seed += n * n;
        Array x = standin::make_single({n, n}, a);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_EQ(standin::class_of(y.get()), standin::ClassId::Single);
        EXPECT_EQ(standin::dimension_sizes(y.get()),
                  (Dims{static_cast<std::size_t>(oracle::triangle(n)), 1}));
        ASSERT_EQ(element_bits(standin::single_values(y.get())),
                  element_bits(oracle::pack<float>(n, a.data())));
    }
}

TEST(SingleExactness, UnpackingMatchesTheOracle)
{
    std::uint64_t seed = std::uint64_t{1} << 40;
    for (std::size_t n : orders()) {
        SCOPED_TRACE(n);
        // One element past the triangle, never read; rows and columns
        // alternate.
        const std::size_t length =
            static_cast<std::size_t>(oracle::triangle(n)) + (n > 0 && n % 3 == 0 ? 1 : 0);
        const std::vector<float> x = values(length, seed);
        seed += length;
        Array in = standin::make_single(n % 2 ? Dims{length, 1} : Dims{1, length}, x);
        Array y = call1(unpacktri(), in.get());
        ASSERT_TRUE(y);
        EXPECT_EQ(standin::class_of(y.get()), standin::ClassId::Single);
        EXPECT_EQ(standin::dimension_sizes(y.get()), (Dims{n, n}));
        ASSERT_EQ(element_bits(standin::single_values(y.get())),
                  element_bits(oracle::unpack<float>(n, x.data())));
    }
}

// Sixteen pages of an odd order start at sixteen different multiples of four
// bytes, every placement of a single in a cache line, and so do their
// packed pages.
TEST(SingleExactness, EveryPlacementInACacheLine)
{
    for (std::size_t n : {5u, 13u}) {
        SCOPED_TRACE(n);
        const std::size_t length = static_cast<std::size_t>(oracle::triangle(n));
        const std::vector<float> a = values(n * n * 16, n);
        Array x = standin::make_single({n, n, 16}, a);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        const std::vector<float> v = values(length * 16, n << 20);
        Array p = standin::make_single({length, 1, 16}, v);
        Array z = call1(unpacktri(), p.get());
        ASSERT_TRUE(z);
        std::vector<float> packed, unpacked;
        for (std::size_t k = 0; k < 16; ++k) {
            const std::vector<float> page = oracle::pack<float>(n, a.data() + k * n * n);
            packed.insert(packed.end(), page.begin(), page.end());
            const std::vector<float> matrix = oracle::unpack<float>(n, v.data() + k * length);
            unpacked.insert(unpacked.end(), matrix.begin(), matrix.end());
        }
        EXPECT_EQ(element_bits(standin::single_values(y.get())), element_bits(packed));
        EXPECT_EQ(element_bits(standin::single_values(z.get())), element_bits(unpacked));
    }
}

TEST(SingleExactness, RoundTripKeepsTheDiagonalAndIsWithinAUnitElsewhere)
{
    const std::size_t n = 37;
    std::vector<float> a(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = j; i < n; ++i) {
            // Normal singles of many magnitudes, far from overflow.
            const float v =
                std::ldexp(1.0f + static_cast<float>((i * 7919 + j * 104729) % 8388607) / 8388608.0f,
                           static_cast<int>((i + 3 * j) % 60) - 30);
            a[i + j * n] = a[j + i * n] = (i + j) % 2 ? -v : v;
        }
    Array x = standin::make_single({n, n}, a);
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    Array z = call1(unpacktri(), y.get());
    ASSERT_TRUE(z);
    const std::vector<float> back = standin::single_values(z.get());
    ASSERT_EQ(back.size(), a.size());
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            const float want = a[i + j * n];
            const float got = back[i + j * n];
            if (i == j)
                EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want)) << i;
            else
                EXPECT_LE(std::fabs(got - want), std::nextafter(std::fabs(want), INFINITY) - std::fabs(want))
                    << i << ", " << j;
        }
}

}  // namespace
