// The modules' kernels, compiled with the modules' own flags (see
// kernels.cpp), for timing them without the host: on arrays the benchmark
// allocates once and touches before timing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernels {

using i64 = std::int64_t;

// packtri's kernel: y = the packed lower triangle of the dense n×n x.
void pack_dense(i64 n, const double* x, double* y);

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

// The same two dense kernels in single.
void pack_dense(i64 n, const float* x, float* y);
void unpack_dense(i64 n, const float* x, float* y);

// unpacktri's mirror of the lower triangle of a into the upper.
void mirror(double* a, i64 n);

// Whether stores that bypass the cache exist in this build.
extern const bool bypasses_cache;

// y = x, m doubles, in one sequential stream with stores that bypass the
// cache, built from the kernels' own vector operations: the yardstick of one
// stream (any m; only where bypasses_cache).
void stream_copy(i64 m, const double* x, double* y);

}  // namespace kernels
