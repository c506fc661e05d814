// Dense packing: the packed lower triangle of a column-major n×n matrix.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace packing {

using layout::i64;

// The packed lower triangle, a column segment at a time in registers: the
// last register of a segment overlaps the one before when the segment is not
// a whole number of them (the elements shared get the same bits twice),
// segments shorter than a register go element by element, and the diagonal,
// scaled with the rest, is put back unscaled after (as P has it). Its
// stores go through the cache, which suits a result the host has just
// cleared into it.
template <layout::part P = layout::part::real, class T>
void pack_dense(i64 n, const T* x, T scale, T* y)
{
    using namespace simd;
    constexpr i64 w = lanes<T>;
    const T* diagonal = x;
    for (i64 j = 0; j < n; ++j) {
        const i64 length = n - j;
        if (length >= w) {
            i64 r = 0;
            for (; r + 2 * w <= length; r += 2 * w) {
                put(y + r, scaled(load(diagonal + r), scale));
                put(y + r + w, scaled(load(diagonal + r + w), scale));
            }
            for (; r + w <= length; r += w)
                put(y + r, scaled(load(diagonal + r), scale));
            if (r < length)
                put(y + length - w, scaled(load(diagonal + length - w), scale));
        } else {
            for (i64 r = 1; r < length; ++r)
                y[r] = diagonal[r] * scale;
        }
        y[0] = layout::on_diagonal<P>(diagonal[0]);
        y += length;
        diagonal += n + 1;
    }
}

// One element or one register to p, through the cache or, bypassing, straight
// to memory (a register then at a 16-byte boundary).
template <bool bypassing, class T>
void store(T* p, T v)
{
    if constexpr (bypassing)
        simd::stream(p, v);
    else
        *p = v;
}
template <bool bypassing, class T>
void store(T* p, simd::reg<T> v)
{
    if constexpr (bypassing)
        simd::stream(p, v);
    else
        simd::put(p, v);
}

// The packed elements from position (i, j) of the lower triangle on, count of
// them, to out; (i, j) moves on past them. Each column's piece goes element
// by element up to the first 16-byte boundary of out, then in registers.
template <layout::part P, bool bypassing, class T>
void pack_run(i64 n, const T* x, T scale, i64& i, i64& j, i64 count, T* out)
{
    using namespace simd;
    constexpr i64 w = lanes<T>;
    while (count > 0) {
        const T* from = x + i + j * n;
        const i64 m = std::min(n - i, count);
        i64 r = 0;
        if (i == j) {
            store<bypassing>(out, layout::on_diagonal<P>(from[0]));
            r = 1;
        }
        for (; r < m && reinterpret_cast<std::uintptr_t>(out + r) % register_bytes != 0; ++r)
            store<bypassing>(out + r, from[r] * scale);
        for (; r + w <= m; r += w)
            store<bypassing>(out + r, scaled(load(from + r), scale));
        for (; r < m; ++r)
            store<bypassing>(out + r, from[r] * scale);
        out += m;
        count -= m;
        i += m;
        if (i == n)
            i = ++j;
    }
}

// Position (i, j) of the lower triangle whose element is at position p of
// the packed vector, p < packed_length(n).
inline void position_of(i64 n, i64 p, i64& i, i64& j)
{
    i64 lo = 0, hi = n - 1;
    while (lo < hi) {
        const i64 mid = lo + (hi - lo + 1) / 2;
        if (layout::segment_start(n, mid) <= p)
            lo = mid;
        else
            hi = mid - 1;
    }
    j = lo;
    i = lo + p - layout::segment_start(n, lo);
}

// Asks for the lines of x that hold the packed elements from position (i, j)
// on, count of them; (i, j) moves on past them.
template <class T>
void prefetch_run(i64 n, const T* x, i64& i, i64& j, i64 count)
{
    constexpr i64 line = simd::line_elements<T>;
    while (count > 0) {
        const T* from = x + i + j * n;
        const i64 m = std::min(n - i, count);
        for (i64 r = 0; r < m; r += line)
            simd::prefetch(from + r);
        simd::prefetch(from + m - 1);
        count -= m;
        i += m;
        if (i == n)
            i = ++j;
    }
}

// The packed lower triangle, for a result too large for the cache. The
// whole lines of y are cut into four stretches that are written in turns, a
// block of 512 bytes each: one stream of reads and cache-bypassing stores
// leaves memory idle between its requests, four keep it busy. Every store
// of a stretch goes from the registers straight to memory, and a block ends
// on a line boundary, so each line is written whole within one turn; each
// stretch asks for the lines of x it reads a little ahead, since the
// processor's own prefetching stops at every column's end. The part of y
// before its first whole line and after its last one goes through the cache.
// y must hold whole elements.
template <layout::part P = layout::part::real, class T>
void pack_streaming(i64 n, const T* x, T scale, T* y)
{
    using namespace simd;
    constexpr i64 line = line_elements<T>;
    constexpr i64 block = 512 / static_cast<i64>(sizeof(T));
    constexpr i64 ahead = 2048 / static_cast<i64>(sizeof(T));
    constexpr int ways = 4;
    const i64 length = layout::packed_length(n);
    if (length == 0)
        return;
    const i64 lead = static_cast<i64>(reinterpret_cast<std::uintptr_t>(y) / sizeof(T) % line);
    const i64 head = std::min((line - lead) % line, length);
    const i64 body = (length - head) / line * line;

    struct Stretch {
        i64 p, end, i, j;     // the next element to write, and where the stretch ends
        i64 fetched, fi, fj;  // the first element not yet asked for
    };
    Stretch s[ways];
    for (int q = 0; q < ways; ++q) {
        const i64 start = head + body / ways * q / block * block;
        s[q].p = start;
        s[q].fetched = start;
        if (q > 0)
            s[q - 1].end = start;
        if (start < length) {
            position_of(n, start, s[q].i, s[q].j);
        } else {
            s[q].i = n;
            s[q].j = n - 1;
        }
        s[q].fi = s[q].i;
        s[q].fj = s[q].j;
    }
    s[ways - 1].end = head + body;

    i64 i = 0, j = 0;
    pack_run<P, false>(n, x, scale, i, j, head, y);
    for (bool busy = true; busy;) {
        busy = false;
        for (Stretch& t : s) {
            if (t.p == t.end)
                continue;
            busy = true;
            const i64 m = std::min(block, t.end - t.p);
            const i64 reach = std::min(t.end, t.p + m + ahead);
            prefetch_run(n, x, t.fi, t.fj, reach - t.fetched);
            t.fetched = reach;
            pack_run<P, true>(n, x, scale, t.i, t.j, m, y + t.p);
            t.p += m;
        }
    }
    const Stretch& last = s[ways - 1];
    i = last.i;
    j = last.j;
    pack_run<P, false>(n, x, scale, i, j, length - head - body, y + head + body);
    fence();
}

}  // namespace packing
