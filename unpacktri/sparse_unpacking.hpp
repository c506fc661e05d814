// Sparse unpacking: the symmetric matrix of a sparse packed vector, in
// compressed columns whose row indices (Index, the host's index type)
// ascend within each column.
#pragma once

#include <algorithm>

#include "layout/compressed_columns.hpp"
#include "layout/packed_layout.hpp"

namespace unpacking {

using layout::i64;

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

// visit(i, j, e) for each stored entry e of the packed vector that lies in
// the triangle of order n, as element (i, j), i >= j, of the lower
// triangle; in ascending position, so column by column with rows ascending.
// The vector has xcols columns: the position of a stored entry is its row
// plus its column.
template <class Index, class Visit>
void for_each_element(i64 n, const Index* xir, const Index* xjc, i64 xcols, Visit visit)
{
    i64 j = 0;  // the column whose segment holds the position
    i64 s = 0;  // the start of that segment; both only move forward
    const auto at = [&](i64 p, i64 e) {
        while (p >= s + (n - j)) {
            s += n - j;
            ++j;
        }
        visit(j + (p - s), j, e);
    };
    const i64 length = layout::packed_length(n);
    if (xcols == 1) {
        const i64 first = static_cast<i64>(xjc[0]);
        const i64 end = first + entries_within_length(length, xir, xjc, xcols);
        for (i64 e = first; e < end; ++e)
            at(static_cast<i64>(xir[e]), e);
        return;
    }
    const i64 columns = std::min(length, xcols);
    for (i64 c = 0; c < columns; ++c)
        for (i64 e = static_cast<i64>(xjc[c]); e < static_cast<i64>(xjc[c + 1]); ++e)
            at(c + static_cast<i64>(xir[e]), e);
}

// The stored values of a packed vector: its real ones, and the imaginary
// parts of a complex one (null for a real one).
struct packed_values {
    const double* re;
    const double* im;
};

// Element (i, j), i >= j, of the matrix, from entry e of the packed x: the
// diagonal as stored, the rest scaled, each part as layout::part has it.
// A real matrix's imaginary part is zero. Off the diagonal of a complex
// one, each part is what the host's sum L + L' gives, which adds a zero to
// it: a part that is zero, of either sign, is +0.
struct entry_value {
    double re, im;

    template <bool Complex>
    static entry_value of(const packed_values& x, i64 i, i64 j, i64 e, double scale)
    {
        if (i == j)
            return {x.re[e], 0};
        if constexpr (Complex)
            return {x.re[e] * scale + 0.0, x.im[e] * scale + 0.0};
        else
            return {x.re[e] * scale, 0};
    }

    // An element whose parts are all zero is not stored, as a host's sparse
    // sum drops it.
    bool stored() const { return re != 0 || im != 0; }
};

// The entries above the diagonal land in their columns far apart, each
// write a likely cache miss once the result outgrows the cache. They are
// first grouped by band, 2^shift neighbouring columns, in the room at the
// end of the result, with few streams of writes; then each band's group is
// spread over its columns, whose room is small enough to stay in the cache.
// About this many bands keep the streams' lines in the cache.
inline constexpr i64 band_target = 256;

// The shift whose bands of 2^shift columns number band_target at most.
inline i64 band_shift(i64 n)
{
    i64 shift = 0;
    while ((n >> shift) >= band_target)
        ++shift;
    return shift;
}

inline i64 band_count(i64 n, i64 shift) { return n == 0 ? 0 : ((n - 1) >> shift) + 1; }

// Whether the symmetric matrix of the packed x is filled by bands: when the
// vector holds more entries in the triangle of order n than a direct fill
// writes while its scattered writes still hit the cache.
inline constexpr i64 direct_fill_max_entries = i64{1} << 17;
template <class Index>
bool fills_in_bands(i64 n, const Index* xir, const Index* xjc, i64 xcols)
{
    return entries_within_length(layout::packed_length(n), xir, xjc, xcols) > direct_fill_max_entries;
}

// The most entries above the diagonal that one band holds: the room
// fill_symmetric_in_bands spreads a band from.
template <class Index>
i64 widest_band(i64 bands, const Index* band_counts)
{
    i64 widest = 0;
    for (i64 b = 0; b < bands; ++b)
        widest = std::max(widest, static_cast<i64>(band_counts[b]));
    return widest;
}

// counts[c] += the entries of column c of the symmetric matrix of the packed
// x, which holds the element (i, j) at (i, j) and at (j, i), and
// above(i) for each element above the diagonal, in column i. An element
// whose value is zero is not stored, as a host's sparse sum drops it.
// Returns the entries of the whole matrix.
template <bool Complex, class Index, class Above>
i64 count_symmetric_and(i64 n, const packed_values& x, const Index* xir, const Index* xjc, i64 xcols,
                        double scale, Index* counts, Above above)
{
    i64 total = 0;
    for_each_element(n, xir, xjc, xcols, [&](i64 i, i64 j, i64 e) {
        if (!entry_value::of<Complex>(x, i, j, e, scale).stored())
            return;
        ++counts[j];
        if (i != j) {
            ++counts[i];
            above(i);
            ++total;
        }
        ++total;
    });
    return total;
}

template <bool Complex, class Index>
i64 count_symmetric(i64 n, const packed_values& x, const Index* xir, const Index* xjc, i64 xcols,
                    double scale, Index* counts)
{
    return count_symmetric_and<Complex>(n, x, xir, xjc, xcols, scale, counts, [](i64) {});
}

// count_symmetric, and band_counts[b] += the entries above the diagonal in
// the columns of band b, 2^shift columns wide.
template <bool Complex, class Index>
i64 count_symmetric_in_bands(i64 n, const packed_values& x, const Index* xir, const Index* xjc, i64 xcols,
                             double scale, Index* counts, Index* band_counts, i64 shift)
{
    return count_symmetric_and<Complex>(n, x, xir, xjc, xcols, scale, counts,
                                        [&](i64 i) { ++band_counts[i >> shift]; });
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

// The parts of the stored value at y[at]: the element's, or its mirror's
// (its conjugate, a zero part +0 as the host's sum gives it) above the
// diagonal.
template <bool Complex, class Index>
void put_value(const layout::compressed_columns<Index>& y, Index at, const entry_value& v, bool mirror)
{
    y.values[at] = v.re;
    if constexpr (Complex)
        y.imag[at] = mirror ? -v.im + 0.0 : v.im;
}

// The symmetric (Hermitian, when complex) matrix of the packed x into y,
// sized by count_symmetric and with y.starts from column_starts. Column c
// gets the elements (c, r), r < c, of the earlier columns first, then its
// own (i, c), i >= c: elements arrive column by column, so all of the first
// are in place before the second begin, and each column's rows ascend.
// y.starts[c + 1] is column c's next free entry, and so its end at the
// finish.
template <bool Complex, class Index>
void fill_symmetric(i64 n, const packed_values& x, const Index* xir, const Index* xjc, i64 xcols,
                    double scale, const layout::compressed_columns<Index>& y)
{
    for_each_element(n, xir, xjc, xcols, [&](i64 i, i64 j, i64 e) {
        const entry_value v = entry_value::of<Complex>(x, i, j, e, scale);
        if (!v.stored())
            return;
        const Index below = y.starts[j + 1]++;
        y.rows[below] = static_cast<Index>(i);
        put_value<Complex>(y, below, v, false);
        if (i != j) {
            const Index above = y.starts[i + 1]++;
            y.rows[above] = static_cast<Index>(j);
            put_value<Complex>(y, above, v, true);
        }
    });
}

// fill_symmetric by bands, for an n below 2^32. The entries above the
// diagonal of band b are first written, in the order they arrive, to
// [lower + S(b), lower + S(b + 1)), lower the entries on or below the
// diagonal and S(b) those above it in the bands before b; each is the value
// and the row times 2^shift plus the column within the band. Then, band by
// band in ascending order, the group is spread over the band's columns,
// which then get their entries on or below the diagonal; a group that
// overlaps its band's columns is first copied to spread, of widest_band
// entries. A band's columns end at S(b + 1) + (entries on or below the
// diagonal before them), no later than lower + S(b + 1): writing them never
// reaches the groups still waiting. band_counts, from
// count_symmetric_in_bands with the same shift, is used up.
template <bool Complex, class Index>
void fill_symmetric_in_bands(i64 n, const packed_values& x, const Index* xir, const Index* xjc, i64 xcols,
                             double scale, i64 entries, i64 shift, Index* band_counts,
                             const layout::value_index_pairs<Index>& spread,
                             const layout::compressed_columns<Index>& y)
{
    const i64 bands = band_count(n, shift);
    i64 above = 0;
    for (i64 b = 0; b < bands; ++b)
        above += static_cast<i64>(band_counts[b]);
    // band_counts[b] becomes the next free entry of band b's group, and so
    // its end once all are written.
    Index next = static_cast<Index>(entries - above);
    const Index lower = next;
    for (i64 b = 0; b < bands; ++b) {
        const Index count = band_counts[b];
        band_counts[b] = next;
        next += count;
    }
    const i64 in_band = (i64{1} << shift) - 1;
    for_each_element(n, xir, xjc, xcols, [&](i64 i, i64 j, i64 e) {
        const entry_value v = entry_value::of<Complex>(x, i, j, e, scale);
        if (!v.stored() || i == j)
            return;
        const Index at = band_counts[i >> shift]++;
        y.rows[at] = static_cast<Index>((j << shift) | (i & in_band));
        put_value<Complex>(y, at, v, true);
    });
    i64 band = -1;
    const auto spread_through = [&](i64 last) {
        for (; band < last; ++band) {
            const i64 b = band + 1;
            const i64 begin = static_cast<i64>(b == 0 ? lower : band_counts[b - 1]);
            const i64 count = static_cast<i64>(band_counts[b]) - begin;
            const i64 first_column = b << shift;
            const i64 end_column = std::min(n, first_column + in_band + 1);
            const i64 region_end = end_column < n ? static_cast<i64>(y.starts[end_column + 1]) : entries;
            // A group that lies past its band's columns is read in place.
            const double* from_re = y.values + begin;
            const double* from_im = Complex ? y.imag + begin : nullptr;
            const Index* from_ir = y.rows + begin;
            if (region_end > begin) {
                for (i64 t = 0; t < count; ++t) {
                    spread.values[t] = y.values[begin + t];
                    if constexpr (Complex)
                        spread.imag[t] = y.imag[begin + t];
                    spread.indices[t] = y.rows[begin + t];
                }
                from_re = spread.values;
                from_im = spread.imag;
                from_ir = spread.indices;
            }
            for (i64 t = 0; t < count; ++t) {
                const i64 code = static_cast<i64>(from_ir[t]);
                const Index at = y.starts[first_column + (code & in_band) + 1]++;
                y.rows[at] = static_cast<Index>(code >> shift);
                y.values[at] = from_re[t];
                if constexpr (Complex)
                    y.imag[at] = from_im[t];
            }
        }
    };
    for_each_element(n, xir, xjc, xcols, [&](i64 i, i64 j, i64 e) {
        const entry_value v = entry_value::of<Complex>(x, i, j, e, scale);
        if (!v.stored())
            return;
        spread_through(j >> shift);
        const Index at = y.starts[j + 1]++;
        y.rows[at] = static_cast<Index>(i);
        put_value<Complex>(y, at, v, false);
    });
    spread_through(bands - 1);
}

template <bool Complex, class Index, class Room>
void unpack_sparse_parts(i64 n, const packed_values& x, const Index* xir, const Index* xjc, i64 xcols,
                         double scale, Room& room)
{
    const bool in_bands = fills_in_bands(n, xir, xjc, xcols);
    const i64 shift = in_bands ? band_shift(n) : 0;
    const i64 bands = in_bands ? band_count(n, shift) : 0;
    Index* counts = room.counters(n + bands);
    if (!in_bands) {
        const i64 entries = count_symmetric<Complex>(n, x, xir, xjc, xcols, scale, counts);
        const layout::compressed_columns<Index> y = room.result(entries);
        column_starts(n, static_cast<const Index*>(counts), y.starts);
        fill_symmetric<Complex>(n, x, xir, xjc, xcols, scale, y);
        return;
    }
    Index* band_counts = counts + n;
    const i64 entries =
        count_symmetric_in_bands<Complex>(n, x, xir, xjc, xcols, scale, counts, band_counts, shift);
    const layout::compressed_columns<Index> y = room.result(entries);
    column_starts(n, static_cast<const Index*>(counts), y.starts);
    const layout::value_index_pairs<Index> spread = room.pairs(widest_band(bands, band_counts));
    fill_symmetric_in_bands<Complex>(n, x, xir, xjc, xcols, scale, entries, shift, band_counts, spread, y);
}

// The whole unpacking of the sparse packed x (xcols columns), with
// imaginary part xi when it is complex, into the symmetric (Hermitian)
// matrix of order n, each step asking `room` for the memory it needs first:
// room.counters(k) gives k zeroed counters, working space for the columns'
// and the bands' counts; room.result(entries) the matrix with room for
// exactly its entries (and their imaginary parts when x has them);
// room.pairs(k), for a fill by bands, working space for the widest band.
// Directly when the result's scattered writes still hit the cache, else by
// bands.
template <class Index, class Room>
void unpack_sparse_matrix(i64 n, const double* x, const double* xi, const Index* xir, const Index* xjc,
                          i64 xcols, double scale, Room& room)
{
    if (xi != nullptr)
        unpack_sparse_parts<true>(n, {x, xi}, xir, xjc, xcols, scale, room);
    else
        unpack_sparse_parts<false>(n, {x, nullptr}, xir, xjc, xcols, scale, room);
}

}  // namespace unpacking
