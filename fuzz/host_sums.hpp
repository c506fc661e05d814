// What the host's "+" gives while a call runs (Plus, input_format.hpp): the
// stand-in's own sum, a real host's sum that drops the entries that come out
// zero, or what a user's own plus.m might give in its place.
#pragma once

#include "fuzz/input_format.hpp"

namespace fuzz {

// Makes the host's "+" give what p says in every later call.
void set_plus(Plus p);

// Whether a sparse unpacktri must notice that what "+" gave under p is not
// the sum it asked for.
bool wrong_sum(Plus p);

}  // namespace fuzz
