// The modules' kernels, compiled with the modules' own flags (see
// kernels.cpp), for timing them without the host: on arrays the benchmark
// allocates once and touches before timing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernels {

using i64 = std::int64_t;

// packtri's kernels: y = the packed lower triangle of the dense n×n x, and
// the one-column copy of m doubles.
void pack_dense(i64 n, const double* x, double* y);
void copy_dense(i64 m, const double* x, double* y);

// packtri's sparse kernel on the compressed columns (xir, xjc) of an n×n
// matrix; y and yir need room for the kept entries, yjc two entries (yjc[0]
// already 0).
void pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                 std::size_t* yir, std::size_t* yjc);

// unpacktri's kernels: y = the symmetric n×n matrix of the packed x, and
// (sparse) L, the lower triangle with its diagonal halved, from a packed
// column (xir, xjc); yjc must be zero on entry.
void unpack_dense(i64 n, const double* x, double* y);
void unpack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                   std::size_t* yir, std::size_t* yjc);

// unpacktri's mirror of the lower triangle of a into the upper.
void mirror(double* a, i64 n);

// Whether the kernels below bypass the cache; where they cannot, they write
// through it, and the modules never choose them.
extern const bool bypasses_cache;

// The modules' own copy that bypasses the cache, at any size.
void stream_copy(i64 m, const double* x, double* y);

// The kernels for results too large for the cache, at any size (n >= 16 to
// unpack).
void pack_streaming(i64 n, const double* x, double* y);
void unpack_streaming(i64 n, const double* x, double* y);

}  // namespace kernels
