// unpacktri(packtri(A)) on random and structured symmetric matrices, dense
// and sparse, and the inner product the scaling preserves.
#include <cmath>
#include <random>

#include "module_support.hpp"
#include "oracle.hpp"

using namespace testing_support;
using standin::Array;

namespace {

// A symmetric matrix held both ways: column-major values, and the stored
// pattern (on and below the diagonal, mirrored above).
struct Symmetric {
    std::size_t n;
    std::vector<double> a;     // n·n, zero where nothing is stored
    std::vector<bool> stored;  // n·n
};

// Only the lower triangle is drawn and each kept element goes to both halves, so the symmetry is
// exact to the bit. Order 0 gives empty vectors.
Symmetric random_symmetric(std::size_t n, double density, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    std::bernoulli_distribution keep(density);
    Symmetric s{n, std::vector<double>(n * n), std::vector<bool>(n * n)};
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = j; i < n; ++i)
            if (keep(rng)) {
                // The value is drawn only for a kept element, so how far the generator advances
                // depends on the pattern. Reordering the draws or the loops changes the matrices
                // that follow.
                const double v = value(rng);
                // With n = 3, element (2, 0) goes to indices 2 and 6; on the diagonal both indices
                // are the same.
                s.a[i + j * n] = s.a[j + i * n] = v;
                s.stored[i + j * n] = s.stored[j + i * n] = true;
            }
    return s;
}

// Nothing is mirrored here: element is asked for both halves and must itself be symmetric, or the
// symmetric result of a round trip could not match it on both sides.
Symmetric from_function(std::size_t n, double (*element)(std::size_t, std::size_t))
{
    Symmetric s{n, std::vector<double>(n * n), std::vector<bool>(n * n)};
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            s.a[i + j * n] = element(i, j);
            // The pattern follows from the values, so a zero of either sign counts as not stored.
            s.stored[i + j * n] = s.a[i + j * n] != 0;
        }
    return s;
}

Array dense_of(const Symmetric& s) { return standin::make_dense(s.n, s.n, s.a); }

Array sparse_of(const Symmetric& s)
{
    std::vector<Triplet> entries;
    for (std::size_t j = 0; j < s.n; ++j)
        for (std::size_t i = 0; i < s.n; ++i)
            if (s.stored[i + j * s.n])
                entries.push_back({i, j, s.a[i + j * s.n]});
    return standin::make_sparse(s.n, s.n, entries);
}

// A failed ASSERT leaves only this helper; the calling test goes on to its next matrix.
void expect_round_trip(const Symmetric& s)
{
    const std::size_t n = s.n;
    // The packed array is a temporary that lives to the end of the full expression, so the pointer
    // handed to the second call stays valid while it runs.
    Array dense = call1(unpacktri(), call1(packtri(), dense_of(s).get()).get());
    Array sparse = call1(unpacktri(), call1(packtri(), sparse_of(s).get()).get());
    ASSERT_TRUE(dense && sparse);
    ASSERT_EQ(standin::rows(dense.get()), n);
    ASSERT_TRUE(standin::is_sparse(sparse.get()));
    ASSERT_EQ(standin::rows(sparse.get()), n);
    ASSERT_EQ(standin::sparse_fault(sparse.get()), "");

    const std::vector<double> d = standin::values(dense.get());
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i) {
            // The diagonal comes back as it was, the rest scaled once each
            // way.
            const double want = oracle::unpacked(i, j, oracle::packed(i, j, s.a[i + j * n]));
            // The reference is the oracle's two steps, not A itself: two rounded multiplications
            // need not restore the last bit off the diagonal.
            ASSERT_EQ(bits(d[i + j * n]), bits(want)) << "(" << i << ", " << j << ")";
        }

    // The sparse result holds the same bits as the dense one, exactly on the
    // pattern of the original.
    std::vector<Triplet> expected;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t i = 0; i < n; ++i)
            if (s.stored[i + j * n])
                expected.push_back({i, j, d[i + j * n]});
    EXPECT_EQ(standin::triplets(sparse.get()), expected);
}

TEST(RoundTrip, RandomSymmetricMatrices)
{
    // One generator with a fixed seed feeds all the cases in turn, so adding an order or a density
    // changes the matrices of the cases after it.
    std::mt19937_64 rng(20261218);
    for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 16u, 33u, 64u, 100u, 257u, 300u})
        for (double density : {0.05, 0.5, 1.0}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " density=" + std::to_string(density));
            expect_round_trip(random_symmetric(n, density, rng));
        }
}

TEST(RoundTrip, StructuredMatrices)
{
    // Tridiagonal and identity leave zeros and so a thin sparse pattern; the other three are
    // nowhere zero, so their sparse form is full.
    const struct {
        const char* name;
        double (*element)(std::size_t, std::size_t);
    } kinds[] = {
        {"hilbert", [](std::size_t i, std::size_t j) { return 1.0 / static_cast<double>(i + j + 1); }},
        {"min(i,j)", [](std::size_t i, std::size_t j) { return static_cast<double>(std::min(i, j) + 1); }},
        {"tridiagonal",
         [](std::size_t i, std::size_t j) { return i == j                       ? 2.0
                                                   : (i + 1 == j || j + 1 == i) ? -1.0
                                                                                : 0.0; }},
        {"identity", [](std::size_t i, std::size_t j) { return i == j ? 1.0 : 0.0; }},
        {"lehmer",
         [](std::size_t i, std::size_t j) {
             return static_cast<double>(std::min(i, j) + 1) / static_cast<double>(std::max(i, j) + 1);
         }},
    };
    for (const auto& kind : kinds)
        for (std::size_t n : {1u, 5u, 50u, 200u}) {
            SCOPED_TRACE(std::string(kind.name) + " n=" + std::to_string(n));
            expect_round_trip(from_function(n, kind.element));
        }
}

// Packing scales off-diagonal elements by sqrt(2), so each packed product counts twice, once for
// each half. For A = [1 2; 2 3] and B = [4 5; 5 6], packed 4 + 2·10 + 18 = 42, and in full 4 + 10
// + 10 + 18 = 42.
TEST(RoundTrip, PackedDotProductIsTheTraceInnerProduct)
{
    std::mt19937_64 rng(7);
    for (std::size_t n : {1u, 4u, 40u, 150u}) {
        const Symmetric a = random_symmetric(n, 0.7, rng);
        const Symmetric b = random_symmetric(n, 0.7, rng);
        for (bool sparse : {false, true}) {
            Array pa = call1(packtri(), (sparse ? sparse_of(a) : dense_of(a)).get());
            Array pb = call1(packtri(), (sparse ? sparse_of(b) : dense_of(b)).get());
            ASSERT_TRUE(pa && pb);
            // Densify the packed vectors for the dot product.
            std::vector<double> va = standin::values(pa.get()), vb = standin::values(pb.get());
            if (sparse) {
                // A sparse vector lists only its stored elements, so they are spread over the full
                // packed length, 10 for n = 4, with zeros between. The packed vector is a column,
                // which makes the row the position.
                va.assign(n * (n + 1) / 2, 0.0);
                vb.assign(va.size(), 0.0);
                for (const Triplet& e : standin::triplets(pa.get()))
                    va[e.row] = e.value;
                for (const Triplet& e : standin::triplets(pb.get()))
                    vb[e.row] = e.value;
            }
            double dot = 0, trace = 0, scale = 0;
            for (std::size_t k = 0; k < va.size(); ++k)
                dot += va[k] * vb[k];
            for (std::size_t k = 0; k < n * n; ++k) {
                trace += a.a[k] * b.a[k];
                scale += std::fabs(a.a[k] * b.a[k]);
            }
            // The tolerance grows with the sum of magnitudes, not with the trace, which can cancel
            // to almost nothing. Where no stored elements meet, scale is 0 and both sums are
            // exactly 0, which still passes.
            EXPECT_NEAR(dot, trace, 1e-13 * static_cast<double>(n) * scale)
                << "n=" << n << " sparse=" << sparse;
        }
    }
}

}  // namespace
