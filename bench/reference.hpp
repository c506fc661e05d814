// The literal element-by-element loops that every variant's result is
// checked against, and LAPACK's conversions with the passes they lack.
#pragma once

#include <cstddef>

#include "layout/packed_layout.hpp"

namespace bench {

using layout::i64;

// Pack column by column.
template <class T>
void literal_pack(i64 n, const T* x, T* y, T scale)
{
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i)
            *y++ = i == j ? x[i + j * n] : x[i + j * n] * scale;
}

// Fill the lower triangle, then mirror a(r, k) = a(k, r).
template <class T>
void literal_unpack(i64 n, const T* x, T* y, T scale)
{
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i, ++x)
            y[i + j * n] = i == j ? *x : *x * scale;
    for (i64 k = 1; k < n; ++k)
        for (i64 r = 0; r < k; ++r)
            y[r + k * n] = y[k + r * n];
}

// The same for the imaginary part of a Hermitian matrix: its diagonal zero,
// and unpacked, its upper triangle the negated lower one.
template <class T>
void literal_pack_imag(i64 n, const T* x, T* y, T scale)
{
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i)
            *y++ = i == j ? T(0) : x[i + j * n] * scale;
}

template <class T>
void literal_unpack_imag(i64 n, const T* x, T* y, T scale)
{
    for (i64 j = 0; j < n; ++j)
        for (i64 i = j; i < n; ++i, ++x)
            y[i + j * n] = i == j ? T(0) : *x * scale;
    for (i64 k = 1; k < n; ++k)
        for (i64 r = 0; r < k; ++r)
            y[r + k * n] = -y[k + r * n];
}

// The packed column of the compressed-column n×n x: its entries on or below
// the diagonal, scaled off it. Returns their count.
std::size_t literal_pack_sparse(i64 n, const double* x, const std::size_t* xir, const std::size_t* xjc,
                                double* y, std::size_t* yir);

// The symmetric n×n matrix of the packed column (x, xir) of nnz entries,
// elements of value zero not stored: yjc (n + 1, zero on entry) counted,
// then each element written into its column, and the off-diagonal ones into
// their row's column too; next is room for n column cursors.
void literal_unpack_sparse(i64 n, const double* x, const std::size_t* xir, std::size_t nnz, double* y,
                           std::size_t* yir, std::size_t* yjc, std::size_t* next);

// Whether LAPACK's dtrttp and dtpttr are linked in.
extern const bool have_lapack;

// dtrttp, then the scaling it lacks: off-diagonal elements times sqrt(2).
void lapack_pack(i64 n, const double* x, double* y);

// dtpttr, then the scaling and the mirror it lacks (bench/mirror.hpp).
void lapack_unpack(i64 n, const double* x, double* y);

}  // namespace bench
