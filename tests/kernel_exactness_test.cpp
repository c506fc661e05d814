// The modules' results, bit for bit, against the element-by-element ones of
// the oracle (oracle.hpp), which owes nothing to the modules' layout
// arithmetic: at every order from 1 to 70, around the kernels' block and
// vector boundaries, and past the size at which stores start to bypass the
// cache. The values expose a wrong scale, a skipped or misplaced
// element, and any arithmetic on a copied one: every element distinct, with
// negative zeros, NaNs with payloads (quiet, signalling, negative),
// infinities, subnormals, and values whose scaled product overflows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"
#include "module_support.hpp"
#include "oracle.hpp"
#include "test_values.hpp"
#include "unpacktri/dense_unpacking.hpp"

using namespace testing_support;
using standin::Array;

namespace {

const double pack_scale = oracle::pack_scale;
const double unpack_scale = oracle::unpack_scale;

double value(std::uint64_t k) { return test_values::value<double>(k); }

// An element the modules must never read: it would show in the result.
const double unread = test_values::from_bits<double>(0x7FF4DEADBEEF0001u);

[[maybe_unused]] const bool mapped = testing_support::results_in_mapped_memory();

// The orders the dense tests run: all up to 70 (every vector width and line
// phase, the first blocks), the powers of two around 128 and 256, and the
// orders on both sides of the size from which packing's and unpacking's
// stores bypass the cache and of the end of the streaming kernel's first
// band, even and odd, and past it.
std::vector<std::size_t> dense_orders()
{
    std::vector<std::size_t> orders;
    for (std::size_t n = 1; n <= 70; ++n)
        orders.push_back(n);
    for (std::size_t n : {127u, 128u, 129u, 255u, 256u, 257u, 511u, 512u, 513u, 723u, 724u, 725u, 1000u})
        orders.push_back(n);
    const simd::store_limits limits = hostapi::store_limits();
    const std::size_t pack_first = testing_support::first_order_beyond(
        limits.pack, 8, [](std::int64_t n) { return layout::packed_length(n); });
    const std::size_t unpack_first =
        testing_support::first_order_beyond(limits.unpack, 8, [](std::int64_t n) { return n * n; });
    const auto band = static_cast<std::size_t>(unpacking::band_rows);
    for (std::size_t first : {pack_first, unpack_first})
        if (first > 70)
            for (std::size_t n : {first - 1, first, first + 1})
                orders.push_back(n);
    if (unpack_first <= band)
        for (std::size_t n : {band - 2, band - 1, band + 1, band + 2, band + 53})
            orders.push_back(n);
    std::sort(orders.begin(), orders.end());
    orders.erase(std::unique(orders.begin(), orders.end()), orders.end());
    return orders;
}

// First position where two bit patterns differ, or -1.
std::ptrdiff_t first_difference(const std::vector<double>& got, const std::vector<double>& want)
{
    if (got.size() != want.size())
        return 0;
    for (std::size_t k = 0; k < got.size(); ++k)
        if (bits(got[k]) != bits(want[k]))
            return static_cast<std::ptrdiff_t>(k);
    return -1;
}

TEST(KernelExactness, DensePackMatchesTheElementByElementReference)
{
    std::uint64_t seed = 0;
    for (std::size_t n : dense_orders()) {
        std::vector<double> a(n * n);
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i)
                a[i + j * n] = i < j ? unread : value(seed++);
        Array x = standin::make_dense(n, n, a);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        const std::vector<double> want = oracle::pack(n, a.data());
        const std::vector<double> got = standin::values(y.get());
        ASSERT_EQ(got.size(), want.size()) << "n=" << n;
        const std::ptrdiff_t at = first_difference(got, want);
        const std::size_t k = static_cast<std::size_t>(std::max<std::ptrdiff_t>(at, 0));
        ASSERT_EQ(at, -1) << "n=" << n << " position " << at << ": " << got[k] << " vs " << want[k];
    }
}

TEST(KernelExactness, DenseUnpackMatchesTheElementByElementReference)
{
    std::uint64_t seed = std::uint64_t{1} << 40;
    for (std::size_t n : dense_orders()) {
        const std::size_t length = n * (n + 1) / 2;
        std::vector<double> x(length);
        for (double& v : x)
            v = value(seed++);
        // Rows and columns take the same path; alternate between them.
        Array in = n % 2 ? standin::make_dense(length, 1, x) : standin::make_dense(1, length, x);
        Array y = call1(unpacktri(), in.get());
        ASSERT_TRUE(y);
        ASSERT_EQ(standin::rows(y.get()), n);
        const std::vector<double> want = oracle::unpack(n, x.data());
        const std::vector<double> got = standin::values(y.get());
        ASSERT_EQ(got.size(), want.size()) << "n=" << n;
        const std::ptrdiff_t at = first_difference(got, want);
        ASSERT_EQ(at, -1) << "n=" << n << " row " << (at < 0 ? 0 : at % static_cast<std::ptrdiff_t>(n))
                          << " column " << (at < 0 ? 0 : at / static_cast<std::ptrdiff_t>(n));
    }
}

TEST(KernelExactness, OneColumnIsCopiedBitForBitAtEveryLength)
{
    // Around the vector width, and lengths of a few MiB.
    std::uint64_t seed = std::uint64_t{2} << 40;
    for (std::size_t m :
         {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 262143u, 262144u, 262145u, 262147u, 300001u, 1000003u}) {
        std::vector<double> a(m);
        for (double& v : a)
            v = value(seed++);
        Array x = standin::make_dense(m, 1, a);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        ASSERT_EQ(first_difference(standin::values(y.get()), a), -1) << "m=" << m;
    }
}

// A random symmetric pattern of order n, both triangles stored, with about
// `per_column` entries a column; the upper triangle holds values that must
// never reach a result.
std::vector<Entry> random_sparse(std::size_t n, double per_column, std::mt19937_64& rng, std::uint64_t& seed)
{
    std::vector<Entry> lower;
    if (n <= 300) {
        std::bernoulli_distribution keep(std::min(1.0, per_column / static_cast<double>(n)));
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = j; i < n; ++i)
                if (keep(rng))
                    lower.push_back({i, j, value(seed++)});
    } else {
        // Large orders: a few rows drawn below each diagonal.
        std::poisson_distribution<int> count(per_column / 2);
        for (std::size_t j = 0; j < n; ++j) {
            std::vector<std::size_t> rows{j};
            std::uniform_int_distribution<std::size_t> row(j, n - 1);
            for (int t = count(rng); t > 0; --t)
                rows.push_back(row(rng));
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            for (std::size_t i : rows)
                lower.push_back({i, j, value(seed++)});
        }
    }
    std::vector<Entry> all = lower;
    for (const Entry& e : lower)
        if (e.row != e.col)
            all.push_back({e.col, e.row, unread});
    std::sort(all.begin(), all.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.col, a.row) < std::tie(b.col, b.row); });
    return all;
}

std::vector<std::size_t> sparse_orders()
{
    std::vector<std::size_t> orders;
    for (std::size_t n = 1; n <= 70; ++n)
        orders.push_back(n);
    for (std::size_t n : {128u, 257u, 1000u})
        orders.push_back(n);
    return orders;
}

TEST(KernelExactness, SparsePackAndUnpackMatchTheElementByElementReference)
{
    std::mt19937_64 rng(31);
    std::uint64_t seed = std::uint64_t{3} << 40;
    for (std::size_t n : sparse_orders()) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const double per_column = n <= 70 ? 1.0 + static_cast<double>(n % 9) : 10.0;
        const std::vector<Entry> all = random_sparse(n, per_column, rng, seed);

        // Packing keeps the entries on and below the diagonal, in order.
        // Unpacking gives each of them back at its place and at its
        // mirror's, the diagonal exactly, zeros left out.
        std::vector<Entry> packed, want;
        for (const Entry& e : all) {
            if (e.row < e.col)
                continue;
            const auto p = static_cast<std::size_t>(oracle::position(n, e.row, e.col));
            const double v = e.row == e.col ? e.value : e.value * pack_scale;
            packed.push_back({p, 0, v});
            const double back = e.row == e.col ? v : v * unpack_scale;
            if (back == 0)  // not stored, as a host's sparse sum drops it
                continue;
            want.push_back({e.row, e.col, back});
            if (e.row != e.col)
                want.push_back({e.col, e.row, back});
        }
        std::sort(want.begin(), want.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.col, a.row) < std::tie(b.col, b.row);
        });

        const std::size_t length = n * (n + 1) / 2;
        Array x = sparse_from(n, n, all);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        ASSERT_EQ(standin::sparse_fault(y.get()), "");
        EXPECT_EQ(standin::rows(y.get()), length);
        ASSERT_EQ(entries_of(y.get()), packed);
        EXPECT_LE(standin::capacity(y.get()), std::max<std::size_t>(all.size(), 1));

        std::vector<Entry> as_row;
        for (const Entry& e : packed)
            as_row.push_back({0, e.row, e.value});
        Array inputs[] = {sparse_from(length, 1, packed), sparse_from(1, length, as_row)};
        for (const Array& in : inputs) {
            Array back = call1(unpacktri(), in.get());
            ASSERT_TRUE(back);
            ASSERT_EQ(standin::sparse_fault(back.get()), "");
            EXPECT_EQ(standin::rows(back.get()), n);
            ASSERT_EQ(entries_of(back.get()), want);
        }
    }
}

}  // namespace
