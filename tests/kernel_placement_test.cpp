// Where y starts within a cache line matters to the kernels: unpacking a
// result too large for the cache writes whole lines and puts the ones that
// cross a column boundary or the diagonal element by element, and packing and
// the one-column copy store pairs from wherever y starts. They are called here
// directly, at every placement of y in a line and at orders around their
// blocks and bands, and compared bit for bit with the element-by-element
// loops; nothing outside y may be written.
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

std::vector<double> literal_pack(i64 n, const std::vector<double>& a)
{
    std::vector<double> y;
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i) {
            const double v = a[static_cast<std::size_t>(i + j * n)];
            y.push_back(i == j ? v : v * layout::pack_scale);
        }
    return y;
}

std::vector<double> literal_unpack(i64 n, const std::vector<double>& x)
{
    std::vector<double> y(static_cast<std::size_t>(n * n));
    std::size_t p = 0;
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i, ++p) {
            const double v = i == j ? x[p] : x[p] * layout::unpack_scale;
            y[static_cast<std::size_t>(i + j * n)] = v;
            y[static_cast<std::size_t>(j + i * n)] = v;
        }
    return y;
}

// A result area one line longer than the result, so that y can start at
// each of the eight doubles of a line; what lies outside y is a marker.
class Placed {
public:
    explicit Placed(std::size_t count) : count_(count), area_(count + 16) {}

    double* at(std::size_t offset)
    {
        std::fill(area_.begin(), area_.end(), marker);
        const auto base = reinterpret_cast<std::uintptr_t>(area_.data());
        const std::size_t skip = (64 - base % 64) % 64 / 8;
        offset_ = skip + offset;
        return area_.data() + offset_;
    }

    // Empty when y holds want and nothing outside it was written.
    std::string fault(const std::vector<double>& want) const
    {
        for (std::size_t k = 0; k < area_.size(); ++k) {
            const bool inside = k >= offset_ && k < offset_ + count_;
            const double expected = inside ? want[k - offset_] : marker;
            if (std::bit_cast<std::uint64_t>(area_[k]) != std::bit_cast<std::uint64_t>(expected))
                return (inside ? "element " + std::to_string(k - offset_)
                               : "outside y at " + std::to_string(k));
        }
        return "";
    }

private:
    static constexpr double marker = -12345.0;
    std::size_t count_;
    std::size_t offset_ = 0;
    std::vector<double> area_;
};

std::vector<i64> orders()
{
    std::vector<i64> out;
    for (i64 n = 16; n <= 80; ++n)
        out.push_back(n);
    for (i64 n : {127, 128, 129, 255, 256, 257, 1000, 2047, 2048, 2049, 2111})
        out.push_back(n);
    return out;
}

TEST(KernelPlacement, DensePackAtEveryPlacement)
{
    for (i64 n : orders()) {
        const std::vector<double> a = distinct_values(static_cast<std::size_t>(n * n), 1);
        const std::vector<double> want = literal_pack(n, a);
        Placed out(want.size());
        for (std::size_t offset = 0; offset < 8; ++offset) {
            packing::pack_dense(n, a.data(), layout::pack_scale, out.at(offset));
            ASSERT_EQ(out.fault(want), "") << "n=" << n << " offset " << offset;
        }
    }
}

TEST(KernelPlacement, StreamingUnpackAtEveryPlacement)
{
    for (i64 n : orders()) {
        const std::vector<double> x = distinct_values(static_cast<std::size_t>(layout::packed_length(n)), 2);
        const std::vector<double> want = literal_unpack(n, x);
        Placed out(want.size());
        for (std::size_t offset = 0; offset < 8; ++offset) {
            unpacking::unpack_streaming(n, x.data(), layout::unpack_scale, out.at(offset));
            ASSERT_EQ(out.fault(want), "") << "n=" << n << " offset " << offset;
        }
    }
}

TEST(KernelPlacement, OneColumnCopyAtEveryPlacementAndLength)
{
    std::size_t* const none = nullptr;
    for (std::size_t m : {1u, 2u, 3u, 63u, 64u, 65u, 255u, 256u, 257u, 1000u, 4099u}) {
        const std::vector<double> x = distinct_values(m, 3);
        Placed out(m);
        for (std::size_t offset = 0; offset < 8; ++offset) {
            packing::copyvec(static_cast<i64>(m), x.data(), none, none, 0, out.at(offset), none, none, 0);
            ASSERT_EQ(out.fault(x), "") << "m=" << m << " offset " << offset;
        }
    }
}

}  // namespace
