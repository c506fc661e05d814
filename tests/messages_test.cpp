// The messages and their identifiers are the functions' interface: callers
// match them, so every one is pinned here, character for character, and a
// change to any of them has to change this table too. All other tests name
// them by their constants.
#include <gtest/gtest.h>

#include <string>

#include "packtri/packtri_messages.hpp"
#include "unpacktri/unpacktri_messages.hpp"

namespace {

TEST(Messages, EachHasItsExactTextAndIdentifier)
{
    const struct {
        hostapi::message constant;
        const char* identifier;
        const char* text;
    } cases[] = {
        {packtri_messages::input_count, "packtri:inputCount", "packtri: requires 1 input argument."},
        {packtri_messages::output_count, "packtri:outputCount", "packtri: requires 1 output argument."},
        {packtri_messages::input_class, "packtri:inputClass",
         "packtri: input must be a double or single matrix."},
        {packtri_messages::not_square, "packtri:notSquare", "packtri: matrix must be square."},
        {packtri_messages::too_large, "packtri:tooLarge", "packtri: matrix is too large."},
        {packtri_messages::too_many_dimensions, "packtri:tooManyDimensions",
         "packtri: input has more than 64 dimensions."},
        {unpacktri_messages::input_count, "unpacktri:inputCount", "unpacktri: requires 1 input argument."},
        {unpacktri_messages::output_count, "unpacktri:outputCount", "unpacktri: requires 1 output argument."},
        {unpacktri_messages::input_class, "unpacktri:inputClass",
         "unpacktri: input must be a double or single vector."},
        {unpacktri_messages::not_vector, "unpacktri:notVector",
         "unpacktri: is only defined for vector arguments!"},
        {unpacktri_messages::too_long, "unpacktri:tooLong", "unpacktri: vector is too long."},
        {unpacktri_messages::too_many_dimensions, "unpacktri:tooManyDimensions",
         "unpacktri: input has more than 64 dimensions."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(c.constant.identifier), c.identifier);
        EXPECT_EQ(std::string(c.constant.text), c.text);
    }
}

}  // namespace
