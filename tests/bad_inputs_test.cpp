// What each function does with the inputs a user can get wrong, where the
// functions' own tests do not already show it: more argument-count cases,
// the remaining classes, one-sided empties, shapes only a huge array has,
// non-finite values and stored zeros.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "module_support.hpp"
#include "oracle.hpp"
#include "packtri/packtri_messages.hpp"
#include "unpacktri/unpacktri_messages.hpp"

using namespace testing_support;
using standin::Array;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
const double tiny = std::numeric_limits<double>::denorm_min();

const std::size_t two63 = std::size_t{1} << 63;

const BadCall bad_calls[] = {
    {"packtri, two inputs and one output", packtri, 1, 2, [] { return standin::make_dense(2, 2); },
     packtri_messages::input_count},
    {"unpacktri, two inputs and one output", unpacktri, 1, 2, [] { return standin::make_dense(3, 1); },
     unpacktri_messages::input_count},
    {"packtri, three inputs and no output", packtri, 0, 3, [] { return standin::make_dense(1, 1); },
     packtri_messages::input_count},
    {"unpacktri, one input and three outputs", unpacktri, 3, 1, [] { return standin::make_dense(3, 1); },
     unpacktri_messages::output_count},

    {"unpacktri, int8", unpacktri, 1, 1, [] { return standin::make_numeric(standin::ClassId::Int8, 6, 1); },
     unpacktri_messages::input_class},
    {"unpacktri, sparse logical", unpacktri, 1, 1,
     [] {
         return standin::make_sparse_logical(3, 1, {0, 2}, {0, 2});
     },
     unpacktri_messages::input_class},
    {"packtri, char square", packtri, 1, 1,
     [] { return standin::make_numeric(standin::ClassId::Char, 2, 2); }, packtri_messages::input_class},

    {"packtri, 0x5", packtri, 1, 1, [] { return standin::make_dense(0, 5); }, packtri_messages::not_square},
    {"packtri, sparse 5x0", packtri, 1, 1, [] { return standin::make_sparse(5, 0, {}); },
     packtri_messages::not_square},
    {"unpacktri, 0x5", unpacktri, 1, 1, [] { return standin::make_dense(0, 5); },
     unpacktri_messages::not_vector},
    {"unpacktri, sparse 5x0", unpacktri, 1, 1, [] { return standin::make_sparse(5, 0, {}); },
     unpacktri_messages::not_vector},

    {"packtri, 2^40 x 2^20", packtri, 1, 1,
     [] { return standin::make_unreadable(std::size_t{1} << 40, std::size_t{1} << 20); },
     packtri_messages::not_square},
    {"packtri, 1 x 2^63", packtri, 1, 1, [] { return standin::make_unreadable(1, two63); },
     packtri_messages::not_square},
    {"unpacktri, 2^32 x 2^31", unpacktri, 1, 1,
     [] { return standin::make_unreadable(std::size_t{1} << 32, std::size_t{1} << 31); },
     unpacktri_messages::not_vector},
    {"unpacktri, column of 2^63", unpacktri, 1, 1, [] { return standin::make_unreadable(two63, 1); },
     unpacktri_messages::too_long},
    {"unpacktri, row of 2^63", unpacktri, 1, 1, [] { return standin::make_unreadable(1, two63); },
     unpacktri_messages::too_long},
    {"unpacktri, sparse column of 2^64 - 1", unpacktri, 1, 1,
     [] {
         return standin::make_sparse(std::numeric_limits<std::size_t>::max(), 1, {{two63, 0, 1.0}});
     },
     unpacktri_messages::too_long},
    {"unpacktri, sparse column of 2^63", unpacktri, 1, 1, [] { return standin::make_sparse(two63, 1, {}); },
     unpacktri_messages::too_long},
};

TEST(BadInputs, EachIsTurnedDownWithItsMessageBeforeAnythingIsMade)
{
    for (const BadCall& c : bad_calls)
        expect_rejected(c);
}

TEST(BadInputs, ResultsNoMemoryCanHoldEndWithTheHostsOutOfMemory)
{
    // A column of 2^62 passes through packtri, and a vector of 2^62 has order
    // 3,037,000,499: neither result's bytes fit in 64 bits, so the host
    // refuses them without trying.
    const struct {
        const char* what;
        const standin::Module& (*module)();
    } cases[] = {{"packtri", packtri}, {"unpacktri", unpacktri}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = standin::live_arrays();
        Array a = standin::make_unreadable(std::size_t{1} << 62, 1);
        standin::CallResult r = c.module().call(1, {a.get()});
        expect_out_of_memory(r, c.what);
        EXPECT_TRUE(r.outputs.empty());
        EXPECT_EQ(r.freed_by_host, 0u);
        a.reset();
        EXPECT_EQ(standin::live_arrays(), before);
    }
}

TEST(BadInputs, ASparseColumnOfAnyLengthPassesThroughPacktri)
{
    const std::size_t m = std::numeric_limits<std::size_t>::max();
    const std::vector<Triplet> in{{0, 0, 1.0}, {two63, 0, -2.0}, {m - 1, 0, 3.0}};
    Array x = standin::make_sparse(m, 1, in);
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_TRUE(standin::is_sparse(y.get()));
    EXPECT_EQ(standin::rows(y.get()), m);
    EXPECT_EQ(standin::cols(y.get()), 1u);
    EXPECT_EQ(standin::triplets(y.get()), in);
}

TEST(BadInputs, NoHostCanPassAnOrderAboveTheLimit)
{
    // A 2-D array of order 2^32, the first one packtri turns down as too
    // large, has 2^64 elements, which cannot be counted in a size, so no such
    // array exists; a sparse one would need 2^32 + 1 column starts (32 GiB).
    // Only a stack of no pages has it (below).
    const std::size_t n = std::size_t{1} << 32;
    EXPECT_THROW(standin::make_unreadable(n, n), std::invalid_argument);
}

// Order 2^32 - 1 is the largest packtri takes: its (2^32 - 1)^2 elements fit
// in a size, so the host can pass one, and its packed length in 64 bits.
// Dense, the host cannot make its result; as a stack of no pages it can,
// with no elements. One more is too large.
TEST(BadInputs, TheLargestOrderPassesTheLimitOneMoreIsTooLarge)
{
    const std::size_t largest = 4294967295u;
    const std::size_t before = standin::live_arrays();
    {
        Array x = standin::make_unreadable(largest, largest);
        expect_out_of_memory(packtri().call(1, {x.get()}), "packtri");

        Array pages = standin::make_unreadable({largest, largest, 0}, standin::ClassId::Double);
        standin::CallResult r = packtri().call(1, {pages.get()});
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(standin::dimension_sizes(r.outputs[0].get()),
                  (std::vector<std::size_t>{9223372034707292160u, 1, 0}));

        Array past = standin::make_unreadable({largest + 1, largest + 1, 0}, standin::ClassId::Double);
        expect_error(packtri().call(1, {past.get()}), packtri_messages::too_large);
    }
    EXPECT_EQ(standin::live_arrays(), before);
}

TEST(BadInputs, NonFiniteValuesAreCarriedNotChecked)
{
    // packtri, sparse: NaN, infinities and subnormals on and off the
    // diagonal; an off-diagonal element too large to scale overflows.
    const double big = std::numeric_limits<double>::max();
    Array x = standin::make_sparse(
        3, 3, {{0, 0, nan}, {1, 0, -inf}, {2, 0, tiny}, {1, 1, inf}, {2, 1, big}, {2, 2, -tiny}});
    Array y = call1(packtri(), x.get());
    ASSERT_TRUE(y);
    const std::vector<Triplet> packed = standin::triplets(y.get());
    ASSERT_EQ(packed.size(), 6u);
    EXPECT_TRUE(std::isnan(packed[0].value));
    EXPECT_EQ(std::vector<Triplet>(packed.begin() + 1, packed.end()),
              (std::vector<Triplet>{
                  {1, 0, -inf}, {2, 0, tiny * oracle::pack_scale}, {3, 0, inf}, {4, 0, inf}, {5, 0, -tiny}}));

    // unpacktri, dense: the same values through the other direction.
    Array v = standin::make_dense(1, 6, {nan, -inf, tiny, inf, -0.0, -tiny});
    Array m = call1(unpacktri(), v.get());
    ASSERT_TRUE(m);
    const std::vector<double> a = standin::values(m.get());
    ASSERT_EQ(a.size(), 9u);
    EXPECT_TRUE(std::isnan(a[0]));
    EXPECT_EQ(
        bits(std::vector<double>(a.begin() + 1, a.end())),
        bits({-inf, tiny * oracle::unpack_scale, -inf, inf, -0.0, tiny * oracle::unpack_scale, -0.0, -tiny}));

    // unpacktri, sparse: NaN off the diagonal lands on both sides of it.
    Array s = standin::make_sparse(3, 1, {{1, 0, nan}, {2, 0, -inf}});
    Array t = call1(unpacktri(), s.get());
    ASSERT_TRUE(t);
    const std::vector<Triplet> e = standin::triplets(t.get());
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].row, 1u);
    EXPECT_EQ(e[0].col, 0u);
    EXPECT_TRUE(std::isnan(e[0].value));
    EXPECT_EQ(e[1].row, 0u);
    EXPECT_EQ(e[1].col, 1u);
    EXPECT_TRUE(std::isnan(e[1].value));
    EXPECT_EQ(e[2], (Triplet{1, 1, -inf}));
}

TEST(BadInputs, StoredZerosOfASparseVectorAreNotStoredInTheMatrix)
{
    // Positions 0, 1, 4 and 5 of order 3: (0, 0), (1, 0), (2, 1) and (2, 2).
    Array x = standin::make_sparse(6, 1, {{0, 0, 0.0}, {1, 0, -0.0}, {4, 0, 0.0}, {5, 0, -0.0}});
    Array y = call1(unpacktri(), x.get());
    ASSERT_TRUE(y);
    EXPECT_EQ(standin::sparse_fault(y.get()), "");
    EXPECT_EQ(standin::rows(y.get()), 3u);
    EXPECT_EQ(standin::triplets(y.get()), std::vector<Triplet>{});
}

TEST(BadInputs, SpareRoomInASparseInputIsNeverRead)
{
    // Capacity well beyond the stored entries: the results are those of the
    // same arrays without it.
    struct Case {
        const char* what;
        const standin::Module& (*module)();
        std::size_t m, n;
        std::vector<Triplet> in;
    };
    const Case cases[] = {
        {"packtri, square", packtri, 3, 3, {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}}},
        {"packtri, column", packtri, 4, 1, {{1, 0, 5}}},
        {"unpacktri, column", unpacktri, 7, 1, {{0, 0, 1}, {4, 0, 2}, {6, 0, 3}}},
        {"unpacktri, row", unpacktri, 1, 7, {{0, 1, 1}, {0, 5, 2}, {0, 6, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Array tight = standin::make_sparse(c.m, c.n, c.in);
        Array roomy = standin::make_sparse(c.m, c.n, c.in, 64);
        ASSERT_EQ(standin::capacity(roomy.get()), 64u);
        Array a = call1(c.module(), tight.get());
        Array b = call1(c.module(), roomy.get());
        ASSERT_TRUE(a && b);
        EXPECT_EQ(standin::rows(a.get()), standin::rows(b.get()));
        EXPECT_EQ(standin::cols(a.get()), standin::cols(b.get()));
        EXPECT_EQ(standin::triplets(a.get()), standin::triplets(b.get()));
        EXPECT_EQ(standin::sparse_fault(b.get()), "");
    }
}

}  // namespace
