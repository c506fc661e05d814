// Sparse packing: the packed lower triangle of a compressed-column n×n
// matrix whose row indices (Index, the host's index type) ascend within
// each column.
#pragma once

#include "layout/packed_layout.hpp"

namespace packing {

using layout::i64;

// The first stored entry of column j at or below the diagonal, among the
// entries [begin, end) of the column. Rows ascend, so the entries above the
// diagonal come first; stepping over them reads each row index once at most,
// and in a column of a few entries it is faster than a binary search, whose
// every step is a branch the processor cannot foresee.
template <class Index>
inline i64 first_kept(const Index* xir, i64 begin, i64 end, i64 j)
{
    i64 k = begin;
    while (k < end && static_cast<i64>(xir[k]) < j)
        ++k;
    return k;
}

// The number of stored entries of the n×n compressed-column x on or below
// the diagonal: what its packed vector holds.
template <class Index>
inline i64 entries_on_or_below_diagonal(i64 n, const Index* xir, const Index* xjc)
{
    i64 count = 0;
    for (i64 j = 0; j < n; ++j) {
        const i64 end = static_cast<i64>(xjc[j + 1]);
        count += end - first_kept(xir, static_cast<i64>(xjc[j]), end, j);
    }
    return count;
}

// The packed lower triangle of the sparse n×n x: entries above the diagonal
// dropped, stored zeros kept. y needs room for entries_on_or_below_diagonal
// of x; yjc[1] receives the count.
template <class Index>
void pack_sparse(i64 n, const double* x, const Index* xir, const Index* xjc, double* y, double scale,
                 Index* yir, Index* yjc)
{
    i64 count = 0;
    for (i64 j = 0; j < n; ++j) {
        // Row i of column j lands at base + i.
        const i64 base = j * n - layout::packed_length(j);
        const i64 end = static_cast<i64>(xjc[j + 1]);
        i64 k = first_kept(xir, static_cast<i64>(xjc[j]), end, j);
        if (k < end && static_cast<i64>(xir[k]) == j) {
            yir[count] = static_cast<Index>(base + j);
            y[count++] = x[k++];
        }
        for (; k < end; ++k, ++count) {
            yir[count] = static_cast<Index>(base + static_cast<i64>(xir[k]));
            y[count] = x[k] * scale;
        }
    }
    yjc[1] = static_cast<Index>(count);
}

}  // namespace packing
