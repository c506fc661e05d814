// The messages are the functions' interface: callers match their text, so
// every one is pinned here, character for character, and a change to any
// of them has to change this table too. All other tests name them by their
// constants.
#include <gtest/gtest.h>

#include <string>

#include "packtri/packtri_messages.hpp"
#include "unpacktri/unpacktri_messages.hpp"

namespace {

TEST(Messages, EachHasItsExactText)
{
    const struct {
        const char* constant;
        const char* text;
    } cases[] = {
        {packtri_messages::input_count, "packtri: requires 1 input argument."},
        {packtri_messages::output_count, "packtri: requires 1 output argument."},
        {packtri_messages::input_class, "packtri: input must be a real double or single matrix."},
        {packtri_messages::not_square, "packtri: matrix must be square."},
        {packtri_messages::too_large, "packtri: matrix is too large."},
        {unpacktri_messages::input_count, "unpacktri: requires 1 input argument."},
        {unpacktri_messages::output_count, "unpacktri: requires 1 output argument."},
        {unpacktri_messages::input_class, "unpacktri: input must be a real double or single vector."},
        {unpacktri_messages::not_vector, "unpacktri: is only defined for vector arguments!"},
        {unpacktri_messages::too_long, "unpacktri: vector is too long."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.constant), c.text);
}

}  // namespace
