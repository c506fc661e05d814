// unpacktri as the host calls it: messages, the order of a length, dense and
// sparse unpacking, rows and columns.
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "module_support.hpp"
#include "oracle.hpp"
#include "unpacktri/unpacktri_messages.hpp"

using namespace testing_support;
using standin::Array;

#if !defined(_WIN32)
// The stand-in host's call by name, for its own sum as the reference. The
// Windows build of the tests reaches the host's libraries only through the
// modules, so the comparison runs in the other builds.
extern "C" int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                                       const char* name);
#endif

namespace {

// Off-diagonal expectations below are written as one product x * f, rounded once, so that they can
// be compared by their bits.
const double f = oracle::unpack_scale;

// A valid packed vector of order 3, so that in the cases using it only the argument counts are
// wrong. It is a function, so the table holds no host arrays.
Array column6() { return standin::make_dense(6, 1); }

// The numbers are outputs, then inputs. Cases with two faults fix the order of the checks: two
// inputs with two outputs reports the inputs, and an int32 2x3 reports its class rather than its
// shape.
const BadCall bad_calls[] = {
    {"no input", unpacktri, 1, 0, column6, unpacktri_messages::input_count},
    {"two inputs, two outputs", unpacktri, 2, 2, column6, unpacktri_messages::input_count},
    {"two outputs", unpacktri, 2, 1, column6, unpacktri_messages::output_count},
    {"3x3", unpacktri, 1, 1, [] { return standin::make_dense(3, 3); }, unpacktri_messages::not_vector},
    {"0x0", unpacktri, 1, 1, [] { return standin::make_dense(0, 0); }, unpacktri_messages::not_vector},
    {"sparse 2x3", unpacktri, 1, 1, [] { return standin::make_sparse(2, 3, {}); },
     unpacktri_messages::not_vector},
    // The pages of an N-d array must be vectors each.
    {"2x3x2", unpacktri, 1, 1,
     [] {
         return standin::make_nd({2, 3, 2});
     },
     unpacktri_messages::not_vector},
    {"0x0x3", unpacktri, 1, 1,
     [] {
         // Each page is 0x0 and is refused like the 0x0 matrix above, although 0x1 and 1x0 are
         // accepted as empty vectors.
         return standin::make_nd({0, 0, 3});
     },
     unpacktri_messages::not_vector},
    {"single 3x3", unpacktri, 1, 1,
     [] {
         // Single is an accepted class, so the shape alone is at fault here.
         return standin::make_single({3, 3});
     },
     unpacktri_messages::not_vector},
    {"int32", unpacktri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Int32, 1, 6); },
     unpacktri_messages::input_class},
    {"int32 2x3", unpacktri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Int32, 2, 3); },
     unpacktri_messages::input_class},
    {"logical", unpacktri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Logical, 3, 1); },
     unpacktri_messages::input_class},
    {"char", unpacktri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Char, 1, 3); },
     unpacktri_messages::input_class},
};

TEST(Unpacktri, RejectsBadCallsBeforeCreatingAnything)
{
    for (const BadCall& c : bad_calls)
        expect_rejected(c);
}

TEST(Unpacktri, DenseWorkedExampleAsRowAndColumn)
{
    // Positions 0 to 5 fill the lower triangle by columns: (0,0), (1,0), (2,0), (1,1), (2,1),
    // (2,2). The diagonal takes 1, 4 and 6 unscaled. The matrix is symmetric, so the list reads
    // the same by rows or by columns.
    const std::vector<double> expected{1, 2 * f, 3 * f, 2 * f, 4, 5 * f, 3 * f, 5 * f, 6};
    // The literals pin f itself. Without them a wrong factor shared by the oracle and the module
    // would agree with itself and pass.
    EXPECT_EQ(bits(2 * f), bits(1.414213562373095));
    EXPECT_EQ(bits(3 * f), bits(2.1213203435596424));
    EXPECT_EQ(bits(5 * f), bits(3.5355339059327373));
    for (auto [m, n] : {std::pair<std::size_t, std::size_t>{6, 1}, {1, 6}}) {
        Array x = standin::make_dense(m, n, {1, 2, 3, 4, 5, 6});
        Array y = call1(unpacktri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_FALSE(standin::is_sparse(y.get()));
        EXPECT_EQ(standin::rows(y.get()), 3u);
        EXPECT_EQ(standin::cols(y.get()), 3u);
        EXPECT_EQ(bits(standin::values(y.get())), bits(expected));
    }
}

// The order is the largest n with n(n+1)/2 no greater than the length: 14 gives 4, since 10 fits
// and 15 does not.
TEST(Unpacktri, OrderIsTheLargestThatFitsTheLength)
{
    // Elements past the packed length of the order are ignored.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1},  {2, 1},  {3, 2},
                                                         {7, 3}, {10, 4}, {14, 4}, {15, 5}};
    for (auto [length, order] : cases) {
        for (bool row : {false, true}) {
            std::vector<double> a(length);
            for (std::size_t k = 0; k < length; ++k)
                a[k] = static_cast<double>(k + 1);
            Array x = row ? standin::make_dense(1, length, a) : standin::make_dense(length, 1, a);
            Array y = call1(unpacktri(), x.get());
            ASSERT_TRUE(y);
            ASSERT_EQ(standin::rows(y.get()), order) << "length " << length;
            ASSERT_EQ(standin::cols(y.get()), order);
            // Order 0 has no last element, and back() on an empty vector is undefined.
            if (order > 0) {
                const std::vector<double> v = standin::values(y.get());
                // The last diagonal element sits at position n(n+1)/2 - 1 and is not scaled, so it
                // equals the packed length of the order. For length 14 that is 10; reading from
                // the end of the input would give 14.
                EXPECT_EQ(v.back(), static_cast<double>(order * (order + 1) / 2));
            }
        }
    }
}

// Positions 0, 1, 3 and 5 are (0,0), (1,0), (1,1) and (2,2). Only the off-diagonal one is
// mirrored, so four stored elements become five, listed column by column; the absent positions 2
// and 4 add nothing.
TEST(Unpacktri, SparseWorkedExample)
{
    Array x = standin::make_sparse(6, 1, {{0, 0, 10}, {1, 0, 20}, {3, 0, 30}, {5, 0, 40}});
    // The call is made directly, not through call1, because the full result is needed for its
    // count of arrays left to the host to free.
    standin::CallResult r = unpacktri().call(1, {x.get()});
    ASSERT_TRUE(r.ok()) << r.error;
    // This pointer is borrowed: r owns the output and has to outlive it.
    const mxArray* y = r.outputs[0].get();
    EXPECT_TRUE(standin::is_sparse(y));
    EXPECT_EQ(standin::rows(y), 3u);
    EXPECT_EQ(standin::cols(y), 3u);
    EXPECT_EQ(standin::sparse_fault(y), "");
    EXPECT_EQ(standin::triplets(y),
              (std::vector<Triplet>{{0, 0, 10}, {1, 0, 20 * f}, {0, 1, 20 * f}, {1, 1, 30}, {2, 2, 40}}));
    // The module destroys what it made for itself.
    EXPECT_EQ(r.freed_by_host, 0u);
}

TEST(Unpacktri, SparseRowAndColumnGiveTheSameMatrix)
{
    // Length 10 gives order 4, whose columns start at positions 0, 4, 7 and 9, so positions 1, 4,
    // 7 and 8 are (1,0), (1,1), (2,2) and (3,2).
    Array column = standin::make_sparse(10, 1, {{1, 0, 2}, {4, 0, 5}, {7, 0, 8}, {8, 0, 10}});
    // A sparse column keeps its entries in one column and the position in the row index; a row has
    // at most one entry in each column and the position in the column index. The two inputs thus
    // hold the same vector in different storage.
    Array row = standin::make_sparse(1, 10, {{0, 1, 2}, {0, 4, 5}, {0, 7, 8}, {0, 8, 10}});
    Array a = call1(unpacktri(), column.get());
    Array b = call1(unpacktri(), row.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(standin::rows(b.get()), 4u);
    EXPECT_EQ(standin::triplets(a.get()), standin::triplets(b.get()));
    EXPECT_EQ(standin::triplets(a.get()),
              (std::vector<Triplet>{
                  {1, 0, 2 * f}, {0, 1, 2 * f}, {1, 1, 5}, {2, 2, 8}, {3, 2, 10 * f}, {2, 3, 10 * f}}));
}

TEST(Unpacktri, SparseEntriesBeyondTheTriangleAreIgnored)
{
    // Length 8 gives order 3: positions 6 and 7 lie outside the triangle.
    for (bool row : {false, true}) {
        // Position 5 is the last one inside the triangle, element (2,2), and guards against
        // cutting off one too many.
        const std::vector<Triplet> in = row ? std::vector<Triplet>{{0, 5, 1}, {0, 6, 2}, {0, 7, 3}}
                                            : std::vector<Triplet>{{5, 0, 1}, {6, 0, 2}, {7, 0, 3}};
        Array x = row ? standin::make_sparse(1, 8, in) : standin::make_sparse(8, 1, in);
        Array y = call1(unpacktri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_EQ(standin::rows(y.get()), 3u);
        EXPECT_EQ(standin::triplets(y.get()), (std::vector<Triplet>{{2, 2, 1}}));
    }
}

// An empty vector of either direction becomes a 0x0 matrix that stays dense or sparse like its
// input.
TEST(Unpacktri, EmptyAndSingleElementInputs)
{
    for (auto [m, n] : {std::pair<std::size_t, std::size_t>{0, 1}, {1, 0}}) {
        Array dense = standin::make_dense(m, n);
        Array y = call1(unpacktri(), dense.get());
        ASSERT_TRUE(y);
        EXPECT_FALSE(standin::is_sparse(y.get()));
        EXPECT_EQ(standin::rows(y.get()), 0u);
        EXPECT_EQ(standin::cols(y.get()), 0u);

        Array sparse = standin::make_sparse(m, n, {});
        y = call1(unpacktri(), sparse.get());
        ASSERT_TRUE(y);
        EXPECT_TRUE(standin::is_sparse(y.get()));
        EXPECT_EQ(standin::rows(y.get()), 0u);
        EXPECT_EQ(standin::cols(y.get()), 0u);
    }
    // A 1x1 input is a row and a column at once, and its element lies on the diagonal, so it comes
    // back unscaled.
    Array dense = standin::make_dense(1, 1, {-3.25});
    Array y = call1(unpacktri(), dense.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(bits(standin::values(y.get())), bits(std::vector<double>{-3.25}));

    Array sparse = standin::make_sparse(1, 1, {{0, 0, -3.25}});
    y = call1(unpacktri(), sparse.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::triplets(y.get()), (std::vector<Triplet>{{0, 0, -3.25}}));

    // With nothing stored the length still sets the order: 6 gives 3 columns, hence four column
    // starts, all zero.
    Array none = standin::make_sparse(6, 1, {});
    y = call1(unpacktri(), none.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::rows(y.get()), 3u);
    EXPECT_EQ(standin::column_starts(y.get()), (std::vector<std::size_t>{0, 0, 0, 0}));
}

TEST(Unpacktri, NoRequestedOutputStillFillsSlotZero)
{
    for (bool sparse : {false, true}) {
        Array x = sparse ? standin::make_sparse(3, 1, {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}})
                         : standin::make_dense(3, 1, {1, 2, 3});
        // In MATLAB a call that asks for no output may still return one, which becomes ans, so one
        // output is expected here; length 3 gives order 2.
        standin::CallResult r = unpacktri().call(0, {x.get()});
        ASSERT_TRUE(r.ok()) << r.error;
        ASSERT_EQ(r.outputs.size(), 1u);
        EXPECT_EQ(standin::rows(r.outputs[0].get()), 2u);
    }
}

TEST(Unpacktri, SparseDiagonalIsExactlyTheStoredElementAndZerosAreNotStored)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    // Scaling by mistake would show: 3 * tiny times f rounds to 2 * tiny, and the largest value
    // would shrink. The two zeros, of either sign, must vanish from the result.
    const std::vector<double> diagonal{tiny, 3 * tiny, -0.0, inf, -std::numeric_limits<double>::max(), 0.0};
    std::vector<Triplet> in;
    std::size_t n = diagonal.size();
    // Column j holds n - j elements, so the step uses j before it is incremented. For n = 6 the
    // diagonal lies at positions 0, 6, 11, 15, 18 and 20.
    for (std::size_t j = 0, s = 0; j < n; s += n - j, ++j)
        in.push_back({s, 0, diagonal[j]});
    // Inserting at index 1 keeps the positions ascending, between 0 and 6. The product stays -0.0,
    // so neither the element nor its mirror may be stored.
    in.insert(in.begin() + 1, {1, 0, -0.0});  // element (1, 0)
    Array x = standin::make_sparse(n * (n + 1) / 2, 1, in);
    Array y = call1(unpacktri(), x.get());
    ASSERT_TRUE(y);
    std::vector<Triplet> expected;
    // The comparison is false for -0.0 as well as for 0.0, which leaves four of the six diagonal
    // elements.
    for (std::size_t j = 0; j < n; ++j)
        if (diagonal[j] != 0)
            expected.push_back({j, j, diagonal[j]});
    EXPECT_EQ(standin::triplets(y.get()), expected);
    // The room must match what is kept, 4, not the seven entries of the input.
    EXPECT_EQ(standin::capacity(y.get()), expected.size());
}

TEST(Unpacktri, SparseVectorOfAnOrderBeyondThirtyTwoBits)
{
    // Length 1,250,025,000 = 50000·50001/2.
    Array x = standin::make_sparse(1250025000, 1, {{49999, 0, 1}, {1250024998, 0, 3}, {1250024999, 0, 4}});
    Array y = call1(unpacktri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::rows(y.get()), 50000u);
    EXPECT_EQ(standin::cols(y.get()), 50000u);
    EXPECT_EQ(standin::sparse_fault(y.get()), "");
    EXPECT_EQ(
        standin::triplets(y.get()),
        (std::vector<Triplet>{
            {49999, 0, f}, {49999, 49998, 3 * f}, {0, 49999, f}, {49998, 49999, 3 * f}, {49999, 49999, 4}}));
}

TEST(Unpacktri, OrderOfLengthsAroundThirtyTwoBitBoundaries)
{
    // Sparse vectors with nothing stored: the order is all there is to see.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {268435455, 23169},  {268435456, 23169},  {268446665, 23170},  // 23170·23171/2
        {1073720970, 46340}, {1073720971, 46340}, {2147483648, 65535}, {4294967296, 92681},
    };
    // 46340·46341/2 is exactly 1073720970, and one element more does not raise the order. Length
    // 2147483648 stays at 65535, because order 65536 would need 2147516416.
    for (auto [length, order] : cases) {
        Array x = standin::make_sparse(length, 1, {});
        Array y = call1(unpacktri(), x.get());
        ASSERT_TRUE(y);
        EXPECT_EQ(standin::rows(y.get()), order) << "length " << length;
    }
}

#if !defined(_WIN32)
// The host's own sparse sum L + S' of the lower triangle L of the symmetric
// matrix and the transpose of its strictly lower part S, in the host's mode
// that drops zero entries as a real host does.
std::vector<Triplet> host_sum(std::size_t n, const std::vector<Triplet>& lower)
{
    // The diagonal is left out of the transposed part, or the sum would count it twice.
    std::vector<Triplet> strictly;
    for (const Triplet& e : lower)
        if (e.row != e.col)
            strictly.push_back(e);
    Array l = standin::make_sparse(n, n, lower);
    Array s = standin::make_sparse(n, n, strictly);
    mxArray* in[2] = {s.get(), nullptr};
    mxArray* out[1] = {nullptr};
    EXPECT_EQ(mexCallMATLABWithObject(1, out, 1, in, "ctranspose"), 0);
    // The transpose is owned before the second call overwrites out[0].
    Array t(out[0]);
    in[0] = l.get();
    in[1] = t.get();
    standin::set_sparse_sum(standin::SparseSum::DropsZeros);
    EXPECT_EQ(mexCallMATLABWithObject(1, out, 2, in, "+"), 0);
    standin::set_sparse_sum(standin::SparseSum::KeepsZeros);
    Array sum(out[0]);
    return standin::triplets(sum.get());
}

// Random packed vectors, rows and columns, with stored zeros, -0, NaN, Inf,
// subnormals and entries past the triangle: the module's matrix is the
// host's sum, entry for entry and bit for bit, with exactly its room.
TEST(Unpacktri, SparseIsTheHostsSumBitForBit)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {1.5,
                             -2.25,
                             0.0,
                             -0.0,
                             std::numeric_limits<double>::quiet_NaN(),
                             inf,
                             -inf,
                             tiny,
                             -3 * tiny,
                             std::numeric_limits<double>::min(),
                             1e-310,
                             std::numeric_limits<double>::max()};
    std::mt19937_64 rng(18);
    // The last rounds' orders give results too large to fill directly.
    for (int round = 0; round < 303; ++round) {
        // Three hundred rounds use orders 1 to 13 and the last three use 800 to 1099.
        const std::size_t n = static_cast<std::size_t>(round < 300 ? 1 + rng() % 13 : 800 + rng() % 300);
        // Up to n extra elements never raise the order, since the next one needs n + 1: for n = 3
        // the lengths run from 6 to 9, and order 4 starts at 10.
        const std::size_t length = n * (n + 1) / 2 + static_cast<std::size_t>(rng() % (n + 1));
        const bool row = rng() % 2 == 0;
        std::vector<Triplet> in, lower;
        for (std::size_t p = 0; p < length; ++p) {
            // About a third of the positions are left unstored. Positions are visited in ascending
            // order, so the entries are sorted for a row and for a column alike.
            if (rng() % 3 == 0)
                continue;
            const double v = values[rng() % std::size(values)];
            in.push_back(row ? Triplet{0, p, v} : Triplet{p, 0, v});
        }
        // The lower triangle column by column: element (i, j) at its position.
        for (std::size_t j = 0, p = 0, e = 0; j < n; ++j)
            for (std::size_t i = j; i < n; ++i, ++p)
                if (e < in.size() && (row ? in[e].col : in[e].row) == p) {
                    // Both lists ascend, so e only moves forward on a match, and entries past the
                    // triangle are never reached. Zeros stay in here; it is the host's sum that
                    // drops them.
                    lower.push_back({i, j, i == j ? in[e].value : in[e].value * f});
                    ++e;
                }
        Array x = row ? standin::make_sparse(1, length, in) : standin::make_sparse(length, 1, in);
        Array y = call1(unpacktri(), x.get());
        ASSERT_TRUE(y);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(standin::sparse_fault(y.get()), "");
        const std::vector<Triplet> want = host_sum(n, lower);
        EXPECT_EQ(standin::triplets(y.get()), want);
        // The result can be empty, as for n = 1 with its only element unstored, and then room for
        // one element is still expected.
        EXPECT_EQ(standin::capacity(y.get()), std::max<std::size_t>(want.size(), 1));
    }
}

#endif

// The module makes no call back into the host: a user's own "+" or
// "ctranspose" has no effect on it, and the host is left as it was.
TEST(Unpacktri, SparseIgnoresTheHostsFunctions)
{
    int calls = 0;
    // Each call is counted and answered with a 1x1 array, so use of the host's function would show
    // in the count even if the result came out right. release() gives the array up to the caller.
    const standin::HostFunction junk = [&calls](int, mxArray*[]) {
        ++calls;
        return standin::make_dense(1, 1, {42.0}).release();
    };
    Array y = standin::make_sparse(6, 1, {{0, 0, 10.0}, {1, 0, 20.0}, {3, 0, 30.0}, {5, 0, 40.0}});
    // The reference is taken before a function is shadowed.
    const std::vector<Triplet> want = standin::triplets(call1(unpacktri(), y.get()).get());
    for (const char* name : {"+", "plus", "ctranspose", "'"}) {
        SCOPED_TRACE(name);
        const std::size_t before = standin::live_arrays();
        standin::shadow_function(name, junk);
        standin::CallResult r = unpacktri().call(1, {y.get()});
        // The shadow is removed before the ASSERT, which could leave the test early and keep a
        // function installed that refers to the local counter.
        standin::shadow_function(name, {});
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(standin::triplets(r.outputs[0].get()), want);
        EXPECT_EQ(r.freed_by_host, 0u);
        // The output is itself a live array, so it has to go before the count is compared.
        r.outputs.clear();
        EXPECT_EQ(standin::live_arrays(), before);
    }
    EXPECT_EQ(calls, 0);
}

}  // namespace
