// What the module tests share: the built modules loaded through the stand-in
// host, exact comparisons of doubles, and calls that must be turned down.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "hostapi/message.hpp"
#include "hostapi/store_choice.hpp"
#include "standin/standin.hpp"
#include "standin/triplets.hpp"

namespace testing_support {

using standin::Triplet;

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

// The first order n whose result of elements_of(n) elements, element_bytes
// each (every part), is larger than limit bytes.
template <class Count>
std::size_t first_order_beyond(layout::i64 limit, layout::i64 element_bytes, Count elements_of)
{
    std::size_t n = 1;
    while (elements_of(static_cast<layout::i64>(n)) * element_bytes <= limit)
        ++n;
    return n;
}

// Makes the stand-in's calloc clear every block it hands out, newly mapped
// ones too, as a host that clears its results itself does: results then lie
// in mapped memory, where packing bypasses the cache beyond its size (in
// newly mapped pages it never does). Called once, before the first call, by
// the tests that reach both store kinds through the modules.
inline bool results_in_mapped_memory()
{
#if defined(__GLIBC__)
    mallopt(M_PERTURB, 0x5a);
#endif
    return true;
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
    const standin::Module& (*module)();
    int nlhs;
    int ninputs;
    standin::Array (*make)();  // the input, passed ninputs times
    hostapi::message message;
};

// The call ended with m, identifier and text.
inline void expect_error(const standin::CallResult& r, const hostapi::message& m)
{
    EXPECT_EQ(r.error, m.text);
    EXPECT_EQ(r.identifier, m.identifier);
}

// The call ended with the host's out of memory, which names the function.
inline void expect_out_of_memory(const standin::CallResult& r, const std::string& function)
{
    EXPECT_EQ(r.error, function + ": out of memory.");
    EXPECT_EQ(r.identifier, "host:outOfMemory");
}

inline void expect_rejected(const BadCall& c)
{
    SCOPED_TRACE(c.what);
    const std::size_t before = standin::live_arrays();
    standin::Array a = c.make();
    std::vector<const mxArray*> inputs(static_cast<std::size_t>(c.ninputs), a.get());
    standin::CallResult r = c.module().call(c.nlhs, inputs);
    expect_error(r, c.message);
    EXPECT_TRUE(r.outputs.empty());
    EXPECT_EQ(r.freed_by_host, 0u);
    a.reset();
    EXPECT_EQ(standin::live_arrays(), before);
}

// The kernel tests' names for the shared triplets.
using Entry = standin::Triplet;

inline standin::Array sparse_from(std::size_t m, std::size_t n, const std::vector<Triplet>& entries,
                                  std::size_t capacity = 0)
{
    return standin::make_sparse(m, n, entries, capacity);
}

inline std::vector<Triplet> entries_of(const mxArray* a) { return standin::triplets(a); }

}  // namespace testing_support
