// Sparse packing: the packed lower triangle of a compressed-column n×n
// matrix whose row indices (Index, the host's index type) ascend within
// each column.
#pragma once

#include "layout/compressed_columns.hpp"
#include "layout/packed_layout.hpp"

namespace packing {

using layout::i64;

// Columns of up to this many entries are read in one fixed-width step, and
// up to copy_width kept entries are written in one: the same work for every
// such column, with no branch on where the diagonal falls.
inline constexpr i64 scan_width = 16;
inline constexpr i64 copy_width = 8;

// The entries of column j above the diagonal, among its entries
// [begin, end); rows ascend, so they are the first ones. A short column is
// searched by halving a window of scan_width entries, each step a load and a
// compare that no branch depends on, when the array has that many entries
// from begin on.
template <class Index>
inline i64 entries_above(const Index* xir, i64 begin, i64 end, i64 stored, i64 j)
{
    const i64 length = end - begin;
    i64 above = 0;
    if (length <= scan_width && begin + scan_width <= stored) {
        const Index* rows = xir + begin;
        for (i64 step = scan_width / 2; step > 0; step /= 2) {
            const i64 at = above + step - 1;
            above += static_cast<i64>(at < length && static_cast<i64>(rows[at]) < j) * step;
        }
        above += static_cast<i64>(above < length && static_cast<i64>(rows[above]) < j);
        return above;
    }
    while (above < length && static_cast<i64>(xir[begin + above]) < j)
        ++above;
    return above;
}

// The number of stored entries of the n×n compressed-column x on or below
// the diagonal: what its packed vector holds. first[j] receives the index of
// column j's first such entry (its end when it has none).
template <class Index>
inline i64 entries_on_or_below_diagonal(i64 n, const Index* xir, const Index* xjc, Index* first)
{
    const i64 stored = static_cast<i64>(xjc[n]);
    i64 above = 0;
    for (i64 j = 0; j < n; ++j) {
        const i64 begin = static_cast<i64>(xjc[j]);
        const i64 here = entries_above(xir, begin, static_cast<i64>(xjc[j + 1]), stored, j);
        first[j] = static_cast<Index>(begin + here);
        above += here;
    }
    return stored - static_cast<i64>(xjc[0]) - above;
}

// The packed lower triangle of the sparse n×n x, P of a matrix: entries
// above the diagonal dropped, stored zeros kept. y needs room for
// entries_on_or_below_diagonal of x; yjc[1] receives the count. first is
// what entries_on_or_below_diagonal recorded.
template <layout::part P, class Index>
void pack_sparse(i64 n, const double* x, const Index* xir, const Index* xjc, double* y, double scale,
                 Index* yir, Index* yjc, const Index* first)
{
    const auto kept_from = [&](i64 j) { return static_cast<i64>(first[j]); };
    // The last columns, which keep copy_width entries at least between them,
    // are written entry by entry; every column before may write copy_width
    // entries whatever it keeps, since those beyond its own are written over
    // by later columns (and as many are there to read).
    i64 tail = n;
    for (i64 kept = 0; tail > 0 && kept < copy_width; --tail)
        kept += static_cast<i64>(xjc[tail]) - kept_from(tail - 1);
    i64 count = 0;
    for (i64 j = 0; j < n; ++j) {
        // Row i of column j lands at base + i.
        const i64 base = layout::segment_start(n, j) - j;
        const i64 end = static_cast<i64>(xjc[j + 1]);
        const i64 k = kept_from(j);
        const i64 kept = end - k;
        if (j < tail && kept <= copy_width) {
            const bool diagonal = kept > 0 && static_cast<i64>(xir[k]) == j;
            yir[count] = static_cast<Index>(base + static_cast<i64>(xir[k]));
            y[count] = diagonal ? layout::on_diagonal<P>(x[k]) : x[k] * scale;
            for (i64 t = 1; t < copy_width; ++t) {
                yir[count + t] = static_cast<Index>(base + static_cast<i64>(xir[k + t]));
                y[count + t] = x[k + t] * scale;
            }
            count += kept;
            continue;
        }
        // The diagonal, when stored, is the column's first kept entry.
        i64 q = k;
        if (q < end && static_cast<i64>(xir[q]) == j) {
            yir[count] = static_cast<Index>(base + j);
            y[count++] = layout::on_diagonal<P>(x[q++]);
        }
        for (; q < end; ++q, ++count) {
            yir[count] = static_cast<Index>(base + static_cast<i64>(xir[q]));
            y[count] = x[q] * scale;
        }
    }
    yjc[1] = static_cast<Index>(count);
}

// The whole packing of the sparse n×n x, with imaginary part xi when it is
// complex, each step asking `room` for the memory it needs first:
// room.indices(n) gives working space for each column's first kept entry,
// room.result(kept) the packed column with room for exactly its kept
// entries (and their imaginary parts when x has them). The imaginary part
// is packed as the real one is, and writes the same rows again.
template <class Index, class Room>
void pack_sparse_matrix(i64 n, const double* x, const double* xi, const Index* xir, const Index* xjc,
                        double scale, Room& room)
{
    Index* first = room.indices(n);
    const i64 kept = entries_on_or_below_diagonal(n, xir, xjc, first);
    const layout::compressed_columns<Index> y = room.result(kept);
    y.starts[0] = 0;
    pack_sparse<layout::part::real>(n, x, xir, xjc, y.values, scale, y.rows, y.starts,
                                    static_cast<const Index*>(first));
    if (xi != nullptr)
        pack_sparse<layout::part::imaginary>(n, xi, xir, xjc, y.imag, scale, y.rows, y.starts,
                                             static_cast<const Index*>(first));
}

}  // namespace packing
