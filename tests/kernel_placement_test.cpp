// Where y starts within a cache line matters to the kernels: unpacking a
// result too large for the cache writes whole lines and puts the ones that
// cross a column boundary or the diagonal element by element, and packing and
// the one-column copy store pairs from wherever y starts; packing a result
// too large for the cache writes whole lines in four stretches and puts the
// parts before and after them through the cache. They are called here
// directly, at every placement of y in a line and at orders around their
// blocks and bands, and compared bit for bit with the element-by-element
// loops; nothing outside y may be written. Singles take the same kernels as
// doubles, with four to a register and sixteen to a line.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "layout/packed_layout.hpp"
#include "packtri/packtri_kernels.hpp"
#include "unpacktri/unpacktri_kernels.hpp"

namespace {

using layout::i64;

// Distinct values with full mantissas, signs and a spread of exponents.
std::vector<double> distinct_values(std::size_t count, std::uint64_t seed)
{
    std::vector<double> v(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::uint64_t h = (k + seed * 1000003 + 1) * 0x9E3779B97F4A7C15u;
        h ^= h >> 31;
        const std::uint64_t exponent = 1023 - 30 + (h >> 52) % 61;
        v[k] = std::bit_cast<double>((h & 0x800FFFFFFFFFFFFFu) | (exponent << 52));
    }
    return v;
}

// The same values in single precision: their exponents are within its
// range, and rounding them keeps most of them distinct.
std::vector<float> singles(const std::vector<double>& v)
{
    std::vector<float> s(v.size());
    for (std::size_t k = 0; k < v.size(); ++k)
        s[k] = static_cast<float>(v[k]);
    return s;
}

template <class T>
std::vector<T> singles_or_doubles(const std::vector<double>& v)
{
    if constexpr (sizeof(T) == 8)
        return v;
    else
        return singles(v);
}

// The scale factors of each type: in single precision sqrt(2) and 1/sqrt(2)
// rounded to nearest.
template <class T>
struct Scales {
    static constexpr double pack = layout::pack_scale, unpack = layout::unpack_scale;
};
template <>
struct Scales<float> {
    static constexpr float pack = 1.41421354f, unpack = 0.707106769f;
};
static_assert(std::bit_cast<std::uint32_t>(Scales<float>::pack) == 0x3FB504F3u);
static_assert(std::bit_cast<std::uint32_t>(Scales<float>::unpack) == 0x3F3504F3u);

template <class T>
std::vector<T> literal_pack(i64 n, const std::vector<T>& a)
{
    std::vector<T> y;
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i) {
            const T v = a[static_cast<std::size_t>(i + j * n)];
            y.push_back(i == j ? v : v * Scales<T>::pack);
        }
    return y;
}

template <class T>
std::vector<T> literal_unpack(i64 n, const std::vector<T>& x)
{
    std::vector<T> y(static_cast<std::size_t>(n * n));
    std::size_t p = 0;
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i, ++p) {
            const T v = i == j ? x[p] : x[p] * Scales<T>::unpack;
            y[static_cast<std::size_t>(i + j * n)] = v;
            y[static_cast<std::size_t>(j + i * n)] = v;
        }
    return y;
}

template <class T>
bool same_bits(T a, T b)
{
    if constexpr (sizeof(T) == 8)
        return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    else
        return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// A result area one line longer than the result, so that y can start at
// each element of a line; what lies outside y is a marker.
template <class T>
class Placed {
public:
    static constexpr std::size_t line = 64 / sizeof(T);

    explicit Placed(std::size_t count) : count_(count), area_(count + 2 * line) {}

    T* at(std::size_t offset)
    {
        std::fill(area_.begin(), area_.end(), marker);
        const auto base = reinterpret_cast<std::uintptr_t>(area_.data());
        const std::size_t skip = (64 - base % 64) % 64 / sizeof(T);
        offset_ = skip + offset;
        return area_.data() + offset_;
    }

    // Empty when y holds want and nothing outside it was written.
    std::string fault(const std::vector<T>& want) const
    {
        for (std::size_t k = 0; k < area_.size(); ++k) {
            const bool inside = k >= offset_ && k < offset_ + count_;
            const T expected = inside ? want[k - offset_] : marker;
            if (!same_bits(area_[k], expected))
                return (inside ? "element " + std::to_string(k - offset_)
                               : "outside y at " + std::to_string(k));
        }
        return "";
    }

private:
    static constexpr T marker = -12345;
    std::size_t count_;
    std::size_t offset_ = 0;
    std::vector<T> area_;
};

// Orders from the smallest the streaming unpacking kernel takes (from 1 for
// packing, whose stretches are empty, part of a block or several), across the
// first lines and blocks, and around the ends of its first band.
template <class T>
std::vector<i64> orders(i64 first = unpacking::streaming_min_order<T>)
{
    std::vector<i64> out;
    for (i64 n = first; n <= first + 64; ++n)
        out.push_back(n);
    for (i64 n : {127, 128, 129, 255, 256, 257, 1000})
        out.push_back(n);
    for (i64 d : {-1, 0, 1, 63})
        out.push_back(unpacking::band_rows + d);
    return out;
}

template <class T>
void check_pack_at_every_placement()
{
    for (i64 n : orders<T>(1)) {
        const std::vector<T> a = singles_or_doubles<T>(distinct_values(static_cast<std::size_t>(n * n), 1));
        const std::vector<T> want = literal_pack(n, a);
        Placed<T> out(want.size());
        for (std::size_t offset = 0; offset < Placed<T>::line; ++offset) {
            packing::pack_dense(n, a.data(), Scales<T>::pack, out.at(offset));
            ASSERT_EQ(out.fault(want), "") << "n=" << n << " offset " << offset;
            packing::pack_streaming(n, a.data(), Scales<T>::pack, out.at(offset));
            ASSERT_EQ(out.fault(want), "") << "streaming, n=" << n << " offset " << offset;
        }
    }
}

// Stacks of pages packed and unpacked with either store kind, at every
// placement: orders below the streaming unpacker's smallest, which stores
// through the cache whatever the kind, and orders past it.
template <class T>
void check_pages_with_either_store_kind()
{
    constexpr i64 pages = 5;
    for (i64 n : {1, 2, 3, 5, 10, 15, 16, 17, 31, 32, 33, 44, 45, 46}) {
        const i64 length = layout::packed_length(n);
        const std::vector<T> a =
            singles_or_doubles<T>(distinct_values(static_cast<std::size_t>(n * n * pages), 5));
        std::vector<T> packed, full;
        for (i64 p = 0; p < pages; ++p) {
            const std::vector<T> page(a.begin() + p * n * n, a.begin() + (p + 1) * n * n);
            const std::vector<T> pk = literal_pack(n, page);
            const std::vector<T> up = literal_unpack(n, pk);
            packed.insert(packed.end(), pk.begin(), pk.end());
            full.insert(full.end(), up.begin(), up.end());
        }
        Placed<T> packed_out(packed.size()), full_out(full.size());
        for (simd::stores kind : {simd::stores::cached, simd::stores::bypassing})
            for (std::size_t offset = 0; offset < Placed<T>::line; ++offset) {
                packing::pack_pages(n, pages, a.data(), Scales<T>::pack, packed_out.at(offset), kind);
                ASSERT_EQ(packed_out.fault(packed), "") << "pack n=" << n << " offset " << offset;
                unpacking::unpack_pages(n, length, pages, packed.data(), Scales<T>::unpack,
                                        full_out.at(offset), kind);
                ASSERT_EQ(full_out.fault(full), "") << "unpack n=" << n << " offset " << offset;
            }
    }
}

template <class T>
void check_streaming_unpack_at_every_placement()
{
    for (i64 n : orders<T>()) {
        const std::vector<T> x =
            singles_or_doubles<T>(distinct_values(static_cast<std::size_t>(layout::packed_length(n)), 2));
        const std::vector<T> want = literal_unpack(n, x);
        Placed<T> out(want.size());
        for (std::size_t offset = 0; offset < Placed<T>::line; ++offset) {
            unpacking::unpack_streaming(n, x.data(), Scales<T>::unpack, out.at(offset));
            ASSERT_EQ(out.fault(want), "") << "n=" << n << " offset " << offset;
        }
    }
}

TEST(KernelPlacement, DensePackAtEveryPlacement)
{
    check_pack_at_every_placement<double>();
    check_pack_at_every_placement<float>();
}

TEST(KernelPlacement, PagesWithEitherStoreKind)
{
    check_pages_with_either_store_kind<double>();
    check_pages_with_either_store_kind<float>();
}

TEST(KernelPlacement, StreamingUnpackAtEveryPlacement)
{
    check_streaming_unpack_at_every_placement<double>();
    check_streaming_unpack_at_every_placement<float>();
}

// The cached kernel for results of every order up to a few blocks, each
// vector width and remainder.
TEST(KernelPlacement, CachedUnpackOfSinglesAtEveryOrder)
{
    for (i64 n = 1; n <= 40; ++n) {
        const std::vector<float> x =
            singles(distinct_values(static_cast<std::size_t>(layout::packed_length(n)), 4));
        const std::vector<float> want = literal_unpack(n, x);
        Placed<float> out(want.size());
        for (std::size_t offset : {0u, 1u, 3u}) {
            unpacking::unpack_cached(n, x.data(), Scales<float>::unpack, out.at(offset));
            ASSERT_EQ(out.fault(want), "") << "n=" << n << " offset " << offset;
        }
    }
}

TEST(KernelPlacement, OneColumnCopyAtEveryPlacementAndLength)
{
    for (std::size_t m : {1u, 2u, 3u, 63u, 64u, 65u, 255u, 256u, 257u, 1000u, 4099u}) {
        const std::vector<double> x = distinct_values(m, 3);
        Placed<double> out(m);
        for (std::size_t offset = 0; offset < 8; ++offset) {
            packing::copyvec(static_cast<i64>(m), x.data(), out.at(offset));
            ASSERT_EQ(out.fault(x), "") << "m=" << m << " offset " << offset;
        }
    }
}

}  // namespace
