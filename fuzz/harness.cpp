// One fuzz input → one call of packtri or unpacktri through the stand-in
// host, and every check the call must pass: a result or one of the
// function's own messages that the input deserves (refusals.cpp); a result
// of the promised size, storage and values (expectations.cpp); every array
// accounted for; and the round trip through the other function.
//
// Results are read in place through libmx, and every input stays small
// enough that its arrays come from the sanitizer's pooled allocator, not
// from fresh mappings (inputs.hpp): a call costs tens of microseconds, so
// that a run covers millions of them.
#include "fuzz/harness.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/expectations.hpp"
#include "fuzz/input_format.hpp"
#include "fuzz/inputs.hpp"
#include "fuzz/refusals.hpp"
#include "standin/standin.hpp"

namespace fuzz {
namespace {

const char* name(Fn f) { return f == Fn::Pack ? "packtri" : "unpacktri"; }

const standin::Module& module(Fn f)
{
    // Never destroyed: the modules stay loaded for the fuzzer's coverage.
    static const standin::Module* pack = new standin::Module(PACKTRI_MODULE);
    static const standin::Module* unpack = new standin::Module(UNPACKTRI_MODULE);
    return f == Fn::Pack ? *pack : *unpack;
}

// Reports a failed check with the call it happened in, and aborts.
[[noreturn]] void finding(Fn f, int nlhs, const std::vector<const Input*>& inputs, const std::string& what)
{
    std::fprintf(stderr, "\n==== FINDING in %s: %s\n  nlhs = %d, %zu inputs\n", name(f), what.c_str(), nlhs,
                 inputs.size());
    for (const Input* in : inputs)
        std::fprintf(stderr, "  input: %s\n", describe(*in).c_str());
    std::fflush(stderr);
    std::abort();
}

// One call of f with 1 input and 1 output that must succeed; its result, or
// a finding.
standin::Array follow_up(Fn f, const mxArray* x, Fn from, int nlhs, const std::vector<const Input*>& inputs)
{
    const std::size_t before = standin::live_arrays();
    standin::CallResult r = module(f).call(1, {x});
    const std::string what = std::string("round trip through ") + name(f) + ": ";
    if (!r.ok())
        finding(from, nlhs, inputs, what + "failed with \"" + r.error + "\"");
    if (r.outputs.size() != 1 || r.freed_by_host != 0 || standin::live_arrays() != before + 1)
        finding(from, nlhs, inputs, what + "arrays not accounted for");
    return std::move(r.outputs[0]);
}

}  // namespace

void load_modules()
{
    // The sums that work out a sparse unpacktri's result drop what comes
    // out zero, as a real host's do.
    standin::set_sparse_sum(standin::SparseSum::DropsZeros);
    module(Fn::Pack);
    module(Fn::Unpack);
}

void run(Fn f, const std::uint8_t* data, std::size_t size)
{
    Reader r(data, size);
    const int nlhs = output_counts[r.byte() % std::size(output_counts)];
    const int nin = input_counts[r.byte() % std::size(input_counts)];
    const std::size_t base = standin::live_arrays();

    std::vector<std::unique_ptr<Input>> owned;
    std::vector<const Input*> inputs;
    for (int k = 0; k < nin; ++k) {
        if (k > 0 && (r.byte() & same_as_previous) != 0) {
            inputs.push_back(inputs.back());
            continue;
        }
        owned.push_back(read_input(f, r));
        inputs.push_back(owned.back().get());
    }
    std::vector<const mxArray*> args;
    for (const Input* in : inputs)
        args.push_back(in->array.get());
    const std::size_t made = standin::live_arrays();
    if (made != base + owned.size())
        finding(f, nlhs, inputs, "the host does not count the inputs");

    standin::CallResult res = module(f).call(nlhs, args);
    const std::vector<hostapi::message> allowed = refusals(f, nlhs, {inputs.begin(), inputs.end()});
    if (!res.ok()) {
        const std::string prefix = std::string(name(f)) + ":";
        if (res.error.rfind(prefix, 0) != 0 || res.identifier.rfind(prefix, 0) != 0)
            finding(f, nlhs, inputs, "ended with \"" + res.error + "\", not a message of its own");
        const auto deserved = [&](const hostapi::message& m) {
            return res.error == m.text && res.identifier == m.identifier;
        };
        if (std::find_if(allowed.begin(), allowed.end(), deserved) == allowed.end())
            finding(
                f, nlhs, inputs,
                "ended with " + res.identifier + " \"" + res.error + "\", which this input does not deserve");
        if (!res.outputs.empty())
            finding(f, nlhs, inputs, "a failed call handed back outputs");
    } else {
        if (!allowed.empty())
            finding(f, nlhs, inputs,
                    "succeeded where it must end with \"" + std::string(allowed[0].text) + "\"");
        if (res.outputs.size() != 1)
            finding(f, nlhs, inputs, "handed back " + std::to_string(res.outputs.size()) + " outputs, not 1");
    }
    if (res.freed_by_host != 0)
        finding(f, nlhs, inputs,
                std::to_string(res.freed_by_host) + " arrays created in the call were left to the host");
    if (standin::live_arrays() != made + res.outputs.size())
        finding(f, nlhs, inputs, "arrays alive after the call do not add up");

    if (res.ok()) {
        const Input& x = *inputs[0];
        const mxArray* y = res.outputs[0].get();
        const std::string wrong = f == Fn::Pack ? check_pack(x, y) : check_unpack(x, y);
        if (!wrong.empty())
            finding(f, nlhs, inputs, wrong);
        // The round trips hold two-dimensional real doubles to their values.
        const bool plain = x.dims == 2 && x.cls == standin::ClassId::Double && !x.complex;
        if (f == Fn::Pack && plain && x.m == x.n && symmetric(x)) {
            standin::Array back = follow_up(Fn::Unpack, y, f, nlhs, inputs);
            const std::string off = check_pack_round_trip(x, back.get());
            if (!off.empty())
                finding(f, nlhs, inputs, "unpacktri(packtri(A)) differs: " + off);
        }
        if (f == Fn::Unpack && plain) {
            standin::Array back = follow_up(Fn::Pack, y, f, nlhs, inputs);
            const std::string off = check_unpack_round_trip(x, back.get());
            if (!off.empty())
                finding(f, nlhs, inputs, "packtri(unpacktri(y)) differs: " + off);
        }
    }
    res.outputs.clear();
    inputs.clear();
    owned.clear();
    if (standin::live_arrays() != base)
        finding(f, nlhs, {}, "arrays outlive the call");
}

}  // namespace fuzz
