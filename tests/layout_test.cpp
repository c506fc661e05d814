// The layout's arithmetic at orders whose lengths no module input can reach
// in this machine's memory.
#include <gtest/gtest.h>

#include <cstdint>

#include "layout/packed_layout.hpp"

namespace {

using layout::i64;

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
