// What the core shares with the thin libmx and libmex front ends: the array
// layout and the few entry points they forward to. Not seen by modules.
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

// The error exit. Inside a call it unwinds to the loader, which reports
// message as the call's error; outside a call it throws std::runtime_error.
[[noreturn]] void fail(const std::string& message);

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
