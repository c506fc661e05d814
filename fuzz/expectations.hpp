// What a call's result must be, worked out by tests/oracle.hpp from the
// input alone. Each check gives what is wrong with a result, or nothing
// when it is right.
#pragma once

#include <string>

#include "fuzz/inputs.hpp"

namespace fuzz {

// packtri(x), as the result y.
std::string check_pack(const Input& x, const mxArray* y);

// unpacktri(x), as the result y: a sparse one is what a real host's sum of
// the two triangles gives, without the entries that are zero.
std::string check_unpack(const Input& x, const mxArray* y);

// unpacktri(packtri(x)) for a symmetric x: the diagonal comes back bit for
// bit, every other element as (x·√2)·(1/√2) in double arithmetic, and a
// sparse x keeps its pattern but its zeros.
std::string check_pack_round_trip(const Input& x, const mxArray* back);

// packtri(unpacktri(x)): the packed part of x, every off-diagonal element as
// (x·(1/√2))·√2, and for a sparse x its kept entries but those whose
// unpacked value is zero.
std::string check_unpack_round_trip(const Input& x, const mxArray* back);

// Two doubles with the same bits, or two NaNs.
bool same(double a, double b);

}  // namespace fuzz
