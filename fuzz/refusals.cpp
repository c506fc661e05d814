/*
 * Collects into one list the messages a call of either function may end with, without making the
 * call. Broken input and output counts come first, then the rules of the function asked about,
 * applied to the first input. The rules add to the list independently, so one call can have
 * several acceptable messages, and an empty list is what refused() takes as acceptance.
 */
#include "fuzz/refusals.hpp"

#include "packtri/packtri_messages.hpp"
#include "unpacktri/unpacktri_messages.hpp"

namespace fuzz {

namespace {

constexpr std::uint64_t max_order = 4294967295u;
constexpr std::uint64_t int64_max = 9223372036854775807ull;
constexpr std::size_t max_dimensions = 64;

bool double_or_single(const Argument& x)
{
    return x.cls == standin::ClassId::Double || x.cls == standin::ClassId::Single;
}

// Each page is checked as a 2-D argument of m rows and page_columns.
void pack_rules(const Argument& x, std::vector<hostapi::message>& out)
{
    namespace msg = packtri_messages;
    const std::uint64_t n = x.page_columns;
    if (!double_or_single(x))
        out.push_back(msg::input_class);
    // A page one column wide passes at any height and with any number of dimensions, hence the n
    // != 1 in each shape rule.
    if (n != 1 && x.m != n)
        out.push_back(msg::not_square);
    if (n != 1 && x.m == n && n > max_order)
        out.push_back(msg::too_large);
    if (n != 1 && x.dims > max_dimensions)
        out.push_back(msg::too_many_dimensions);
}

void unpack_rules(const Argument& x, std::vector<hostapi::message>& out)
{
    namespace msg = unpacktri_messages;
    const std::uint64_t n = x.page_columns;
    if (!double_or_single(x))
        out.push_back(msg::input_class);
    // A 1x0 page counts as a vector of length 0. Length 2^63-1 still passes; 2^63 does not.
    if (x.m != 1 && n != 1)
        out.push_back(msg::not_vector);
    else if ((n == 1 ? x.m : n) > int64_max)
        out.push_back(msg::too_long);
    if (x.dims > max_dimensions)
        out.push_back(msg::too_many_dimensions);
}

}  // namespace

std::vector<hostapi::message> refusals(Fn f, int nlhs, const std::vector<const Argument*>& inputs)
{
    std::vector<hostapi::message> out;
    if (inputs.size() != 1)
        out.push_back(f == Fn::Pack ? packtri_messages::input_count : unpacktri_messages::input_count);
    if (nlhs > 1)
        out.push_back(f == Fn::Pack ? packtri_messages::output_count : unpacktri_messages::output_count);
    if (!inputs.empty())
        (f == Fn::Pack ? pack_rules : unpack_rules)(*inputs[0], out);
    return out;
}

// One input and one output break neither count rule, so the argument alone decides.
bool refused(Fn f, const Argument& a) { return !refusals(f, 1, {&a}).empty(); }

}  // namespace fuzz
