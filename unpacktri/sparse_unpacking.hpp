// Sparse unpacking: the symmetric matrix of a sparse packed vector, in
// compressed columns whose row indices (Index, the host's index type)
// ascend within each column.
#pragma once

#include <algorithm>

#include "layout/packed_layout.hpp"

namespace unpacking {

using layout::i64;

// A diagonal element of L, halved so that L + L' gives it back. Half of
// ±2^-1074 rounds to zero, and a host's sum may drop a zero entry, losing
// the element: such an element goes into L whole instead.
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

// visit(i, j, v) for each stored entry v of the packed vector x that lies
// in the triangle of order n, as element (i, j), i >= j, of the lower
// triangle; in ascending position, so column by column with rows ascending.
// x is a vector of xcols columns: the position of a stored entry is its row
// plus its column.
template <class Index, class Visit>
void for_each_element(i64 n, const double* x, const Index* xir, const Index* xjc, i64 xcols, Visit visit)
{
    i64 j = 0;  // the column whose segment holds the position
    i64 s = 0;  // the start of that segment; both only move forward
    const auto at = [&](i64 p, double v) {
        while (p >= s + (n - j)) {
            s += n - j;
            ++j;
        }
        visit(j + (p - s), j, v);
    };
    const i64 length = layout::packed_length(n);
    if (xcols == 1) {
        const i64 first = static_cast<i64>(xjc[0]);
        const i64 end = first + entries_within_length(length, xir, xjc, xcols);
        for (i64 e = first; e < end; ++e)
            at(static_cast<i64>(xir[e]), x[e]);
        return;
    }
    const i64 columns = std::min(length, xcols);
    for (i64 c = 0; c < columns; ++c)
        for (i64 e = static_cast<i64>(xjc[c]); e < static_cast<i64>(xjc[c + 1]); ++e)
            at(c + static_cast<i64>(xir[e]), x[e]);
}

// The value that element (i, j) of the symmetric matrix takes from its
// packed v: the diagonal as stored, the rest scaled.
inline double element_value(i64 i, i64 j, double v, double scale) { return i == j ? v : v * scale; }

// counts[c] += the entries of column c of the symmetric matrix of the packed
// x, which holds the element (i, j) at (i, j) and at (j, i). An element
// whose value is zero is not stored, as a host's sparse sum drops it.
// Returns the entries of the whole matrix.
template <class Index>
i64 count_symmetric(i64 n, const double* x, const Index* xir, const Index* xjc, i64 xcols, double scale,
                    Index* counts)
{
    i64 total = 0;
    for_each_element(n, x, xir, xjc, xcols, [&](i64 i, i64 j, double v) {
        if (element_value(i, j, v, scale) == 0)
            return;
        ++counts[j];
        if (i != j) {
            ++counts[i];
            ++total;
        }
        ++total;
    });
    return total;
}

// yjc[c + 1] = the start of column c, from the counts of count_symmetric:
// where fill_symmetric writes the first entry of column c.
template <class Index>
void column_starts(i64 n, const Index* counts, Index* yjc)
{
    Index start = 0;
    yjc[0] = 0;
    for (i64 c = 0; c < n; ++c) {
        yjc[c + 1] = start;
        start += counts[c];
    }
}

// The symmetric matrix of the packed x into (y, yir, yjc), sized by
// count_symmetric and with yjc from column_starts. Column c gets the
// elements (c, r), r < c, of the earlier columns first, then its own
// (i, c), i >= c: elements arrive column by column, so all of the first
// are in place before the second begin, and each column's rows ascend.
// yjc[c + 1] is column c's next free entry, and so its end at the finish.
template <class Index>
void fill_symmetric(i64 n, const double* x, const Index* xir, const Index* xjc, i64 xcols, double scale,
                    double* y, Index* yir, Index* yjc)
{
    for_each_element(n, x, xir, xjc, xcols, [&](i64 i, i64 j, double v) {
        const double w = element_value(i, j, v, scale);
        if (w == 0)
            return;
        const Index below = yjc[j + 1]++;
        yir[below] = static_cast<Index>(i);
        y[below] = w;
        if (i != j) {
            const Index above = yjc[i + 1]++;
            yir[above] = static_cast<Index>(j);
            y[above] = w;
        }
    });
}

// L, the lower triangle of the symmetric matrix of the sparse packed x with
// its diagonal halved, so that L + L' is the matrix (see unpacktri1).
template <class Index>
void unpack_sparse(i64 n, const double* x, const Index* xir, const Index* xjc, i64 xcols, double* y,
                   double scale, Index* yir, Index* yjc)
{
    i64 k = 0;
    for_each_element(n, x, xir, xjc, xcols, [&](i64 i, i64 j, double v) {
        yir[k] = static_cast<Index>(i);
        y[k++] = i == j ? halved(v) : v * scale;
        ++yjc[j + 1];
    });
    for (i64 c = 1; c <= n; ++c)
        yjc[c] += yjc[c - 1];
}

}  // namespace unpacking
