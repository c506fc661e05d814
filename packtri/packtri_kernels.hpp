// The packing kernels: raw arrays in, raw arrays out; nothing here knows the
// host. Sparse arrays are compressed columns whose row indices (Index, the
// host's index type) ascend within each column.
#pragma once

#include <algorithm>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace packing {

using layout::i64;

// The packed lower triangle, a column segment at a time in pairs: the last
// pair of a segment overlaps the one before when the segment is odd (the
// element shared gets the same bits twice), and the diagonal, scaled with
// the rest, is put back unscaled after.
//
// The stores go through the cache at every size. A host clears every result
// it creates: a new mapping is cleared page by page as it is first touched,
// which leaves the page in the cache for these stores to land in, and a
// block used before is cleared by calloc just before the call. Stores that
// bypass the cache would have to push those lines out first; through the
// cache, whole calls are faster at every size measured (bench/README.md).
inline void pack_dense(i64 n, const double* x, double scale, double* y)
{
    using namespace simd;
    const double* diagonal = x;
    for (i64 j = 0; j < n; ++j) {
        const i64 length = n - j;
        if (length >= 2) {
            i64 r = 0;
            for (; r + 4 <= length; r += 4) {
                put_pair(y + r, scaled(load_pair(diagonal + r), scale));
                put_pair(y + r + 2, scaled(load_pair(diagonal + r + 2), scale));
            }
            for (; r + 2 <= length; r += 2)
                put_pair(y + r, scaled(load_pair(diagonal + r), scale));
            if (r < length)
                put_pair(y + length - 2, scaled(load_pair(diagonal + length - 2), scale));
        }
        y[0] = diagonal[0];
        y += length;
        diagonal += n + 1;
    }
}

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
inline i64 kept_entries(i64 n, const Index* xir, const Index* xjc)
{
    i64 count = 0;
    for (i64 j = 0; j < n; ++j) {
        const i64 end = static_cast<i64>(xjc[j + 1]);
        count += end - first_kept(xir, static_cast<i64>(xjc[j]), end, j);
    }
    return count;
}

// y = packed lower triangle of the n×n matrix x. Dense when both flags are
// 0, sparse when both are 1; with mixed flags nothing is written. Sparse
// entries above the diagonal are dropped, stored zeros are kept; a sparse y
// needs room for kept_entries(n, xir, xjc) entries.
template <class Index>
void packtri1(i64 n, const double* x, const Index* xir, const Index* xjc, int xsparse, double* y,
              double scale, Index* yir, Index* yjc, int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
        pack_dense(n, x, scale, y);
        return;
    }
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

// y = x for a one-column x of m rows, dense or sparse (flags as in
// packtri1).
template <class Index>
void copyvec(i64 m, const double* x, const Index* xir, const Index* xjc, int xsparse, double* y, Index* yir,
             Index* yjc, int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
        // Through the cache, as pack_dense's stores.
        for (i64 k = 0; k < m; ++k)
            y[k] = x[k];
        return;
    }
    const i64 first = static_cast<i64>(xjc[0]);
    const i64 count = std::max<i64>(static_cast<i64>(xjc[1]) - first, 0);
    for (i64 t = 0; t < count; ++t) {
        yir[t] = xir[first + t];
        y[t] = x[first + t];
    }
    yjc[1] = static_cast<Index>(count);
}

}  // namespace packing
