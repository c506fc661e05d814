// The modules' kernels, compiled from the modules' own sources with the
// modules' own flags (see kernels.cpp), for timing them without the host:
// on arrays the benchmark allocates once and touches before timing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernels {

using index = std::int64_t;

// packtri's kernels: y = the packed lower triangle of the dense n×n x, and
// the one-column copy of m doubles.
void pack_dense(index n, const double* x, double* y);
void copy_dense(index m, const double* x, double* y);

// packtri's sparse kernel on the compressed columns (xir, xjc) of an n×n
// matrix; y and yir need room for the kept entries, yjc two entries (yjc[0]
// already 0).
void pack_sparse(index n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                 std::size_t* yir, std::size_t* yjc);

// unpacktri's kernels: y = the symmetric n×n matrix of the packed x, and
// (sparse) L, the lower triangle with its diagonal halved, from a packed
// column (xir, xjc); yjc must be zero on entry.
void unpack_dense(index n, const double* x, double* y);
void unpack_sparse(index n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                   std::size_t* yir, std::size_t* yjc);

// unpacktri's mirror of the lower triangle of a into the upper.
void mirror(double* a, index n);

// The modules' own copy that bypasses the cache, at any size; false where the
// modules are built without it.
bool stream_copy(index m, const double* x, double* y);

// The kernels for results too large for the cache, at any size (n >= 16 to
// unpack); false where the modules are built without them.
bool pack_streaming(index n, const double* x, double* y);
bool unpack_streaming(index n, const double* x, double* y);

}  // namespace kernels
