// The input arrays of a fuzz call, made from the bytes (input_format.hpp)
// within what a call can afford.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/harness.hpp"
#include "fuzz/input_format.hpp"
#include "fuzz/refusals.hpp"
#include "standin/standin.hpp"

namespace fuzz {

// What the generator keeps within. A dense array or result of dense_cells
// doubles (64 KiB) is still pooled by the sanitizer's allocator, and with
// the build's low cache-bypass size (MEX_BYPASS_BYTES) dense unpacking of
// order 16 and up takes the kernel that bypasses the cache, orders up to 90
// every path of it but a second band of rows. A sparse array costs time in
// proportion to its columns: a few hundred show every path of the sparse
// kernels, and only the sizes of the format's boundary table go on to the
// orders past every 32-bit boundary of a position (to 2^17). Shapes beyond
// all these are still made when the function must reject them before
// reading or allocating anything (the View kind over an inaccessible page).
inline constexpr std::uint64_t dense_cells = 1u << 13;
inline constexpr std::uint64_t sparse_columns = 1024;  // also the order of a sparse unpacktri result
inline constexpr std::uint64_t boundary_columns = 1u << 17;
inline constexpr std::uint64_t max_entries = 4096;

// One input array as made for the call, described as the host reports it,
// with what the checks need to know besides.
struct Input : Argument {
    standin::Array array;
    std::vector<double> backing;  // a View's memory, when it has any
    Kind kind = Kind::Dense;
    bool sparse = false;
    std::size_t capacity = 0;
    std::size_t stored = 0;

    const double* pr() const;
    const std::size_t* ir() const;
    const std::size_t* jc() const;
};

// Reads one input array from the bytes, shrunk to what f can afford.
std::unique_ptr<Input> read_input(Fn f, Reader& r);

// Kind, class and shape, for a finding's report.
std::string describe(const Input& in);

// The stored entries of a sparse input vector as (position, value): the
// position of an entry is its row plus its column, its row in a column and
// its column in a row.
std::vector<std::pair<std::uint64_t, double>> positions(const Input& x);

// Whether x equals its transpose, bit for bit.
bool symmetric(const Input& x);

}  // namespace fuzz
