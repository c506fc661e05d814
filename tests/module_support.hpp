// What the module tests share: the built modules loaded through the stand-in
// host, and exact comparisons of doubles.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "standin/standin.hpp"

namespace testing_support {

inline const standin::Module& packtri()
{
    static const standin::Module module(PACKTRI_MODULE);
    return module;
}

inline const standin::Module& unpacktri()
{
    static const standin::Module module(UNPACKTRI_MODULE);
    return module;
}

// One call with one input and one requested output that must succeed.
inline standin::Array call1(const standin::Module& module, const mxArray* input)
{
    standin::CallResult result = module.call(1, {input});
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.outputs.size(), 1u);
    if (!result.ok() || result.outputs.empty())
        return nullptr;
    return std::move(result.outputs[0]);
}

inline std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

inline std::vector<std::uint64_t> bits(const std::vector<double>& v)
{
    std::vector<std::uint64_t> out;
    out.reserve(v.size());
    for (double x : v)
        out.push_back(bits(x));
    return out;
}

// A call that must end with its message before the module creates anything.
struct BadCall {
    const char* what;
    int nlhs;
    int ninputs;
    standin::Array (*make)();  // the input, passed ninputs times
    const char* message;
};

inline void expect_rejected(const standin::Module& module, const BadCall& c)
{
    SCOPED_TRACE(c.what);
    const std::size_t before = standin::live_arrays();
    standin::Array a = c.make();
    std::vector<const mxArray*> inputs(static_cast<std::size_t>(c.ninputs), a.get());
    standin::CallResult r = module.call(c.nlhs, inputs);
    EXPECT_EQ(r.error, c.message);
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_EQ(r.freed_by_host, 0u);
    a.reset();
    EXPECT_EQ(standin::live_arrays(), before);
}

// Sparse m×n from (row, column, value) triplets listed in column order.
struct Entry {
    std::size_t row;
    std::size_t col;
    double value;
};

inline standin::Array sparse_from(std::size_t m, std::size_t n, const std::vector<Entry>& entries,
                                  std::size_t capacity = 0)
{
    std::vector<std::size_t> jc(n + 1, 0);
    std::vector<std::size_t> ir;
    std::vector<double> pr;
    for (const Entry& e : entries) {
        ++jc[e.col + 1];
        ir.push_back(e.row);
        pr.push_back(e.value);
    }
    for (std::size_t j = 0; j < n; ++j)
        jc[j + 1] += jc[j];
    return standin::make_sparse(m, n, jc, ir, pr, capacity);
}

// The stored entries of a sparse array as triplets, in storage order.
inline std::vector<Entry> entries_of(const mxArray* a)
{
    const std::vector<std::size_t> jc = standin::column_starts(a);
    const std::vector<std::size_t> ir = standin::row_indices(a);
    const std::vector<double> pr = standin::values(a);
    std::vector<Entry> out;
    for (std::size_t j = 0; j + 1 < jc.size(); ++j)
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
            out.push_back({ir[k], j, pr[k]});
    return out;
}

inline bool operator==(const Entry& a, const Entry& b)
{
    return a.row == b.row && a.col == b.col && bits(a.value) == bits(b.value);
}

inline void PrintTo(const Entry& e, std::ostream* os)
{
    *os << "(" << e.row << ", " << e.col << ") = " << e.value;
}

}  // namespace testing_support
