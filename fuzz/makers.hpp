// The input arrays of each kind, made from their payload's bytes
// (input_format.hpp) once inputs.cpp has read their header and shrunk it to
// what the call can afford.
#pragma once

#include <cstdint>

#include "fuzz/input_format.hpp"
#include "fuzz/inputs.hpp"
#include "standin/standin.hpp"

namespace fuzz {

// An array's header as the bytes give it, then shrunk.
struct Header {
    Kind kind = Kind::Dense;
    standin::ClassId cls = standin::ClassId::Double;
    std::uint64_t m = 0, n = 0, pages = 1;
    unsigned flags = 0;

    std::uint64_t cells() const { return m * n * pages; }
    // Whether a real array is to be made symmetric from its lower triangle.
    bool mirrored() const { return m == n && (flags & symmetrise) != 0; }
};

// Makes in.array, of the kind and shape h gives, from the payload's bytes.
void make(Input& in, const Header& h, Reader& r);

}  // namespace fuzz
