// Which calls a function must turn down, and with which of its messages: the
// one model of the rules, used both to decide which huge shapes are worth
// making and to judge what a call ended with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "hostapi/message.hpp"
#include "standin/standin.hpp"

namespace fuzz {

// An argument as the host reports it: n counts the columns of every page,
// page_columns those of one page (n itself for two dimensions).
struct Argument {
    standin::ClassId cls = standin::ClassId::Double;
    bool complex = false;
    std::uint64_t m = 0, n = 0;
    std::size_t dims = 2;
    std::uint64_t page_columns = 0;
};

// The messages a call of f with nlhs outputs and these inputs may end with,
// one for each rule it breaks; none means it must succeed.
std::vector<hostapi::message> refusals(Fn f, int nlhs, const std::vector<const Argument*>& inputs);

// Whether f must turn down this argument alone, asked for one output.
bool refused(Fn f, const Argument& a);

}  // namespace fuzz
