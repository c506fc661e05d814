// The modules' kernels, compiled with the modules' own flags (see
// kernels.cpp), for timing them without the host: on arrays the benchmark
// allocates once and touches before timing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernels {

using i64 = std::int64_t;

// packtri's dense kernel: y = the packed lower triangle of the n×n x.
void pack_dense(i64 n, const double* x, double* y);
void pack_dense(i64 n, const float* x, float* y);

// The same kernels on the imaginary part of a complex Hermitian matrix.
void pack_dense_imag(i64 n, const double* x, double* y);
void pack_dense_imag(i64 n, const float* x, float* y);
void unpack_dense_imag(i64 n, const double* x, double* y);
void unpack_dense_imag(i64 n, const float* x, float* y);

// packtri's sparse kernels on the compressed columns (xir, xjc) of an n×n
// matrix, as the module runs them: the count of the kept entries, recording
// each column's first in `first` (n entries), then the copy; y and yir need
// room for the kept entries, yjc two entries.
void pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                 std::size_t* yir, std::size_t* yjc, std::size_t* first);

// unpacktri's dense kernel: y = the symmetric n×n matrix of the packed x.
void unpack_dense(i64 n, const double* x, double* y);
void unpack_dense(i64 n, const float* x, float* y);

// unpacktri's sparse kernels, as the module runs them: the symmetric n×n
// matrix of the packed column (x, xir, xjc) counted into `counts` (n
// entries and one a band, unpack_sparse_counts(n), zero on entry), its
// column starts yjc (n + 1) made from them, and the matrix filled into y and
// yir (room for all its entries), directly or, for a large vector, by bands
// through (spread_y, spread_ir), room for as many entries as the matrix.
void unpack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc, double* y,
                   std::size_t* yir, std::size_t* yjc, std::size_t* counts, double* spread_y,
                   std::size_t* spread_ir);
i64 unpack_sparse_counts(i64 n);

// Whether stores that bypass the cache exist in this build.
extern const bool bypasses_cache;

// y = x, m doubles, in one sequential stream with stores that bypass the
// cache, built from the kernels' own vector operations: the yardstick of one
// stream (any m; only where bypasses_cache).
void stream_copy(i64 m, const double* x, double* y);

}  // namespace kernels
