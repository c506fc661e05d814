// The layout's arithmetic at orders whose lengths no module input can reach
// in this machine's memory.
#include <gtest/gtest.h>

#include <cstdint>

#include "layout/packed_layout.hpp"
#include "oracle.hpp"

namespace {

using layout::i64;
using oracle::u64;

TEST(Layout, OrderOfLengthIsExactAroundEveryPackedLength)
{
    const i64 orders[] = {0,     1,     2,     3,          23169,      23170,      46340,
                          46341, 65535, 92681, 3037000499, 3037000500, 4294967294, 4294967295};
    for (i64 n : orders) {
        const i64 l = layout::packed_length(n);
        EXPECT_EQ(layout::order_of_length(l), n) << n;
        if (n > 0) {
            EXPECT_EQ(layout::order_of_length(l - 1), n - 1) << n;
        }
        if (n < layout::max_order) {
            EXPECT_EQ(layout::order_of_length(l + 1), n + (n == 0 ? 1 : 0)) << n;
        }
    }
    EXPECT_EQ(layout::order_of_length(INT64_MAX), layout::max_order);
}

// Past order 46341 the product j*n leaves 32 bits for the last columns, and
// past 65536 it does for most of them: every start and position there must
// still be the oracle's.
TEST(Layout, SegmentStartsAndPositionsPastThirtyTwoBitProducts)
{
    for (i64 n : {i64{46342}, i64{50000}, i64{100000}, layout::max_order}) {
        for (i64 j : {i64{0}, i64{1}, i64{46341}, n / 2, n - 2, n - 1}) {
            const auto un = static_cast<u64>(n), uj = static_cast<u64>(j);
            EXPECT_EQ(static_cast<u64>(layout::segment_start(n, j)),
                      static_cast<u64>(oracle::column_start(un, uj)))
                << n << " " << j;
            for (i64 i : {j, n - 1})
                EXPECT_EQ(static_cast<u64>(layout::packed_position(n, i, j)),
                          static_cast<u64>(oracle::position(un, static_cast<u64>(i), uj)))
                    << n << " " << i << " " << j;
        }
    }
}

TEST(Layout, OrderOfLengthForEverySmallLength)
{
    i64 n = 0;
    for (i64 length = 0; length < 200000; ++length) {
        if (layout::packed_length(n + 1) <= length)
            ++n;
        ASSERT_EQ(layout::order_of_length(length), n) << length;
    }
}

}  // namespace
