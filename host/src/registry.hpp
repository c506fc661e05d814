// The registry of every array the host has made, and the call running on
// each thread, as the core's other parts reach them: arrays.cpp registers
// what it makes, modules.cpp runs a call in a frame and settles it after.
// Not seen by libmx, libmex or modules, and not exported by the core.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core.hpp"

// Included headers keep their own visibility; what is declared below stays
// inside the core library (ignored where there is no such thing, as on
// Windows).
#pragma GCC visibility push(hidden)

namespace standin::detail {

// A running call.
struct Frame {
    std::string function;           // the module's file name without its suffix
    std::vector<mxArray*> created;  // in creation order
};

// What the error exits and host errors throw. The modules are built without
// exceptions but keep their unwind tables, so this passes through them to
// the loader, and nothing after the error exit runs.
struct Abort {
    std::string identifier;
    std::string message;
};

// The call running on this thread, or null; set by the loader around the
// module's entry point.
Frame* running_call();
void set_running_call(Frame* frame);

// Memory the host cannot find for a call reads the same way for every array
// it makes, naming the function called.
Abort out_of_memory_in(const Frame& frame);
// Inside a call its error exit, outside one std::bad_alloc.
[[noreturn]] void out_of_memory();

// Registers a finished array; inside a call it becomes the call's.
void enroll(mxArray* a);

// Throws std::invalid_argument unless every input is a live array of the
// caller's.
void check_inputs(const std::vector<const mxArray*>& inputs);

// The outputs a finished call hands back, checked against what it created;
// a host error (fail) for any the call may not return. Runs inside the call.
std::vector<mxArray*> collect_outputs(int nlhs, const std::vector<mxArray*>& plhs);

// After the call: what it returned becomes the caller's, what it destroyed
// goes for good, and the rest is freed. Returns how many the host freed.
std::size_t settle(const Frame& frame, const std::vector<mxArray*>& returned);

}  // namespace standin::detail

#pragma GCC visibility pop
