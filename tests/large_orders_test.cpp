// The orders and lengths where 32-bit index arithmetic breaks, with real data
// on both sides of each boundary: sparse inputs where a dense one could not
// be held, and the two dense calls that still fit in this machine's memory.
//
// Each test's comment says what memory it needs; the dense ones skip
// themselves when the machine has less available.
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include "hostapi/host_api.hpp"
#include "module_support.hpp"
#include "oracle.hpp"

using namespace testing_support;
using standin::Array;

namespace {

const double r2 = oracle::pack_scale;
const double f = oracle::unpack_scale;

std::size_t triangle(std::size_t n) { return static_cast<std::size_t>(oracle::triangle(n)); }
std::size_t position(std::size_t n, std::size_t i, std::size_t j)
{
    return static_cast<std::size_t>(oracle::position(n, i, j));
}

// A value of /proc/meminfo in bytes, or 0.
std::size_t meminfo(const std::string& key)
{
    std::ifstream in("/proc/meminfo");
    std::string name;
    std::size_t kib = 0;
    std::string unit;
    while (in >> name >> kib) {
        std::getline(in, unit);
        if (name == key + ":")
            return kib * 1024;
    }
    return 0;
}

constexpr std::size_t GiB = std::size_t{1} << 30;

#define REQUIRE_AVAILABLE(bytes)                                                            \
    do {                                                                                    \
        const std::size_t available = meminfo("MemAvailable");                              \
        if (available < (bytes))                                                            \
            GTEST_SKIP() << "needs " << (bytes) / GiB << " GiB available, the machine has " \
                         << available / GiB << " GiB";                                      \
    } while (0)

// Anonymous memory that costs only the pages written to it.
struct Mapping {
    void* base = MAP_FAILED;
    std::size_t bytes = 0;
    explicit Mapping(std::size_t size) : bytes(size)
    {
        base =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~Mapping()
    {
        if (base != MAP_FAILED)
            munmap(base, bytes);
    }
    double* data() const { return static_cast<double*>(base); }
    bool read_only() const { return mprotect(base, bytes, PROT_READ) == 0; }
};

// The symmetric n×n matrix whose stored entries are the diagonal, the last
// row and the last column: in column j < n-1, (j, j) = j + 1 and
// (n-1, j) = (j, n-1) = j + 0.5; (n-1, n-1) = n. Its packed entries sit at
// both ends of every column's segment.
std::vector<Triplet> diagonal_and_last_row(std::size_t n)
{
    std::vector<Triplet> e;
    for (std::size_t j = 0; j + 1 < n; ++j) {
        e.push_back({j, j, static_cast<double>(j + 1)});
        e.push_back({n - 1, j, static_cast<double>(j) + 0.5});
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        e.push_back({i, n - 1, static_cast<double>(i) + 0.5});
    e.push_back({n - 1, n - 1, static_cast<double>(n)});
    return e;
}

// Sparse packing across 2^31 (order 46341: n² passes it, the last position
// is 1,073,767,010) and across 2^32 (order 100000: the last position is
// 5,000,049,999), and back. Under 100 MB.
TEST(LargeOrders, SparsePackingPastThirtyTwoBitsAndBack)
{
    for (std::size_t n : {46341u, 100000u}) {
        SCOPED_TRACE("order " + std::to_string(n));
        const std::vector<Triplet> in = diagonal_and_last_row(n);
        Array x = standin::make_sparse(n, n, in);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        ASSERT_EQ(standin::rows(y.get()), triangle(n));
        ASSERT_EQ(standin::cols(y.get()), 1u);
        ASSERT_EQ(standin::sparse_fault(y.get()), "");

        std::vector<Triplet> packed;
        for (std::size_t j = 0; j + 1 < n; ++j) {
            packed.push_back({position(n, j, j), 0, static_cast<double>(j + 1)});
            packed.push_back({position(n, n - 1, j), 0, (static_cast<double>(j) + 0.5) * r2});
        }
        packed.push_back({triangle(n) - 1, 0, static_cast<double>(n)});
        EXPECT_EQ(standin::triplets(y.get()), packed);

        Array back = call1(unpacktri(), y.get());
        ASSERT_TRUE(back);
        ASSERT_EQ(standin::rows(back.get()), n);
        ASSERT_EQ(standin::cols(back.get()), n);
        ASSERT_EQ(standin::sparse_fault(back.get()), "");
        std::vector<Triplet> expected = in;
        for (Triplet& e : expected)
            if (e.row != e.col)
                e.value = (e.value * r2) * f;
        EXPECT_EQ(standin::triplets(back.get()), expected);
    }
}

// Sparse unpacking of a length one past the packed length of order 46340
// (1,073,720,970 + 1: the last position is trailing and ignored) and of a
// length past 2^31 (order 65535 with 32,769 trailing positions), each with
// the diagonal, the last row and entries beyond the triangle stored. Under
// 50 MB.
TEST(LargeOrders, SparseUnpackingPastThirtyTwoBitLengths)
{
    const struct {
        std::size_t length;
        std::size_t order;
    } cases[] = {{1073720970u + 1u, 46340u}, {(std::size_t{1} << 31) + 1u, 65535u}};
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        const std::size_t n = c.order;
        ASSERT_LE(triangle(n), c.length);
        ASSERT_GT(triangle(n + 1), c.length);
        std::vector<Triplet> in;  // positions of a column vector, ascending
        for (std::size_t j = 0; j < n; ++j) {
            in.push_back({position(n, j, j), 0, static_cast<double>(j + 1)});
            if (j + 1 < n)
                in.push_back({position(n, n - 1, j), 0, -static_cast<double>(j) - 0.5});
        }
        // Beyond the triangle: its first position, one midway and the last.
        const std::set<std::size_t> trailing{triangle(n), (triangle(n) + c.length) / 2, c.length - 1};
        for (std::size_t p : trailing)
            in.push_back({p, 0, 99.0});
        Array x = standin::make_sparse(c.length, 1, in);
        Array y = call1(unpacktri(), x.get());
        ASSERT_TRUE(y);
        ASSERT_EQ(standin::rows(y.get()), n);
        ASSERT_EQ(standin::cols(y.get()), n);
        ASSERT_EQ(standin::sparse_fault(y.get()), "");

        std::vector<Triplet> expected;
        for (std::size_t j = 0; j + 1 < n; ++j) {
            expected.push_back({j, j, static_cast<double>(j + 1)});
            expected.push_back({n - 1, j, (-static_cast<double>(j) - 0.5) * f});
        }
        for (std::size_t i = 0; i + 1 < n; ++i)
            expected.push_back({i, n - 1, (-static_cast<double>(i) - 0.5) * f});
        expected.push_back({n - 1, n - 1, static_cast<double>(n)});
        EXPECT_EQ(standin::triplets(y.get()), expected);
    }
}

// Dense unpacking of order 23170, the first whose packed length times 8
// passes 2^31, where deriving the order in 32-bit arithmetic went wrong: the
// input of 268,446,665 values (2.0 GiB) is read in place and the 23170²
// result is 4.0 GiB: about 6 GiB at its peak, and 7 GiB available to run.
TEST(LargeOrders, DenseUnpackingOfOrder23170)
{
    const std::size_t n = 23170, length = triangle(n);
    REQUIRE_AVAILABLE(7 * GiB);
    Mapping input(length * sizeof(double));
    ASSERT_NE(input.base, MAP_FAILED);
    double* v = input.data();
    // Small integers and halves: exact, and distinct within any column.
    auto value = [](std::size_t p) { return static_cast<double>(p % 1048573) + 0.5; };
    for (std::size_t p = 0; p < length; ++p)
        v[p] = value(p);
    ASSERT_TRUE(input.read_only());

    Array x = standin::make_dense_view(length, 1, v);
    Array y = call1(unpacktri(), x.get());
    ASSERT_TRUE(y);
    ASSERT_FALSE(standin::is_sparse(y.get()));
    ASSERT_EQ(standin::rows(y.get()), n);
    ASSERT_EQ(standin::cols(y.get()), n);
    // Column by column, in memory order: element (i, j) is packed at
    // position |i - j| of the column of the packed triangle numbered
    // min(i, j).
    std::vector<std::size_t> start(n);
    for (std::size_t j = 0; j < n; ++j)
        start[j] = static_cast<std::size_t>(oracle::column_start(n, j));
    const double* a = mxGetPr(y.get());
    std::size_t wrong = 0;
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t p = i < j ? start[i] + (j - i) : start[j] + (i - j);
            const double want = i == j ? value(p) : value(p) * f;
            if (bits(a[i + j * n]) != bits(want) && wrong++ < 5)
                ADD_FAILURE() << "(" << i << ", " << j << ") = " << a[i + j * n] << ", want " << want;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// Dense packing of order 46341 (n² = 2,147,488,281 > 2^31): the 16 GiB input
// is a mapping of zero pages with data written on the diagonal, the last row
// and the first column only (about 0.4 GiB of pages), made read-only; the
// packed result of 1,073,767,011 values is 8.0 GiB: about 8.4 GiB at its
// peak, and 10 GiB available to run.
TEST(LargeOrders, DensePackingOfOrder46341OverZeroPages)
{
    const std::size_t n = 46341, length = triangle(n);
    REQUIRE_AVAILABLE(10 * GiB);
    Mapping input(n * n * sizeof(double));
    ASSERT_NE(input.base, MAP_FAILED);
    double* a = input.data();
    for (std::size_t j = 0; j < n; ++j) {
        a[j + j * n] = static_cast<double>(j + 1);
        a[(n - 1) + j * n] = -static_cast<double>(j) - 0.25;
    }
    a[(n - 1) + (n - 1) * n] = static_cast<double>(n);
    for (std::size_t i = 1; i + 1 < n; ++i)
        a[i] = static_cast<double>(i) + 0.75;
    ASSERT_TRUE(input.read_only());
    auto element = [&](std::size_t i, std::size_t j) {
        if (i == j)
            return static_cast<double>(j + 1);
        if (i == n - 1)
            return -static_cast<double>(j) - 0.25;
        if (j == 0)
            return static_cast<double>(i) + 0.75;
        return 0.0;
    };

    Array x = standin::make_dense_view(n, n, a);
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    ASSERT_FALSE(standin::is_sparse(y.get()));
    ASSERT_EQ(standin::rows(y.get()), length);
    ASSERT_EQ(standin::cols(y.get()), 1u);
    const double* v = mxGetPr(y.get());
    std::size_t wrong = 0;
    for (std::size_t j = 0, p = 0; j < n; ++j)
        for (std::size_t i = j; i < n; ++i, ++p) {
            const double want = i == j ? element(i, j) : element(i, j) * r2;
            if (bits(v[p]) != bits(want) && wrong++ < 5)
                ADD_FAILURE() << "position " << p << " (" << i << ", " << j << ") = " << v[p] << ", want "
                              << want;
        }
    EXPECT_EQ(wrong, 0u);
}

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// A legal length whose order the host cannot hold: 2^63 - 1 gives order
// 2^32 - 1, and L's column starts alone need 32 GiB. The call must end with
// the host's out-of-memory error and leave nothing behind. Runs only where
// that allocation is sure to be refused (less memory and swap than it needs,
// overcommit by heuristic or never, no sanitizer allocator); instant.
TEST(LargeOrders, OrderBeyondMemoryEndsWithTheHostsOutOfMemory)
{
    const std::size_t need = ((std::size_t{1} << 32) + 1) * sizeof(std::size_t);
    std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
    int mode = -1;
    overcommit >> mode;
    if (sanitized() || mode == 1 || meminfo("MemTotal") + meminfo("SwapTotal") >= need)
        GTEST_SKIP() << "the allocation might succeed here";
    const std::size_t before = standin::live_arrays();
    Array x = standin::make_sparse(std::numeric_limits<std::int64_t>::max(), 1, {{0, 0, 1.0}});
    standin::CallResult r = unpacktri().call(1, {x.get()});
    expect_out_of_memory(r, "unpacktri");
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_EQ(r.freed_by_host, 0u);
    x.reset();
    EXPECT_EQ(standin::live_arrays(), before);
}

}  // namespace
