// Dense unpacking: the full symmetric n×n matrix of a packed vector, through
// the cache or, for results too large for it, straight to memory.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace unpacking {

using layout::i64;

// y = the symmetric n×n matrix of the packed x, through the cache, four
// packed columns at a time: each pair of rows of the four is loaded once and
// stored twice, as four pairs below the diagonal and, transposed, as two rows
// of four above it. It serves results up to simd::bypass_bytes, whose lines
// the host has just cleared into the cache; its writes above the diagonal,
// rows of four across all columns, would miss the address-translation cache
// on larger ones.
inline void unpack_cached(i64 n, const double* x, double scale, double* y)
{
    using namespace simd;
    i64 j = 0;
    for (; j + 4 <= n; j += 4) {
        // Element (i, j + q) of the lower triangle is from[q][i].
        const double* from[4];
        double* column[4];
        for (i64 q = 0; q < 4; ++q) {
            from[q] = x + layout::segment_start(n, j + q) - (j + q);
            column[q] = y + (j + q) * n;
        }
        for (i64 q = 0; q < 4; ++q)
            for (i64 r = q; r < 4; ++r) {
                const double v = r == q ? from[q][j + r] : from[q][j + r] * scale;
                column[q][j + r] = v;
                column[r][j + q] = v;
            }
        i64 i = j + 4;
        for (; i + 2 <= n; i += 2) {
            pair a[4];
            for (i64 q = 0; q < 4; ++q) {
                a[q] = scaled(load_pair(from[q] + i), scale);
                put_pair(column[q] + i, a[q]);
            }
            double* above = y + j + i * n;
            put_pair(above, lows(a[0], a[1]));
            put_pair(above + 2, lows(a[2], a[3]));
            put_pair(above + n, highs(a[0], a[1]));
            put_pair(above + n + 2, highs(a[2], a[3]));
        }
        if (i < n)
            for (i64 q = 0; q < 4; ++q) {
                const double v = from[q][i] * scale;
                column[q][i] = v;
                y[j + q + i * n] = v;
            }
    }
    for (; j < n; ++j) {
        const double* from = x + layout::segment_start(n, j) - j;
        y[j + j * n] = from[j];
        for (i64 i = j + 1; i < n; ++i) {
            const double v = from[i] * scale;
            y[i + j * n] = v;
            y[j + i * n] = v;
        }
    }
}

// Element (r, k) of the symmetric matrix of the packed x: its own packed
// element on and below the diagonal, the mirror one above it.
inline double element(i64 n, const double* x, double scale, i64 r, i64 k)
{
    if (r < k)
        return x[layout::packed_position(n, k, r)] * scale;
    if (r == k)
        return x[layout::packed_position(n, k, k)];
    return x[layout::packed_position(n, r, k)] * scale;
}

// Where the cache lines of an n×n y lie in its columns. y at an address a
// multiple of 8 has lines of whole elements; those of column k begin at the
// rows congruent to phase(k) modulo 8.
struct ColumnLines {
    i64 n;
    i64 lead;  // element e of y begins a line when (lead + e) % 8 == 0

    ColumnLines(i64 n_, const double* y)
        : n(n_), lead(static_cast<i64>(reinterpret_cast<std::uintptr_t>(y) / 8 % 8))
    {}

    i64 phase(i64 k) const { return -(lead + k * n) & 7; }

    // The row at which the line of column k that holds row r begins (before
    // row 0 for the rows ahead of the column's first line).
    i64 line_of(i64 k, i64 r) const { return r - ((r - phase(k)) & 7); }

    // The first row after the last whole line of column k.
    i64 tail(i64 k) const { return line_of(k, n); }
};

// Rows [r0, r1) of column k of y, element by element and through the cache.
inline void put_rows(i64 n, const double* x, double scale, double* y, i64 k, i64 r0, i64 r1)
{
    for (i64 r = r0; r < r1; ++r)
        y[r + k * n] = element(n, x, scale, r, k);
}

// The parts of column k that are not whole lines strictly above or below the
// diagonal: the rows before its first line and after its last (each shares a
// line with the next or the previous column), and the line that holds the
// diagonal element. Two or three lines a column, element by element.
inline void put_column_edges(const ColumnLines& lines, const double* x, double scale, double* y, i64 k)
{
    const i64 n = lines.n;
    const i64 first = lines.phase(k);
    const i64 tail = lines.tail(k);
    const i64 diagonal = lines.line_of(k, k);
    put_rows(n, x, scale, y, k, 0, first);
    put_rows(n, x, scale, y, k, std::max(diagonal, first), std::min(diagonal + 8, tail));
    put_rows(n, x, scale, y, k, tail, n);
}

// The packed columns [r0, r0 + width) that a chunk reads, and the eight
// before them: where each holds row 0 of the lower triangle, so that element
// (i, r) is x[start(r) + i]. Columns past the last one repeat it.
struct Window {
    static constexpr i64 width = 16;
    i64 start[width + 8] = {};

    // From the window of the chunk before to the one of the chunk at r0.
    void move_to(i64 n, i64 r0)
    {
        for (i64 m = 0; m < 8; ++m)
            start[m] = start[m + width];
        for (i64 m = 0; m < width; ++m) {
            const i64 r = std::min(r0 + m, n - 1);
            start[m + 8] = layout::segment_start(n, r) - r;
        }
    }

    // Packed column r0 + m, m from -8 on.
    const double* column(const double* x, i64 m) const { return x + start[m + 8]; }
};

// The line of column c below the diagonal that holds row kb, if it is a
// whole one: eight consecutive elements of packed column c.
inline void stream_below(const ColumnLines& lines, const double* from, double scale, double* y, i64 c, i64 kb)
{
    using namespace simd;
    const i64 a = lines.line_of(c, kb);
    if (a <= c || a + 8 > lines.n)
        return;
    from += a;
    stream_line(y + a + c * lines.n, scaled(load_pair(from), scale), scaled(load_pair(from + 2), scale),
                scaled(load_pair(from + 4), scale), scaled(load_pair(from + 6), scale));
}

// The lines of column k above the diagonal that start in the window's rows
// [r0 - 8, r0 + width - 8): row k of the lower triangle, one element from
// each of eight packed columns.
inline void stream_above(const ColumnLines& lines, const Window& window, const double* x, double scale,
                         double* y, i64 k, i64 r0)
{
    using namespace simd;
    const double* row = x + k;
    double* column = y + k * lines.n;
    for (i64 m = lines.phase(k) + (r0 == 0 ? 8 : 0); m < Window::width; m += 8) {
        const i64 a = r0 - 8 + m;
        if (a + 8 > k)
            return;
        const i64* o = window.start + m;
        stream_line(column + a, scaled(make_pair(row[o[0]], row[o[1]]), scale),
                    scaled(make_pair(row[o[2]], row[o[3]]), scale),
                    scaled(make_pair(row[o[4]], row[o[5]]), scale),
                    scaled(make_pair(row[o[6]], row[o[7]]), scale));
    }
}

// y = the symmetric n×n matrix of the packed x, n >= 16, for a y too large
// for the cache: every cache line of y is written once and whole, straight
// to memory, and x is read from memory once, 12 bytes moved per element of y
// where a copy moves 16.
//
// The lower triangle is swept in bands of rows, each band in chunks of
// packed columns read down in step, eight rows at a time. While those rows
// are in the first-level cache they land twice: as the chunk's lines below
// the diagonal, and, with the eight packed columns before the chunk (read by
// the chunk before and still in the second-level cache), as the lines above
// the diagonal of the eight columns of y that they are row of. Reading a
// chunk's columns together keeps enough reads in flight; a band keeps the
// pages written above the diagonal few enough for the address-translation
// cache, and long enough runs of each column for the reads.
inline void unpack_streaming(i64 n, const double* x, double scale, double* y)
{
    constexpr i64 band = 2048;
    constexpr i64 ahead = 64;  // rows, 512 bytes of each column
    const ColumnLines lines(n, y);
    for (i64 k0 = 0; k0 < n; k0 += band) {
        const i64 k1 = std::min(k0 + band, n);
        for (i64 k = k0; k < k1; ++k)
            put_column_edges(lines, x, scale, y, k);
        Window window;
        for (i64 r0 = 0; r0 < k1 + 8; r0 += Window::width) {
            window.move_to(n, r0);
            const i64 r1 = std::min(r0 + Window::width, k1);
            for (i64 kb = std::max(k0, r0); kb < k1; kb += 8) {
                for (i64 m = 0; m < Window::width; ++m)
                    simd::prefetch(window.column(x, m) + std::min(kb + ahead, n - 1));
                for (i64 k = kb; k < std::min(kb + 8, k1); ++k)
                    stream_above(lines, window, x, scale, y, k, r0);
                for (i64 c = r0; c < r1; ++c)
                    stream_below(lines, window.column(x, c - r0), scale, y, c, kb);
            }
        }
    }
    simd::fence();
}

}  // namespace unpacking
