// The groups of variants timed at each size, and what they share: the
// modules, the checks of every result against the literal loops, and the
// copy, kernel and whole call in every kind of memory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/inputs.hpp"
#include "bench/memory.hpp"
#include "bench/timing.hpp"
#include "standin/standin.hpp"

namespace bench {

struct Modules {
    explicit Modules(const std::string& dir);
    standin::Module pack;
    standin::Module unpack;
};

struct Setup {
    explicit Setup(const Options& o_);
    const Options& o;
    Modules m;
    standin::Module null;             // creates its 1×1 result only
    standin::Module sparse_copy;      // copies a sparse input into a result of exactly its room
    std::unique_ptr<Modules> versus;  // another build's, when asked for
};

[[noreturn]] void fail(const std::string& what);

// Fails unless a and b hold the same bits.
void expect_same(const void* a, const void* b, std::size_t bytes, const std::string& what);

// The module's first output for the one input, failing on an error.
standin::Array call(const standin::Module& m, const mxArray* input);

// The other build's module m (null: none) where it takes the input; null
// where it refuses it, as an older build may refuse what this one takes,
// with a note of the module, the input and its message.
const standin::Module* versus_taking(const standin::Module* m, const mxArray* input);

// A call to time beside a group's calls, in the same memories: the sparse
// copy module on the result a group's call makes, which is what making that
// result with exactly its room and copying its entries costs the host.
struct CallBaseline {
    const standin::Module* module;
    const mxArray* input;
    std::size_t result_bytes;  // of the calls' result, which decides where it is mapped
};

// Adds, in every kind of memory, the copy of the result's bytes, the kernel
// and the whole call (and the other build's call) when module is given, and
// the baseline's call when given ("exact-room copy").
// copy(room) and kernel(room) write into a room of the given arrays;
// clear(room), untimed, readies it for the kernel. Where the result is
// recycled, each run is preceded, untimed, by the same allocation (or call)
// given back again.
void per_memory(std::vector<Variant>& vs, const std::vector<std::size_t>& arrays,
                const std::function<void(Room&)>& copy, const std::function<void(Room&)>& kernel,
                const std::function<void(Room&)>& clear, const standin::Module* module,
                const standin::Module* versus, const mxArray* input, const CallBaseline* baseline = nullptr);

// One stream of stores that bypass the cache copying src to dst, `bytes` of
// them (reused memory), where the build has such stores.
void stream_copy_baseline(std::vector<Variant>& vs, std::size_t bytes, const Buffer& src, const Buffer& dst);

// The groups, each timed at order n: dense packing and unpacking in double
// and single ("dense pack", "dense unpack", "single pack", "single
// unpack"), and in double on `pages` pages of order n ("pages pack",
// "pages unpack"); the sparse ones on the case c; small calls.
void dense_group(Setup& setup, const std::string& group, i64 n, i64 pages = 1);
void sparse_pack(Setup& setup, const SparseCase& c);
void sparse_unpack(Setup& setup, const SparseCase& c);
void small_calls(Setup& setup, i64 n);

}  // namespace bench
