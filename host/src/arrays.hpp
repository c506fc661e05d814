// What the core's other parts use of arrays.cpp besides the creators core.hpp
// declares: the storage of an array, arrays over the caller's memory, and
// the rules of compressed-column storage. Not seen by libmx, libmex or
// modules, and not exported by the core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core.hpp"

// Included headers keep their own visibility; what is declared below stays
// inside the core library (ignored where there is no such thing, as on
// Windows).
#pragma GCC visibility push(hidden)

namespace standin::detail {

inline bool product_fits(std::size_t a, std::size_t b) { return b == 0 || a <= SIZE_MAX / b; }

// Frees what the array holds (not the caller's memory of a view), not its
// header.
void free_data(mxArray* a) noexcept;

// A dense array of the given dimensions (at least two, trailing singletons
// past the second dropped) over memory the caller keeps alive and owns; the
// host never frees it. Their product must fit a size_t.
mxArray* create_view(ClassId id, const std::size_t* dims, std::size_t ndim, const void* data);

// Checks the caller's compressed-column vectors for an m×n array holding
// value_count values and returns the capacity to use (capacity 0 means
// max(1, jc[n])). Throws std::invalid_argument, "sparse: what is wrong",
// unless they are well formed.
std::size_t check_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                         const std::vector<std::size_t>& ir, std::size_t value_count, std::size_t capacity);

}  // namespace standin::detail

#pragma GCC visibility pop
