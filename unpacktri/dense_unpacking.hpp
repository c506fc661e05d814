// Dense unpacking: the full symmetric n×n matrix of a packed vector, through
// the cache or, for results too large for it, straight to memory.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace unpacking {

using layout::i64;
using layout::part;

// A register's worth of elements above the diagonal, from the same
// elements below it, as P mirrors them.
template <part P, class Register>
Register mirrored_register(Register v)
{
    if constexpr (P == part::real)
        return v;
    else
        return simd::negated(v);
}

// y = the symmetric n×n matrix of the packed x, through the cache, four
// packed columns at a time: each register's worth of rows of the four is
// loaded once and stored twice, as four registers below the diagonal and,
// transposed, as rows of four above it. It serves results up to the size
// from which unpacking bypasses the cache (layout/store_kinds.hpp), whose
// lines the host has just cleared into the cache; its writes above the
// diagonal, rows of four across all columns, would miss the
// address-translation cache on larger ones.
template <part P = part::real, class T>
void unpack_cached(i64 n, const T* x, T scale, T* y)
{
    using namespace simd;
    constexpr i64 w = lanes<T>;
    i64 j = 0;
    // Element (i, j) of the lower triangle is start[i] for the column j at
    // hand, carried from each column to the next rather than worked out
    // anew (a product and a halving that a small matrix feels): column j's
    // n - j packed elements are followed by column j + 1's, whose first row
    // is one further down, so start moves on by n - j - 1.
    const T* start = x;
    for (; j + 4 <= n; j += 4) {
        // Element (i, j + q) of the lower triangle is from[q][i].
        const T* from[4];
        T* column[4];
        for (i64 q = 0; q < 4; ++q) {
            from[q] = start;
            start += n - (j + q) - 1;
            column[q] = y + (j + q) * n;
        }
        for (i64 q = 0; q < 4; ++q)
            for (i64 r = q; r < 4; ++r) {
                if (r == q) {
                    column[q][j + q] = layout::on_diagonal<P>(from[q][j + q]);
                    continue;
                }
                const T v = from[q][j + r] * scale;
                column[q][j + r] = v;
                column[r][j + q] = layout::mirrored<P>(v);
            }
        i64 i = j + 4;
        for (; i + w <= n; i += w) {
            reg<T> a[4];
            for (i64 q = 0; q < 4; ++q) {
                const reg<T> v = scaled(load(from[q] + i), scale);
                put(column[q] + i, v);
                a[q] = mirrored_register<P>(v);
            }
            put_transposed(y + j + i * n, n, a);
        }
        for (; i < n; ++i)
            for (i64 q = 0; q < 4; ++q) {
                const T v = from[q][i] * scale;
                column[q][i] = v;
                y[j + q + i * n] = layout::mirrored<P>(v);
            }
    }
    // The last columns, fewer than four, each with fewer than four elements
    // below the diagonal: bounded so, the loop stays plain scalar code, which
    // is all a matrix of order 1 to 3 runs.
    for (; j < n; ++j) {
        const T* from = start;
        start += n - j - 1;
        y[j + j * n] = layout::on_diagonal<P>(from[j]);
        for (i64 i = j + 1; i < n && i < j + 4; ++i) {
            const T v = from[i] * scale;
            y[i + j * n] = v;
            y[j + i * n] = layout::mirrored<P>(v);
        }
    }
}

// Element (r, k) of the symmetric matrix of the packed x: its own packed
// element on and below the diagonal, the mirror one above it, as P has them.
template <part P, class T>
T element(i64 n, const T* x, T scale, i64 r, i64 k)
{
    if (r < k)
        return layout::mirrored<P>(x[layout::packed_position(n, k, r)] * scale);
    if (r == k)
        return layout::on_diagonal<P>(x[layout::packed_position(n, k, k)]);
    return x[layout::packed_position(n, r, k)] * scale;
}

// The streaming kernel's geometry. A line is simd::line_elements<T> elements
// of y; the lower triangle is swept in bands of band_rows rows; a chunk reads
// chunk_lines lines' worth of packed columns in step; the reads run
// prefetch_bytes ahead in each column.
inline constexpr i64 band_rows = 2048;
inline constexpr i64 chunk_lines = 2;
inline constexpr i64 prefetch_bytes = 512;

// The smallest order the streaming kernel takes: two lines, so that every
// column has a line of its own beside the ones it shares.
template <class T>
inline constexpr i64 streaming_min_order = 2 * simd::line_elements<T>;

// Where the cache lines of an n×n y lie in its columns. y at an address a
// multiple of sizeof(T) has lines of whole elements; those of column k begin
// at the rows congruent to phase(k) modulo a line.
template <class T>
struct ColumnLines {
    static constexpr i64 line = simd::line_elements<T>;
    i64 n;
    i64 lead;  // element e of y begins a line when (lead + e) % line == 0

    ColumnLines(i64 n_, const T* y)
        : n(n_), lead(static_cast<i64>(reinterpret_cast<std::uintptr_t>(y) / sizeof(T) % line))
    {}

    i64 phase(i64 k) const { return -(lead + k * n) & (line - 1); }

    // The row at which the line of column k that holds row r begins (before
    // row 0 for the rows ahead of the column's first line).
    i64 line_of(i64 k, i64 r) const { return r - ((r - phase(k)) & (line - 1)); }

    // The first row after the last whole line of column k.
    i64 tail(i64 k) const { return line_of(k, n); }
};

// Rows [r0, r1) of column k of y, element by element and through the cache.
template <part P, class T>
void put_rows(i64 n, const T* x, T scale, T* y, i64 k, i64 r0, i64 r1)
{
    for (i64 r = r0; r < r1; ++r)
        y[r + k * n] = element<P>(n, x, scale, r, k);
}

// The parts of column k that are not whole lines strictly above or below the
// diagonal: the rows before its first line and after its last (each shares a
// line with the next or the previous column), and the line that holds the
// diagonal element. Two or three lines a column, element by element.
template <part P, class T>
void put_column_edges(const ColumnLines<T>& lines, const T* x, T scale, T* y, i64 k)
{
    const i64 n = lines.n;
    const i64 first = lines.phase(k);
    const i64 tail = lines.tail(k);
    const i64 diagonal = lines.line_of(k, k);
    put_rows<P>(n, x, scale, y, k, 0, first);
    put_rows<P>(n, x, scale, y, k, std::max(diagonal, first), std::min(diagonal + lines.line, tail));
    put_rows<P>(n, x, scale, y, k, tail, n);
}

// The packed columns [r0, r0 + width) that a chunk reads, and the line's
// worth before them: where each holds row 0 of the lower triangle, so that
// element (i, r) is x[start(r) + i]. Columns past the last one repeat it.
template <class T>
struct Window {
    static constexpr i64 line = simd::line_elements<T>;
    static constexpr i64 width = chunk_lines * line;
    i64 start[width + line] = {};

    // From the window of the chunk before to the one of the chunk at r0.
    void move_to(i64 n, i64 r0)
    {
        for (i64 m = 0; m < line; ++m)
            start[m] = start[m + width];
        for (i64 m = 0; m < width; ++m) {
            const i64 r = std::min(r0 + m, n - 1);
            start[m + line] = layout::segment_start(n, r) - r;
        }
    }

    // Packed column r0 + m, m from -line on.
    const T* column(const T* x, i64 m) const { return x + start[m + line]; }
};

// The line of column c below the diagonal that holds row kb, if it is a
// whole one: a line's worth of consecutive elements of packed column c.
template <class T>
void stream_below(const ColumnLines<T>& lines, const T* from, T scale, T* y, i64 c, i64 kb)
{
    using namespace simd;
    constexpr i64 line = line_elements<T>, w = lanes<T>;
    const i64 a = lines.line_of(c, kb);
    if (a <= c || a + line > lines.n)
        return;
    from += a;
    reg<T> v[line / w];
    for (i64 q = 0; q < line / w; ++q)
        v[q] = scaled(load(from + q * w), scale);
    stream_line(y + a + c * lines.n, v);
}

// The lines of column k above the diagonal that start in the window's rows
// [r0 - line, r0 + width - line): row k of the lower triangle, one element
// from each of a line's worth of packed columns.
template <part P, class T>
void stream_above(const ColumnLines<T>& lines, const Window<T>& window, const T* x, T scale, T* y, i64 k,
                  i64 r0)
{
    using namespace simd;
    constexpr i64 line = line_elements<T>, w = lanes<T>;
    const T* row = x + k;
    T* column = y + k * lines.n;
    for (i64 m = lines.phase(k) + (r0 == 0 ? line : 0); m < Window<T>::width; m += line) {
        const i64 a = r0 - line + m;
        if (a + line > k)
            return;
        const i64* o = window.start + m;
        reg<T> v[line / w];
        for (i64 q = 0; q < line / w; ++q)
            v[q] = mirrored_register<P>(scaled(gather(row, o + q * w), scale));
        stream_line(column + a, v);
    }
}

// y = the symmetric n×n matrix of the packed x, n >= streaming_min_order,
// for a y too large for the cache: every cache line of y is written once and
// whole, straight to memory, and x is read from memory once, 1.5 elements
// moved per element of y where a copy moves 2.
//
// The lower triangle is swept in bands of rows, each band in chunks of
// packed columns read down in step, a line's worth of rows at a time. While
// those rows are in the first-level cache they land twice: as the chunk's
// lines below the diagonal, and, with the line's worth of packed columns
// before the chunk (read by the chunk before and still in the second-level
// cache), as the lines above the diagonal of the columns of y that they are
// row of. Reading a chunk's columns together keeps enough reads in flight; a
// band keeps the pages written above the diagonal few enough for the
// address-translation cache, and long enough runs of each column for the
// reads.
template <part P = part::real, class T>
void unpack_streaming(i64 n, const T* x, T scale, T* y)
{
    constexpr i64 line = simd::line_elements<T>;
    constexpr i64 ahead = prefetch_bytes / static_cast<i64>(sizeof(T));
    const ColumnLines<T> lines(n, y);
    for (i64 k0 = 0; k0 < n; k0 += band_rows) {
        const i64 k1 = std::min(k0 + band_rows, n);
        for (i64 k = k0; k < k1; ++k)
            put_column_edges<P>(lines, x, scale, y, k);
        Window<T> window;
        for (i64 r0 = 0; r0 < k1 + line; r0 += Window<T>::width) {
            window.move_to(n, r0);
            const i64 r1 = std::min(r0 + Window<T>::width, k1);
            for (i64 kb = std::max(k0, r0); kb < k1; kb += line) {
                for (i64 m = 0; m < Window<T>::width; ++m)
                    simd::prefetch(window.column(x, m) + std::min(kb + ahead, n - 1));
                for (i64 k = kb; k < std::min(kb + line, k1); ++k)
                    stream_above<P>(lines, window, x, scale, y, k, r0);
                for (i64 c = r0; c < r1; ++c)
                    stream_below(lines, window.column(x, c - r0), scale, y, c, kb);
            }
        }
    }
    simd::fence();
}

}  // namespace unpacking
