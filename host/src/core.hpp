// What the core shares with the thin libmx and libmex front ends: the array
// layout and the few entry points they forward to. Not seen by modules. The
// core's own parts share more among themselves: registry.hpp (who owns each
// array, the running call) and arrays.hpp (storage and sparse rules).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin/standin.hpp"

struct mxArray_tag {
    standin::ClassId cls;
    bool sparse;
    bool complex;
    bool borrowed;  // pr is the caller's memory and never freed here
    std::size_t m;
    std::size_t n;
    std::size_t nzmax;  // sparse only
    void* pr;
    void* pi;         // complex only
    std::size_t* ir;  // sparse only: nzmax entries
    std::size_t* jc;  // sparse only: n + 1 entries
    // Every dimension, two at least, with no trailing singletons past the
    // second; n is the product of all but the first, as the host reports it.
    std::vector<std::size_t> dims;
};

namespace standin::detail {

// The error exits. Inside a call they unwind to the loader, which reports
// message, and the identifier if there is one, as the call's error; outside
// a call they throw std::runtime_error. An identifier that is not
// component:mnemonic is a host error.
[[noreturn]] void fail(const std::string& message);
[[noreturn]] void fail_with_id(const std::string& identifier, const std::string& message);

// Zero-filled arrays. Inside a call they belong to the call; an impossible
// size or a failed allocation is a host error there and std::bad_alloc
// outside.
mxArray* create_dense(ClassId id, std::size_t m, std::size_t n, bool complex);
// Dense zero-filled of the given dimensions: fewer than two are padded with
// ones, trailing singletons past the second dropped.
mxArray* create_array(ClassId id, const std::size_t* dims, std::size_t ndim, bool complex);
mxArray* create_sparse(ClassId id, std::size_t m, std::size_t n, std::size_t nzmax, bool complex);

// mxDestroyArray as a module sees it: only arrays the call created may go.
void destroy(mxArray* a);

// Registered and not yet destroyed.
bool is_live(const mxArray* a);

// mexCallMATLABWithObject.
int call_function(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

}  // namespace standin::detail

// What the core needs of the platform, from loader_posix.cpp or
// loader_windows.cpp. Libraries are opaque handles, null when not loaded.
namespace standin::detail::platform {

// The file names of libmx and libmex, which lie beside the core library.
extern const char* const gateway_files[2];

// The path of file in the core library's own directory; empty when that
// directory cannot be found.
std::string beside_core(const char* file);

bool is_loaded(const char* file);

// Loads libmx or libmex so that every module loaded later binds to it.
void load_gateway_file(const std::string& path);

// Loads a module; on failure null, with the platform's account of why.
void* open_module(const std::string& path, std::string& reason);

void* symbol(void* library, const char* name);
void close(void* library);

// Address space that faults on every read and costs no memory; null when
// none can be had.
const void* unreadable_page();

}  // namespace standin::detail::platform
