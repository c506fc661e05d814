// The modules at the limits of their index arithmetic, with inputs that fit
// in a few megabytes: sparse orders whose positions pass 2^32, and the
// longest vector a 64-bit signed length still holds.
#include <cstdint>
#include <limits>

#include "module_support.hpp"
#include "oracle.hpp"
#include "unpacktri/unpacktri_messages.hpp"

using namespace testing_support;
using standin::Array;

namespace {

// Order 100000: n² passes 2^33 and the last positions pass 2^32, so any
// column offset j·n formed in 32 bits, signed or not, lands elsewhere. The
// corners, the last row and the diagonal's end go there and back.
TEST(Limits, SparseOrderWhosePositionsPassTwoToThe32GoesThereAndBack)
{
    const std::size_t n = 100000;
    const std::vector<Entry> in{
        {0, 0, 1.0},         {n - 1, 0, 2.0},     {n - 2, n - 2, 3.0},
        {n - 1, n - 2, 4.0}, {n - 2, n - 1, 5.0},  // above the diagonal: dropped
        {n - 1, n - 1, 6.0},
    };
    // Each call frees whatever it made and does not return.
    const auto call = [](const standin::Module& module, const mxArray* input) {
        standin::CallResult r = module.call(1, {input});
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.freed_by_host, 0u);
        return r.ok() ? std::move(r.outputs[0]) : nullptr;
    };
    Array x = sparse_from(n, n, in);
    Array y = call(packtri(), x.get());
    ASSERT_TRUE(y);
    const auto at = [&](std::size_t i, std::size_t j) {
        return static_cast<std::size_t>(oracle::position(n, i, j));
    };
    ASSERT_EQ(standin::rows(y.get()), static_cast<std::size_t>(oracle::triangle(n)));
    EXPECT_EQ(entries_of(y.get()), (std::vector<Entry>{{at(0, 0), 0, 1.0},
                                                       {at(n - 1, 0), 0, 2.0 * oracle::pack_scale},
                                                       {at(n - 2, n - 2), 0, 3.0},
                                                       {at(n - 1, n - 2), 0, 4.0 * oracle::pack_scale},
                                                       {at(n - 1, n - 1), 0, 6.0}}));

    Array back = call(unpacktri(), y.get());
    ASSERT_TRUE(back);
    ASSERT_EQ(standin::rows(back.get()), n);
    const double r2 = oracle::pack_scale, f = oracle::unpack_scale;
    EXPECT_EQ(entries_of(back.get()), (std::vector<Entry>{{0, 0, 1.0},
                                                          {n - 1, 0, 2.0 * r2 * f},
                                                          {n - 2, n - 2, 3.0},
                                                          {n - 1, n - 2, 4.0 * r2 * f},
                                                          {0, n - 1, 2.0 * r2 * f},
                                                          {n - 2, n - 1, 4.0 * r2 * f},
                                                          {n - 1, n - 1, 6.0}}));
}

// 2^63 - 1 is the longest length unpacktri takes: its order, 2^32 - 1, has a
// result whose bytes no size can count, which the host refuses before
// anything is read. One more is too long.
TEST(Limits, TheLongestVectorReachesTheHostOnePastItIsTooLong)
{
    const std::size_t longest = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    const hostapi::message out_of_memory{"host:outOfMemory", "unpacktri: out of memory."};
    const struct {
        std::size_t m, n;
        hostapi::message error;
    } cases[] = {
        {longest, 1, out_of_memory},
        {1, longest, out_of_memory},
        {longest + 1, 1, unpacktri_messages::too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + "x" + std::to_string(c.n));
        const std::size_t before = standin::live_arrays();
        Array x = standin::make_unreadable(c.m, c.n);
        standin::CallResult r = unpacktri().call(1, {x.get()});
        expect_error(r, c.error);
        EXPECT_TRUE(r.outputs.empty());
        x.reset();
        EXPECT_EQ(standin::live_arrays(), before);
    }
}

// The smallest diagonal elements through a host whose sparse sum drops the
// entries that come out zero, as a real host's does: half of ±2^-1074 is
// zero, and half of an odd multiple of it rounds.
TEST(Limits, SubnormalDiagonalSurvivesAHostSumThatDropsZeros)
{
    const double tiny = std::numeric_limits<double>::denorm_min();
    Array x = sparse_from(3, 1, {{0, 0, tiny}, {1, 0, 1.0}, {2, 0, -3 * tiny}});
    standin::set_sparse_sum(standin::SparseSum::DropsZeros);
    standin::CallResult r = unpacktri().call(1, {x.get()});
    standin::set_sparse_sum(standin::SparseSum::KeepsZeros);
    ASSERT_TRUE(r.ok()) << r.error;
    const double f = oracle::unpack_scale;
    EXPECT_EQ(entries_of(r.outputs[0].get()),
              (std::vector<Entry>{{0, 0, tiny}, {1, 0, f}, {0, 1, f}, {1, 1, -3 * tiny}}));
}

// What each Linux module reports to the host that loads it: the release
// whose interface it was built for, and the 64-bit-index interface.
TEST(Limits, EachModuleReportsTheLinuxInterfaceVersion)
{
    for (const standin::Module* module : {&packtri(), &unpacktri()}) {
        SCOPED_TRACE(module->path());
        ASSERT_TRUE(module->has_api_version());
        EXPECT_EQ(module->api_release(), 0x2018Bu);
        EXPECT_EQ(module->api_version(), 0x07300000u);
    }
}

}  // namespace
