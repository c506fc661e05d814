// The unpacking kernels: raw arrays in, raw arrays out; nothing here knows
// the host. Sparse arrays are compressed columns whose row indices (Index,
// the host's index type) ascend within each column.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace unpacking {

using layout::i64;

// y = the symmetric n×n matrix of the packed x, for a y that stays in the
// cache, four packed columns at a time: each pair of rows of the four is
// loaded once and stored twice, as four pairs below the diagonal and,
// transposed, as two rows of four above it.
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

// Rows [r0, r1) of column k of y, element by element and through the cache:
// the few lines that hold the diagonal or straddle a column boundary.
inline void put_rows(i64 n, const double* x, double scale, double* y, i64 k, i64 r0, i64 r1)
{
    for (i64 r = r0; r < r1; ++r)
        y[r + k * n] = element(n, x, scale, r, k);
}

// y = the symmetric n×n matrix of the packed x, n >= 16, for a y too large
// for the cache: every cache line of y is written once and whole, straight
// to memory, and x is read from memory once. This is the fill and the
// mirror in one pass, 12 bytes moved per element of y where a copy moves 16.
//
// The lines of column k start at the rows congruent to its phase modulo 8
// (a y at an address a multiple of 8 has lines made of whole elements). A
// line below the diagonal, rows [a, a+8) with a > k, is eight consecutive
// elements of packed column k. A line above it, a + 8 <= k, is row k of the
// lower triangle in columns a..a+7, one element from each of eight packed
// columns.
//
// The lower triangle is swept in bands of rows [k0, k0+band) and each band
// in chunks of packed columns [r0, r0+chunk), eight rows at a time. A
// chunk's rows land twice while they are in the first-level cache: as the
// chunk's own lines below the diagonal, and, with the eight columns before
// the chunk (read by the chunk before, and still in the second-level cache),
// as the band's lines above the diagonal that start in [r0-8, r0+chunk-8).
// So each column above the diagonal is written two lines at a time, which
// memory takes at full speed where single lines scattered over many columns
// cost twice as much; and a band keeps the pages it writes above the
// diagonal few enough for the address-translation cache. The lines that
// hold the diagonal or straddle a column boundary, two or three a column,
// are written element by element.
inline void unpack_streaming(i64 n, const double* x, double scale, double* y)
{
    using namespace simd;
    constexpr i64 band = 2048;
    constexpr i64 chunk = 16;
    constexpr i64 ahead = 64;  // rows, 512 bytes of each column
    // Element e of y begins a cache line when (lead + e) % 8 == 0.
    const i64 lead = static_cast<i64>(reinterpret_cast<std::uintptr_t>(y) / 8 % 8);
    const auto phase = [&](i64 k) { return -(lead + k * n) & 7; };
    const auto tail = [&](i64 k) { return phase(k) + ((n - phase(k)) & ~i64{7}); };
    // Element (i, r) of the lower triangle is x[start(r) + i].
    const auto start = [n](i64 r) { return layout::segment_start(n, r) - r; };

    for (i64 k0 = 0; k0 < n; k0 += band) {
        const i64 k1 = std::min(k0 + band, n);
        for (i64 j = k0; j < k1; ++j) {
            const i64 f = phase(j);
            put_rows(n, x, scale, y, j, 0, f);
            if (j > 0)
                put_rows(n, x, scale, y, j - 1, tail(j - 1), n);
            if (j >= f) {
                const i64 a = f + ((j - f) & ~i64{7});
                if (a + 8 <= n)
                    put_rows(n, x, scale, y, j, a, a + 8);
            }
        }
        if (k1 == n)
            put_rows(n, x, scale, y, n - 1, tail(n - 1), n);

        // The starts of the eight columns before the chunk and of the chunk's.
        i64 window[chunk + 8] = {};
        for (i64 r0 = 0; r0 < k1 + 8; r0 += chunk) {
            for (i64 m = 0; m < 8; ++m)
                window[m] = window[m + chunk];
            for (i64 m = 0; m < chunk; ++m)
                window[m + 8] = start(std::min(r0 + m, n - 1));
            const i64 j1 = std::min(r0 + chunk, k1);
            for (i64 kb = std::max(k0, r0); kb < k1; kb += 8) {
                // The chunk's columns are read down in step; asking for their
                // rows well ahead keeps that many reads in flight.
                for (i64 m = 8; m < chunk + 8; ++m)
                    prefetch(x + window[m] + std::min(kb + ahead, n - 1));
                const i64 kend = std::min(kb + 8, k1);
                for (i64 k = kb; k < kend; ++k) {
                    const double* row = x + k;
                    double* column = y + k * n;
                    for (i64 m = phase(k) + (r0 == 0 ? 8 : 0); m < chunk; m += 8) {
                        const i64 a = r0 - 8 + m;
                        if (a + 8 > k)
                            break;
                        const i64* o = window + m;
                        stream_line(column + a, scaled(make_pair(row[o[0]], row[o[1]]), scale),
                                    scaled(make_pair(row[o[2]], row[o[3]]), scale),
                                    scaled(make_pair(row[o[4]], row[o[5]]), scale),
                                    scaled(make_pair(row[o[6]], row[o[7]]), scale));
                    }
                }
                // The lines below the diagonal whose rows all lie in
                // [kb - 7, kb + 7], just read.
                for (i64 j = r0; j < j1; ++j) {
                    const i64 a = kb - ((kb - phase(j)) & 7);
                    if (a <= j || a + 8 > n)
                        continue;
                    const double* from = x + window[j - r0 + 8] + a;
                    stream_line(y + a + j * n, scaled(load_pair(from), scale),
                                scaled(load_pair(from + 2), scale), scaled(load_pair(from + 4), scale),
                                scaled(load_pair(from + 6), scale));
                }
            }
        }
    }
    fence();
}

// a(r, k) = a(k, r) for r < k: the upper triangle of the n×n matrix a from
// its lower triangle. Tile by tile, so that the rows read and the columns
// written both stay in the cache while a tile is done.
inline void sym(double* a, i64 n)
{
    constexpr i64 tile = 32;
    for (i64 k0 = 0; k0 < n; k0 += tile) {
        const i64 k1 = std::min(k0 + tile, n);
        for (i64 r0 = 0; r0 <= k0; r0 += tile)
            for (i64 k = k0; k < k1; ++k) {
                const i64 r1 = std::min(r0 + tile, k);
                for (i64 r = r0; r < r1; ++r)
                    a[r + k * n] = a[k + r * n];
            }
    }
}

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
i64 kept_entries(i64 length, const Index* xir, const Index* xjc, i64 xcols)
{
    if (xcols != 1)  // a row: the entry of column c has position c
        return static_cast<i64>(xjc[std::min(length, xcols)] - xjc[0]);
    const Index* begin = xir + xjc[0];
    const Index* end = xir + xjc[1];
    return std::lower_bound(begin, end, static_cast<Index>(length)) - begin;
}

// Dense (both flags 0): y = the full symmetric n×n matrix of the packed x.
//
// Sparse (both flags 1): y = L, the lower triangle of that matrix with its
// diagonal halved, so that L + L' is the matrix. x is a vector of xcols
// columns; the position of a stored entry is its row plus its column, which
// is its row in a column vector and its column in a row vector. Entries at
// positions beyond the triangle are ignored. L's column starts must be 0 on
// entry; L receives the kept entries in their stored order.
//
// Output flag 0 with input flag 1 only mirrors y; input flag 0 with output
// flag 1 does nothing.
template <class Index>
void unpacktri1(i64 n, const double* x, const Index* xir, const Index* xjc, i64 xcols, int xsparse, double* y,
                double scale, Index* yir, Index* yjc, int ysparse)
{
    if (xsparse == 0 && ysparse == 0) {
        // Bypassing the cache pays from bypass_bytes on, and needs whole
        // doubles in whole lines.
        if (simd::bypasses_cache && n >= 16 && n > simd::bypass_bytes / 8 / n &&
            reinterpret_cast<std::uintptr_t>(y) % 8 == 0) {
            unpack_streaming(n, x, scale, y);
            return;
        }
        unpack_cached(n, x, scale, y);
        return;
    }
    if (ysparse == 0) {
        sym(y, n);
        return;
    }
    if (xsparse == 0)
        return;

    const i64 first = static_cast<i64>(xjc[0]);
    const i64 kept = kept_entries(layout::packed_length(n), xir, xjc, xcols);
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
