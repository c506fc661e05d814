// packtri as the host calls it: messages, shapes, dense and sparse packing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "module_support.hpp"
#include "oracle.hpp"
#include "packtri/packtri_messages.hpp"

using namespace testing_support;
using standin::Array;

namespace {

const double r2 = oracle::pack_scale;

// A valid input for the rows that test argument counts, so that only the count can be the reason
// for the message.
Array square3() { return standin::make_dense(3, 3); }

// Rows that break two rules at once pin the order of the checks. Two inputs with two outputs must
// report the inputs, and the 1x5 char array must report its class although it is not square
// either. A column count of 0 does not excuse a shape: 1x0 and 2x0 are still not square.
const BadCall bad_calls[] = {
    {"no input", packtri, 1, 0, square3, packtri_messages::input_count},
    {"two inputs, two outputs", packtri, 2, 2, square3, packtri_messages::input_count},
    {"two outputs", packtri, 2, 1, square3, packtri_messages::output_count},
    {"2x3", packtri, 1, 1, [] { return standin::make_dense(2, 3); }, packtri_messages::not_square},
    {"1x3", packtri, 1, 1, [] { return standin::make_dense(1, 3); }, packtri_messages::not_square},
    {"1x0", packtri, 1, 1, [] { return standin::make_dense(1, 0); }, packtri_messages::not_square},
    {"2x0", packtri, 1, 1, [] { return standin::make_dense(2, 0); }, packtri_messages::not_square},
    // The pages of an N-d array are matrices each; the class is checked first.
    {"2x3x2", packtri, 1, 1,
     [] {
         return standin::make_nd({2, 3, 2});
     },
     packtri_messages::not_square},
    {"0x2x3", packtri, 1, 1,
     [] {
         // Pages of 0x2 hold no elements, yet the shape alone must turn them down; an empty stack
         // is accepted only if its pages are valid.
         return standin::make_nd({0, 2, 3});
     },
     packtri_messages::not_square},
    {"single 2x3", packtri, 1, 1,
     [] {
         return standin::make_single({2, 3});
     },
     packtri_messages::not_square},
    {"sparse 3x4", packtri, 1, 1,
     [] {
         return standin::make_sparse(3, 4, {{0, 1, 1.0}});
     },
     packtri_messages::not_square},
    {"int8", packtri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Int8, 3, 3); },
     packtri_messages::input_class},
    {"int32", packtri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Int32, 3, 1); },
     packtri_messages::input_class},
    {"logical", packtri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Logical, 2, 2); },
     packtri_messages::input_class},
    {"char", packtri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Char, 1, 5); },
     packtri_messages::input_class},
    {"sparse logical", packtri, 1, 1,
     [] {
         // Column starts 0, 1, 1 and row 0 store a single entry at (0,0). The matrix is square, so
         // only its class can be at fault.
         return standin::make_sparse_logical(2, 2, {0, 1, 1}, {0});
     },
     packtri_messages::input_class},
};

TEST(Packtri, RejectsBadCallsBeforeCreatingAnything)
{
    for (const BadCall& c : bad_calls)
        expect_rejected(c);
}

TEST(Packtri, DenseWorkedExampleReadsOnlyTheLowerTriangle)
{
    // Rows (1 9 8), (2 4 7), (3 5 6): the upper triangle is never read.
    Array x = standin::make_dense(3, 3, {1, 2, 3, 9, 4, 5, 8, 7, 6});
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_FALSE(standin::is_sparse(y.get()));
    EXPECT_EQ(standin::rows(y.get()), 6u);
    EXPECT_EQ(standin::cols(y.get()), 1u);
    // Column by column the lower triangle is 1, 2, 3, then 4, 5, then 6. The elements below the
    // diagonal, 2, 3 and 5, are multiplied by sqrt(2); a 9, 8 or 7 in the result would mean the
    // upper triangle was read.
    EXPECT_EQ(bits(standin::values(y.get())),
              bits({1, 2.8284271247461903, 4.242640687119286, 4, 7.0710678118654755, 6}));
}

TEST(Packtri, DenseMatchesTheLayoutAtEveryPosition)
{
    for (std::size_t n : {1u, 2u, 5u, 17u}) {
        std::vector<double> a(n * n);
        // All values differ, so an element taken from the wrong place shows up.
        for (std::size_t k = 0; k < a.size(); ++k)
            a[k] = static_cast<double>(k) + 0.25;
        Array x = standin::make_dense(n, n, a);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        const std::vector<double> v = standin::values(y.get());
        ASSERT_EQ(v.size(), n * (n + 1) / 2);
        std::size_t p = 0;
        // p advances once per lower element in packing order, so it ends at n(n+1)/2, the size
        // asserted above, and no element of the result goes unchecked.
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = j; i < n; ++i, ++p)
                EXPECT_EQ(bits(v[p]), bits(oracle::packed(i, j, a[i + j * n])))
                    << "n=" << n << " (" << i << ", " << j << ")";
    }
}

TEST(Packtri, SparseKeepsTheLowerTriangleAndDropsTheUpper)
{
    struct Case {
        const char* what;
        std::size_t n;
        std::vector<Triplet> in;
        std::vector<Triplet> out;  // in the 1-column result
    };
    // In the order 4 case the columns begin at positions 0, 4, 7 and 9. So (2,0) goes to 2, (3,2)
    // to 7 + 1 = 8 and (3,3) to 9, while (0,2) is dropped.
    const Case cases[] = {
        {"all nine stored",
         3,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {0, 1, 9}, {1, 1, 4}, {2, 1, 5}, {0, 2, 8}, {1, 2, 7}, {2, 2, 6}},
         {{0, 0, 1},
          {1, 0, 2.8284271247461903},
          {2, 0, 4.242640687119286},
          {3, 0, 4},
          {4, 0, 7.0710678118654755},
          {5, 0, 6}}},
        {"empty column, entries above the diagonal",
         4,
         {{2, 0, 1.5}, {0, 2, 7}, {3, 2, 2.5}, {3, 3, 4}},
         {{2, 0, 1.5 * r2}, {8, 0, 2.5 * r2}, {9, 0, 4}}},
        {"stored zeros stay stored", 2, {{0, 0, 0.0}, {1, 0, -0.0}}, {{0, 0, 0.0}, {1, 0, -0.0}}},
        {"column wholly above the diagonal", 3, {{0, 2, 5}, {1, 2, 6}}, {}},
        {"nothing stored", 3, {}, {}},
        {"order 0", 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Array x = standin::make_sparse(c.n, c.n, c.in);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_TRUE(standin::is_sparse(y.get()));
        EXPECT_EQ(standin::rows(y.get()), c.n * (c.n + 1) / 2);
        EXPECT_EQ(standin::cols(y.get()), 1u);
        EXPECT_EQ(standin::sparse_fault(y.get()), "");
        EXPECT_EQ(standin::triplets(y.get()), c.out);
        // Only an upper bound here: no more room than the input has entries, with one entry
        // allowed when there are none. The exact room is pinned in
        // SparseResultHasRoomForExactlyWhatItReceives.
        EXPECT_LE(standin::capacity(y.get()), std::max<std::size_t>(c.in.size(), 1));
    }
}

// Columns with many entries above the diagonal, far more than one
// fixed-width search covers, in an order whose record of each column's
// first kept entry the host holds.
TEST(Packtri, SparseColumnsWithManyEntriesAboveTheDiagonal)
{
    const std::size_t n = 700;
    // Maps a column to its number of entries above the diagonal: counts on both sides of 256, and
    // a last column that is stored in full. The other columns have none.
    std::map<std::size_t, std::size_t> above = {{300, 254}, {400, 255}, {500, 256}, {600, 300}, {699, 699}};
    std::vector<Triplet> in, want;
    for (std::size_t j = 0; j < n; ++j) {
        // Column 300 starts at row 300 - 254 = 46. count is asked first because above[j] alone
        // would insert a zero for a missing column.
        const std::size_t first = above.count(j) != 0 ? j - above[j] : j;
        // Rows run to one below the diagonal; min stops the last column at its diagonal, since row
        // 700 does not exist.
        for (std::size_t i = first; i < std::min(n, j + 2); ++i) {
            const double v = 1.0 + static_cast<double>(i + 3 * j);
            in.push_back({i, j, v});
            // Column j begins after n + (n-1) + ... + (n-j+1) = j*n - j(j-1)/2 elements, 165150
            // for j = 300. For j = 0 the unsigned j - 1 wraps, but the factor 0 cancels it.
            // Columns and rows ascend, so want is already in storage order.
            if (i >= j)
                want.push_back({j * n - j * (j - 1) / 2 + (i - j), 0, oracle::packed(i, j, v)});
        }
    }
    Array x = standin::make_sparse(n, n, in);
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::sparse_fault(y.get()), "");
    EXPECT_EQ(standin::triplets(y.get()), want);
    // 700 diagonal entries and 699 below them make 1399, though the input stores 3163; the entries
    // above the diagonal must not be counted into the room.
    EXPECT_EQ(standin::capacity(y.get()), want.size());
}

// An m×1 input is accepted although it is not square, and nothing in it is scaled: 3.5 at row 1
// stays 3.5, where packing a square matrix would multiply it by sqrt(2).
TEST(Packtri, OneColumnPassesThroughUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t m : {0u, 1u, 4u, 5u}) {
        std::vector<double> a{-0.0, 3.5, nan, 1e308, 7};
        // Keeps the first m values, so m = 0 tests a 0x1 column and m = 1 the 1x1 input, which is
        // a square matrix as well.
        a.resize(m);
        Array x = standin::make_dense(m, 1, a);
        Array y = call1(packtri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_FALSE(standin::is_sparse(y.get()));
        EXPECT_EQ(standin::rows(y.get()), m);
        EXPECT_EQ(standin::cols(y.get()), 1u);
        EXPECT_EQ(bits(standin::values(y.get())), bits(a));
    }
    Array x = standin::make_sparse(5, 1, {{0, 0, 1}, {2, 0, -2}, {4, 0, 3}});
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_TRUE(standin::is_sparse(y.get()));
    EXPECT_EQ(standin::rows(y.get()), 5u);
    EXPECT_EQ(standin::triplets(y.get()), (std::vector<Triplet>{{0, 0, 1}, {2, 0, -2}, {4, 0, 3}}));
    EXPECT_EQ(standin::capacity(y.get()), 3u);
}

TEST(Packtri, EmptySquareGivesAnEmptyColumnOfItsKind)
{
    Array dense = standin::make_dense(0, 0);
    Array y = call1(packtri(), dense.get());
    ASSERT_TRUE(y);
    EXPECT_FALSE(standin::is_sparse(y.get()));
    EXPECT_EQ(standin::rows(y.get()), 0u);
    EXPECT_EQ(standin::cols(y.get()), 1u);

    Array sparse = standin::make_sparse(0, 0, {});
    y = call1(packtri(), sparse.get());
    ASSERT_TRUE(y);
    EXPECT_TRUE(standin::is_sparse(y.get()));
    EXPECT_EQ(standin::rows(y.get()), 0u);
    // A sparse matrix has one more column start than columns, so an empty single column still
    // needs two, both 0.
    EXPECT_EQ(standin::column_starts(y.get()), (std::vector<std::size_t>{0, 0}));
}

TEST(Packtri, NoRequestedOutputStillFillsSlotZero)
{
    Array x = standin::make_dense(2, 2, {1, 2, 2, 3});
    // Calls the module directly because call1 requests one output, and the point here is a request
    // for none.
    standin::CallResult r = packtri().call(0, {x.get()});
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.outputs.size(), 1u);
    EXPECT_EQ(bits(standin::values(r.outputs[0].get())), bits({1, 2 * r2, 3}));
    EXPECT_EQ(r.freed_by_host, 0u);
}

TEST(Packtri, ScalesOnlyOffDiagonalAndOverflowsToInfinity)
{
    const double big = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Column-major, so the lower triangle is big, -big, nan, then inf, tiny, then -0.0.
    Array x = standin::make_dense(3, 3, {big, -big, nan, 0, inf, tiny, 0, 0, -0.0});
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    const std::vector<double> v = standin::values(y.get());
    // big and inf lie on the diagonal and stay as they are; scaled, big would have become
    // infinite, as -big does. tiny * r2 rounds back to tiny, the nearest multiple of the smallest
    // denormal.
    EXPECT_EQ(bits(v), bits({big, -inf, nan * r2, inf, tiny * r2, -0.0}));
}

TEST(Packtri, TrailingSingletonDimensionsStillMakeAMatrix)
{
    Array x = standin::make_nd({3, 3, 1, 1});
    // Confirms that the host itself has dropped the trailing ones, so the module is handed an
    // ordinary 3x3 matrix.
    ASSERT_EQ(standin::dimensions(x.get()), 2u);
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::rows(y.get()), 6u);
}

TEST(Packtri, SparseResultHasRoomForExactlyWhatItReceives)
{
    // A diagonal of order 20000; triu(magic(6)), whose entries above the
    // diagonal take no room; a full symmetric pattern; nothing at all; and
    // a column passed through.
    const std::size_t n = 20000;
    std::vector<std::size_t> jc(n + 1), ir(n);
    std::vector<double> pr(n);
    for (std::size_t j = 0; j < n; ++j) {
        jc[j + 1] = j + 1;
        ir[j] = j;
        pr[j] = static_cast<double>(j);
    }
    std::vector<Triplet> upper, full;
    for (std::size_t j = 0; j < 6; ++j)
        for (std::size_t i = 0; i < 6; ++i) {
            // The upper pattern stores 21 entries, of which only the 6 on the diagonal are kept;
            // the full one stores 36 and keeps 21.
            if (i <= j)
                upper.push_back({i, j, 1.0 + static_cast<double>(i + 6 * j)});
            full.push_back({i, j, 1.0});
        }
    struct Case {
        const char* what;
        Array x;
        std::size_t held;  // entries on and below the diagonal
    };
    // The last two inputs are given more capacity, 7 and 9, than they have entries, so room copied
    // from the input's capacity would fail the check.
    Case cases[] = {
        {"diagonal", standin::make_sparse(n, n, jc, ir, pr), n},
        {"upper triangle of 6x6", standin::make_sparse(6, 6, upper), 6},
        {"full 6x6", standin::make_sparse(6, 6, full), 21},
        {"empty 5x5", standin::make_sparse(5, 5, {}, 7), 0},
        {"column of 9 with 3", standin::make_sparse(9, 1, {{1, 0, 1.0}, {4, 0, 2.0}, {8, 0, 3.0}}, 9), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Array y = call1(packtri(), c.x.get());
        ASSERT_TRUE(y);
        EXPECT_EQ(standin::sparse_fault(y.get()), "");
        EXPECT_EQ(standin::column_starts(y.get())[1], c.held);
        // Equality, not a bound: spare room fails as well as too little. A result with no entries
        // still has room for one.
        EXPECT_EQ(standin::capacity(y.get()), std::max<std::size_t>(c.held, 1));
    }
}

TEST(Packtri, PositionsBeyondThirtyTwoBitsAreExact)
{
    // Order 50000: the last positions lie above 2^30 and their 32-bit
    // products would have wrapped.
    Array x = standin::make_sparse(50000, 50000,
                                   {{49999, 0, 1}, {49998, 49998, 2}, {49999, 49998, 3}, {49999, 49999, 4}});
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::rows(y.get()), 1250025000u);
    // Column 49998 begins at 50000*49998 - 49998*49997/2 = 2499900000 - 1249875003 = 1250024997.
    // Its first product already exceeds 2147483647, the largest signed 32-bit value, although the
    // position itself does not.
    EXPECT_EQ(standin::triplets(y.get()),
              (std::vector<Triplet>{
                  {49999, 0, r2}, {1250024997, 0, 2}, {1250024998, 0, 3 * r2}, {1250024999, 0, 4}}));
}

}  // namespace
