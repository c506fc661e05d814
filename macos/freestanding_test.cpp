// The stand-ins of freestanding/ against the C++ library they stand in for,
// built for this host. The bundles' code never runs here; the stand-ins are
// templates and compiler builtins, so this build runs their source as the
// bundles compile it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stddef.h>
#include <stdint.h>
#include <type_traits>
#include <vector>

// Each stand-in declares its names in namespace std. Included here within
// namespace freestanding, they become freestanding::std::NAME, beside the
// library's own and distinct from them, so that one program holds both. The C
// headers they include are already in, at the global scope they belong to.
namespace freestanding {
#include "macos/freestanding/algorithm"
#include "macos/freestanding/bit"
#include "macos/freestanding/cmath"
#include "macos/freestanding/cstddef"
#include "macos/freestanding/cstdint"
}  // namespace freestanding

namespace {

namespace fs = freestanding::std;

// Every position in [first, last) the library's lower_bound finds, for every
// sub-range of the table's arrays and every value from below the least
// element to above the greatest: empty ranges, one element, all less, all
// greater, runs of equal elements, both halves of every split.
TEST(Freestanding, LowerBoundFindsTheLibrarysPosition)
{
    const std::vector<std::vector<std::int64_t>> arrays = {
        {},
        {5},
        {1, 3, 5, 7, 9, 11, 13, 15},
        {2, 2, 2, 2, 2, 2, 2},
        {1, 3, 3, 5, 7, 7, 7, 9, 9},
        {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 4},
    };
    for (const auto& a : arrays)
        for (std::size_t from = 0; from <= a.size(); ++from)
            for (std::size_t to = from; to <= a.size(); ++to)
                for (std::int64_t value = -1; value <= 17; ++value) {
                    const std::int64_t* first = a.data() + from;
                    const std::int64_t* last = a.data() + to;
                    EXPECT_EQ(fs::lower_bound(first, last, value), std::lower_bound(first, last, value))
                        << "[" << from << ", " << to << ") of an array of " << a.size() << ", value "
                        << value;
                }
}

// The modules search arrays of unsigned indices, and need no pointer.
TEST(Freestanding, LowerBoundOnUnsignedIndicesAndIterators)
{
    const std::vector<std::size_t> a = {0, 1, 1, 4, 9, 9, 9, 16, std::numeric_limits<std::size_t>::max()};
    for (std::size_t value : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{9}, std::size_t{17},
                              std::numeric_limits<std::size_t>::max()})
        EXPECT_EQ(fs::lower_bound(a.begin(), a.end(), value), std::lower_bound(a.begin(), a.end(), value))
            << value;
    constexpr int sorted[] = {1, 2, 2, 3};
    static_assert(fs::lower_bound(sorted, sorted + 4, 2) == sorted + 1);
}

// Which of its two arguments each returns, by address: on ties the first, and
// with a NaN or zeros of either sign whichever the library returns.
TEST(Freestanding, MinAndMaxReturnTheLibrarysArgument)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double pairs[][2] = {{1, 2},   {2, 1},     {3, 3},      {-0.0, 0.0}, {0.0, -0.0}, {nan, 1},
                               {1, nan}, {nan, nan}, {-inf, inf}, {inf, -inf}, {-1, -2}};
    for (const auto& p : pairs) {
        const double &a = p[0], &b = p[1];
        EXPECT_EQ(&fs::min(a, b), &std::min(a, b)) << "min(" << a << ", " << b << ")";
        EXPECT_EQ(&fs::max(a, b), &std::max(a, b)) << "max(" << a << ", " << b << ")";
    }
    const std::int64_t counts[] = {-3, 0, 7};
    for (std::int64_t c : counts)
        EXPECT_EQ(fs::max<std::int64_t>(c, 0), std::max<std::int64_t>(c, 0)) << c;
    static_assert(fs::min(4, 2) == 2 && fs::max(4, 2) == 4);
}

// Bits unchanged both ways, in either width, for every kind of value: zeros,
// subnormals, the largest finite, infinities, NaNs with payloads, quiet and
// signalling.
TEST(Freestanding, BitCastKeepsEveryBit)
{
    const std::uint64_t doubles[] = {0,
                                     0x8000000000000000u,
                                     0x0000000000000001u,
                                     0x000FFFFFFFFFFFFFu,
                                     0x3FF0000000000000u,
                                     0x7FEFFFFFFFFFFFFFu,
                                     0x7FF0000000000000u,
                                     0xFFF0000000000000u,
                                     0x7FF8000000000123u,
                                     0x7FF0000000000456u,
                                     0xFFF80000ABCDEF01u};
    for (std::uint64_t b : doubles) {
        const double x = std::bit_cast<double>(b);
        EXPECT_EQ(fs::bit_cast<std::uint64_t>(x), b) << std::hex << b;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fs::bit_cast<double>(b)), b) << std::hex << b;
    }
    const std::uint32_t floats[] = {0,           0x80000000u, 0x00000001u, 0x007FFFFFu,
                                    0x3F800000u, 0x7F7FFFFFu, 0x7F800000u, 0xFF800000u,
                                    0x7FC00123u, 0x7F800456u, 0xFFC0ABCDu};
    for (std::uint32_t b : floats) {
        const float x = std::bit_cast<float>(b);
        EXPECT_EQ(fs::bit_cast<std::uint32_t>(x), b) << std::hex << b;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fs::bit_cast<float>(b)), b) << std::hex << b;
    }
    static_assert(fs::bit_cast<std::uint64_t>(1.0) == 0x3FF0000000000000u);
}

// Only between trivially copyable types of one size, as the library's.
template <class To, class From>
concept bit_castable = requires(const From& from)
{
    fs::bit_cast<To>(from);
};
struct Counted {
    Counted(const Counted&);
    std::uint64_t bits;
};
static_assert(bit_castable<std::uint64_t, double> && !bit_castable<std::uint32_t, double> &&
              !bit_castable<std::uint64_t, Counted> && !bit_castable<Counted, std::uint64_t>);

// The correctly rounded root, bit for bit, in each of the three types; a NaN
// wherever the library's is one (the sign of a NaN made from a negative
// input is the processor's choice, not the standard's).
template <class T>
void expect_library_roots()
{
    using limits = std::numeric_limits<T>;
    const T values[] = {T(0),
                        T(-0.0),
                        T(1),
                        T(2),
                        T(3),
                        T(0.25),
                        T(1e-30),
                        limits::min(),
                        limits::denorm_min(),
                        limits::max(),
                        limits::infinity(),
                        -limits::infinity(),
                        T(-1),
                        limits::quiet_NaN()};
    for (T x : values) {
        const T want = std::sqrt(x), got = fs::sqrt(x);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << "sqrt(" << x << ")";
        } else {
            // == alone would take -0 for 0.
            EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
                << "sqrt(" << x << ") = " << got << ", not " << want;
        }
    }
    static_assert(std::is_same_v<decltype(fs::sqrt(T(1))), T>);
}

TEST(Freestanding, SqrtIsTheLibrarysInEachType)
{
    expect_library_roots<float>();
    expect_library_roots<double>();
    expect_library_roots<long double>();
}

// The types are the library's own, not others of the same size.
static_assert(std::is_same_v<fs::size_t, std::size_t> && std::is_same_v<fs::ptrdiff_t, std::ptrdiff_t> &&
              std::is_same_v<fs::max_align_t, std::max_align_t> &&
              std::is_same_v<fs::nullptr_t, std::nullptr_t>);
static_assert(std::is_same_v<fs::int8_t, std::int8_t> && std::is_same_v<fs::int16_t, std::int16_t> &&
              std::is_same_v<fs::int32_t, std::int32_t> && std::is_same_v<fs::int64_t, std::int64_t> &&
              std::is_same_v<fs::uint8_t, std::uint8_t> && std::is_same_v<fs::uint16_t, std::uint16_t> &&
              std::is_same_v<fs::uint32_t, std::uint32_t> && std::is_same_v<fs::uint64_t, std::uint64_t> &&
              std::is_same_v<fs::intptr_t, std::intptr_t> && std::is_same_v<fs::uintptr_t, std::uintptr_t> &&
              std::is_same_v<fs::intmax_t, std::intmax_t> && std::is_same_v<fs::uintmax_t, std::uintmax_t>);

}  // namespace
