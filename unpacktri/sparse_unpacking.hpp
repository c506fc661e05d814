// Sparse unpacking: the scaled lower triangle L of a sparse packed vector,
// in compressed columns whose row indices (Index, the host's index type)
// ascend within each column.
#pragma once

#include <algorithm>

#include "layout/packed_layout.hpp"

namespace unpacking {

using layout::i64;

// A diagonal element of L, halved so that L + L' gives it back. Half of
// ±2^-1074 rounds to zero, and a host's sum may drop a zero entry, losing
// the element: such an element goes into L whole instead, and
// restore_diagonal puts right its doubled sum.
inline double halved(double v)
{
    const double half = v * 0.5;
    return half == 0 && v != 0 ? v : half;
}

// The number of stored entries of the sparse vector (xir, xjc, xcols
// columns) whose position lies below length.
template <class Index>
i64 entries_within_length(i64 length, const Index* xir, const Index* xjc, i64 xcols)
{
    if (xcols != 1)  // a row: the entry of column c has position c
        return static_cast<i64>(xjc[std::min(length, xcols)] - xjc[0]);
    const Index* begin = xir + xjc[0];
    const Index* end = xir + xjc[1];
    return std::lower_bound(begin, end, static_cast<Index>(length)) - begin;
}

// L, the lower triangle of the symmetric matrix of the sparse packed x with
// its diagonal halved, so that L + L' is the matrix (see unpacktri1).
template <class Index>
void unpack_sparse(i64 n, const double* x, const Index* xir, const Index* xjc, i64 xcols, double* y,
                   double scale, Index* yir, Index* yjc)
{
    const i64 first = static_cast<i64>(xjc[0]);
    const i64 kept = entries_within_length(layout::packed_length(n), xir, xjc, xcols);
    i64 c = 0;  // the input column that holds the current entry
    i64 j = 0;  // the column whose segment holds its position
    i64 s = 0;  // the start of that segment; all three only move forward
    for (i64 k = 0; k < kept; ++k) {
        const i64 e = first + k;
        while (static_cast<i64>(xjc[c + 1]) <= e)
            ++c;
        const i64 p = static_cast<i64>(xir[e]) + c;
        while (p >= s + (n - j)) {
            s += n - j;
            ++j;
        }
        const i64 r = p - s;
        yir[k] = static_cast<Index>(j + r);
        y[k] = r == 0 ? halved(x[e]) : x[e] * scale;
        ++yjc[j + 1];
    }
    for (i64 i = 1; i <= n; ++i)
        yjc[i] += yjc[i - 1];
}

// Halving a subnormal diagonal element with its last bit set rounds, so the
// sum L + L' can miss it by one unit in the last place (or, by halved(), be
// twice it). Put the packed values back on the diagonal of the sum
// r = L + L'. The diagonal is searched for rather than counted to, since a
// host's sum may drop stored zeros elsewhere in the column.
template <class Index>
void restore_diagonal(i64 n, const double* x, const Index* lir, const Index* ljc, double* r, const Index* rir,
                      const Index* rjc)
{
    for (i64 j = 0; j < n; ++j) {
        const i64 first = static_cast<i64>(ljc[j]);
        if (first == static_cast<i64>(ljc[j + 1]) || static_cast<i64>(lir[first]) != j)
            continue;
        const Index* begin = rir + rjc[j];
        const Index* end = rir + rjc[j + 1];
        const Index* at = std::lower_bound(begin, end, static_cast<Index>(j));
        if (at != end && static_cast<i64>(*at) == j)
            r[at - rir] = x[first];
    }
}

}  // namespace unpacking
