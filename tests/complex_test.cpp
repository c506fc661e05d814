// Complex Hermitian matrices, bit for bit against the oracle, double and
// single: each part packed or unpacked as a real matrix is, the diagonal's
// imaginary part zero, the upper triangle's imaginary part the negated lower
// one. Special values in each part (NaNs with payloads, infinities, -0,
// subnormals, parts that overflow when scaled), at orders across the vector
// widths and the sizes from which stores bypass the cache, in pages, and
// sparse, against the host's L + L' entry for entry; the trace inner product
// and the round trip.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <tuple>
#include <vector>

#include "element_types.hpp"
#include "layout/simd.hpp"
#include "module_support.hpp"
#include "oracle.hpp"
#include "test_values.hpp"

using namespace testing_support;
using standin::Array;

namespace {

template <class T>
std::vector<T> values(std::size_t count, std::uint64_t seed)
{
    std::vector<T> v(count);
    for (T& x : v)
        x = test_values::value<T>(seed++);
    return v;
}

[[maybe_unused]] const bool mapped = testing_support::results_in_mapped_memory();

// 0 to 9, odd and even orders across the vector widths, and the orders on
// both sides of the first result of T whose stores bypass the cache, for
// packing and for unpacking.
template <class T>
std::vector<std::size_t> orders()
{
    std::vector<std::size_t> out = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 33, 65};
    // Each part takes the store kind of its own size.
    constexpr layout::i64 bytes = sizeof(T);
    const simd::store_limits limits = hostapi::store_limits();
    const std::size_t pack = testing_support::first_order_beyond(
        limits.pack, bytes, [](layout::i64 n) { return layout::packed_length(n); });
    const std::size_t unpack = testing_support::first_order_beyond(limits.unpack_of<T>(), bytes,
                                                                   [](layout::i64 n) { return n * n; });
    for (std::size_t n : {pack - 1, pack, unpack - 1, unpack, unpack + 1})
        out.push_back(n);
    return out;
}

template <class T>
class Complex : public ::testing::Test {};
using ElementTypes = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Complex, ElementTypes);

TYPED_TEST(Complex, PackingMatchesTheOracleInEachPart)
{
    using T = TypeParam;
    std::uint64_t seed = 0;
    for (std::size_t n : orders<T>()) {
        SCOPED_TRACE(n);
        const std::vector<T> re = values<T>(n * n, seed);
        const std::vector<T> im = values<T>(n * n, seed + (std::uint64_t{1} << 36));
        seed += n * n;
        Array x = make_complex_array<T>({n, n}, re, im);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_TRUE(standin::is_complex(y.get()));
        EXPECT_EQ(standin::class_of(y.get()), class_of_type<T>());
        EXPECT_EQ(standin::dimension_sizes(y.get()),
                  (Dims{static_cast<std::size_t>(oracle::triangle(n)), 1}));
        ASSERT_EQ(element_bits(contents<T>(y.get())), element_bits(oracle::pack<T>(n, re.data())));
        // A 1×1 X is one column, which passes through unchanged.
        ASSERT_EQ(element_bits(imag_contents<T>(y.get())),
                  element_bits(n == 1 ? im : oracle::pack_imag<T>(n, im.data())));
    }
}

TYPED_TEST(Complex, UnpackingMatchesTheOracleInEachPart)
{
    using T = TypeParam;
    std::uint64_t seed = std::uint64_t{1} << 40;
    for (std::size_t n : orders<T>()) {
        SCOPED_TRACE(n);
        // One element past the triangle, never read; rows and columns
        // alternate.
        const std::size_t length =
            static_cast<std::size_t>(oracle::triangle(n)) + (n > 0 && n % 3 == 0 ? 1 : 0);
        const std::vector<T> re = values<T>(length, seed);
        const std::vector<T> im = values<T>(length, seed + (std::uint64_t{1} << 36));
        seed += length;
        Array x = make_complex_array<T>(n % 2 ? Dims{length, 1} : Dims{1, length}, re, im);
        Array y = call1(unpacktri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_TRUE(standin::is_complex(y.get()));
        EXPECT_EQ(standin::dimension_sizes(y.get()), (Dims{n, n}));
        ASSERT_EQ(element_bits(contents<T>(y.get())), element_bits(oracle::unpack<T>(n, re.data())));
        ASSERT_EQ(element_bits(imag_contents<T>(y.get())),
                  element_bits(oracle::unpack_imag<T>(n, im.data())));
    }
}

// Pages, each as its 2-D call; a stack of columns passes through, both parts.
TYPED_TEST(Complex, PagesAreEachTheirTwoDimensionalCall)
{
    using T = TypeParam;
    const std::size_t n = 13, pages = 6;
    const std::size_t length = static_cast<std::size_t>(oracle::triangle(n));
    const std::vector<T> re = values<T>(n * n * pages, 7), im = values<T>(n * n * pages, 7 << 20);
    Array x = make_complex_array<T>({n, n, 2, 3}, re, im);
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::dimension_sizes(y.get()), (Dims{length, 1, 2, 3}));
    Array z = call1(unpacktri(), y.get());
    ASSERT_TRUE(z);
    EXPECT_EQ(standin::dimension_sizes(z.get()), (Dims{n, n, 2, 3}));
    std::vector<T> packed_re, packed_im;
    for (std::size_t k = 0; k < pages; ++k) {
        const std::vector<T> r = oracle::pack<T>(n, re.data() + k * n * n);
        const std::vector<T> i = oracle::pack_imag<T>(n, im.data() + k * n * n);
        packed_re.insert(packed_re.end(), r.begin(), r.end());
        packed_im.insert(packed_im.end(), i.begin(), i.end());
    }
    EXPECT_EQ(element_bits(contents<T>(y.get())), element_bits(packed_re));
    EXPECT_EQ(element_bits(imag_contents<T>(y.get())), element_bits(packed_im));
    std::vector<T> matrix_re, matrix_im;
    for (std::size_t k = 0; k < pages; ++k) {
        const std::vector<T> r = oracle::unpack<T>(n, packed_re.data() + k * length);
        const std::vector<T> i = oracle::unpack_imag<T>(n, packed_im.data() + k * length);
        matrix_re.insert(matrix_re.end(), r.begin(), r.end());
        matrix_im.insert(matrix_im.end(), i.begin(), i.end());
    }
    EXPECT_EQ(element_bits(contents<T>(z.get())), element_bits(matrix_re));
    EXPECT_EQ(element_bits(imag_contents<T>(z.get())), element_bits(matrix_im));

    const std::vector<T> cr = values<T>(5 * 4, 11), ci = values<T>(5 * 4, 11 << 20);
    Array columns = make_complex_array<T>({5, 1, 4}, cr, ci);
    Array same = call1(packtri(), columns.get());
    ASSERT_TRUE(same);
    EXPECT_EQ(standin::dimension_sizes(same.get()), (Dims{5, 1, 4}));
    EXPECT_EQ(element_bits(contents<T>(same.get())), element_bits(cr));
    EXPECT_EQ(element_bits(imag_contents<T>(same.get())), element_bits(ci));
}

std::vector<std::tuple<std::uint64_t, double, double>> stored_entries(const mxArray* packed)
{
    const std::vector<std::size_t> ir = standin::row_indices(packed);
    const std::vector<double> re = standin::values(packed), im = standin::imag_values(packed);
    const std::vector<std::size_t> jc = standin::column_starts(packed);
    std::vector<std::tuple<std::uint64_t, double, double>> out;
    for (std::size_t c = 0; c + 1 < jc.size(); ++c)
        for (std::size_t k = jc[c]; k < jc[c + 1]; ++k)
            out.emplace_back(ir[k] + c, re[k], im[k]);
    return out;
}

std::vector<oracle::ComplexEntry> complex_entries(const mxArray* a)
{
    const std::vector<std::size_t> ir = standin::row_indices(a), jc = standin::column_starts(a);
    const std::vector<double> re = standin::values(a), im = standin::imag_values(a);
    std::vector<oracle::ComplexEntry> out;
    for (std::size_t c = 0; c + 1 < jc.size(); ++c)
        for (std::size_t k = jc[c]; k < jc[c + 1]; ++k)
            out.push_back({ir[k], c, re[k], im[k]});
    return out;
}

void expect_same_entries(const std::vector<oracle::ComplexEntry>& got,
                         const std::vector<oracle::ComplexEntry>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].row, want[k].row);
        EXPECT_EQ(got[k].col, want[k].col);
        EXPECT_EQ(bits(got[k].re), bits(want[k].re));
        EXPECT_EQ(bits(got[k].im), bits(want[k].im));
    }
}

// A sparse Hermitian matrix of the given order with about `per_column`
// stored entries a column, both triangles, rows spread over the column,
// special values among them, and entries whose parts are zero one or both.
Array sparse_hermitian(std::size_t n, std::size_t per_column, std::uint64_t seed)
{
    std::vector<std::size_t> jc{0}, ir;
    std::vector<double> re, im;
    const std::size_t stride = n / per_column + 1;
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<std::size_t> rows{j};
        for (std::size_t i = (j * 7 + seed) % stride; i < n; i += stride)
            rows.push_back(i);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (std::size_t i : rows) {
            ir.push_back(i);
            const std::uint64_t k = seed + i * n + j;
            re.push_back(k % 7 == 0 ? 0.0 : test_values::value<double>(k));
            im.push_back(k % 5 == 0 ? 0.0 : test_values::value<double>(k << 1));
        }
        jc.push_back(ir.size());
    }
    return standin::make_complex_sparse(n, n, jc, ir, re, im);
}

TEST(ComplexSparse, PackingKeepsEveryEntryOnOrBelowTheDiagonalInBothParts)
{
    for (std::size_t n : {2u, 5u, 64u, 65u, 300u}) {
        SCOPED_TRACE(n);
        Array x = sparse_hermitian(n, 4, n);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_TRUE(standin::is_sparse(y.get()) && standin::is_complex(y.get()));
        const std::vector<std::size_t> jc = standin::column_starts(x.get()),
                                       ir = standin::row_indices(x.get());
        const std::vector<double> re = standin::values(x.get()), im = standin::imag_values(x.get());
        std::vector<oracle::ComplexEntry> want = oracle::pack(n, jc.data(), ir.data(), re.data(), im.data());
        EXPECT_EQ(standin::capacity(y.get()), std::max<std::size_t>(want.size(), 1));
        expect_same_entries(complex_entries(y.get()), want);
    }
}

// Entry for entry the host's L + L', L the lower triangle with its diagonal
// halved: no entry whose two parts are zero, the diagonal real. Orders and
// densities that take both the direct and the banded fill, from a column
// and from a row.
TEST(ComplexSparse, UnpackingIsTheHostsLPlusItsConjugateTranspose)
{
    const struct {
        std::size_t n, per_column;
    } cases[] = {{1, 1}, {7, 3}, {64, 8}, {65, 8}, {300, 20}, {1200, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Array x = sparse_hermitian(c.n, c.per_column, c.n * 3);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        const auto packed = stored_entries(y.get());
        const std::vector<oracle::ComplexEntry> want = oracle::unpack(c.n, packed);
        // The same vector as a row: entry k in column k.
        const std::size_t length = standin::rows(y.get());
        std::vector<std::size_t> jc(length + 1, 0), ir;
        std::vector<double> re, im;
        for (const auto& [p, r, i] : packed) {
            ++jc[p + 1];
            ir.push_back(0);
            re.push_back(r);
            im.push_back(i);
        }
        for (std::size_t k = 0; k < length; ++k)
            jc[k + 1] += jc[k];
        Array row = standin::make_complex_sparse(1, length, jc, ir, re, im);
        for (const mxArray* in :
             {static_cast<const mxArray*>(y.get()), static_cast<const mxArray*>(row.get())}) {
            Array z = call1(unpacktri(), in);
            ASSERT_TRUE(z);
            EXPECT_EQ(standin::sparse_fault(z.get()), "");
            EXPECT_EQ(standin::capacity(z.get()), std::max<std::size_t>(want.size(), 1));
            expect_same_entries(complex_entries(z.get()), want);
        }
    }
}

// real(packtri(A)' * packtri(B)), the conjugate dot product, is the trace
// inner product of the Hermitian A and B, up to rounding.
TEST(ComplexDense, TheConjugateDotProductIsTheTraceInnerProduct)
{
    const std::size_t n = 9;
    std::vector<double> ar(n * n), ai(n * n), br(n * n), bi(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = j; i < n; ++i) {
            const double s = static_cast<double>(i + 1), t = static_cast<double>(j + 2);
            ar[i + j * n] = ar[j + i * n] = s * 0.5 - t;
            br[i + j * n] = br[j + i * n] = t * 0.25 + s;
            ai[i + j * n] = i == j ? 0 : s - t * 0.75;
            bi[i + j * n] = i == j ? 0 : t + 1.5;
            if (i != j) {
                ai[j + i * n] = -ai[i + j * n];
                bi[j + i * n] = -bi[i + j * n];
            }
        }
    Array a = standin::make_complex(n, n, ar, ai), b = standin::make_complex(n, n, br, bi);
    Array pa = call1(packtri(), a.get()), pb = call1(packtri(), b.get());
    ASSERT_TRUE(pa && pb);
    const std::vector<double> xr = standin::values(pa.get()), xi = standin::imag_values(pa.get());
    const std::vector<double> yr = standin::values(pb.get()), yi = standin::imag_values(pb.get());
    double dot = 0, trace = 0;
    for (std::size_t k = 0; k < xr.size(); ++k)
        dot += xr[k] * yr[k] + xi[k] * yi[k];
    for (std::size_t k = 0; k < n * n; ++k)  // trace(A B) = sum of A(i,j) conj(B(i,j))
        trace += ar[k] * br[k] + ai[k] * bi[k];
    EXPECT_NEAR(dot, trace, 1e-12 * std::fabs(trace));
}

TEST(ComplexDense, RoundTripKeepsTheDiagonalAndIsWithinAUnitElsewhere)
{
    const std::size_t n = 31;
    std::vector<double> re(n * n), im(n * n);
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = j; i < n; ++i) {
            const double v = std::ldexp(1.0 + static_cast<double>((i * 7919 + j * 104729) % 1000003) / 1e6,
                                        static_cast<int>((i + 3 * j) % 60) - 30);
            re[i + j * n] = re[j + i * n] = (i + j) % 2 ? -v : v;
            im[i + j * n] = i == j ? 0 : v / 3;
            if (i != j)
                im[j + i * n] = -im[i + j * n];
        }
    Array x = standin::make_complex(n, n, re, im);
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    Array z = call1(unpacktri(), y.get());
    ASSERT_TRUE(z);
    const std::vector<double> back_re = standin::values(z.get()), back_im = standin::imag_values(z.get());
    for (std::size_t k = 0; k < n * n; ++k) {
        const bool diagonal = k % (n + 1) == 0;
        for (const auto& [got, want] : {std::pair{back_re[k], re[k]}, std::pair{back_im[k], im[k]}}) {
            if (diagonal)
                EXPECT_EQ(bits(got), bits(want)) << k;
            else
                EXPECT_LE(std::fabs(got - want), std::nextafter(std::fabs(want), INFINITY) - std::fabs(want))
                    << k;
        }
    }
}

}  // namespace
