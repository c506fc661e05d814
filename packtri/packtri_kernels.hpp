// The packing kernels: raw arrays in, raw arrays out; nothing here knows the
// host. Sparse arrays are compressed columns whose row indices (Index, the
// host's index type) ascend within each column.
#pragma once

#include <algorithm>
#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/simd.hpp"

namespace packing {

using layout::i64;

// The packed lower triangle of a result that stays in the cache, a column
// segment at a time in pairs: the last pair of a segment overlaps the one
// before when the segment is odd (the element shared gets the same bits
// twice), and the diagonal, scaled with the rest, is put back unscaled after.
inline void pack_cached(i64 n, const double* x, double scale, double* y)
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

// y[k] = x[k] * scale for k < m, straight to memory: in pairs from the first
// 16-byte boundary of y on.
inline void stream_scaled(double* y, const double* x, i64 m, double scale)
{
    using namespace simd;
    if (m > 0 && reinterpret_cast<std::uintptr_t>(y) % 16 != 0) {
        stream_one(y++, *x++ * scale);
        --m;
    }
    for (; m >= 2; m -= 2, y += 2, x += 2)
        stream_pair(y, scaled(load_pair(x), scale));
    if (m > 0)
        stream_one(y, x[0] * scale);
}

// y[k] = x[k] for k < m, the bits unchanged, straight to memory.
inline void stream_copied(double* y, const double* x, i64 m)
{
    using namespace simd;
    if (m > 0 && reinterpret_cast<std::uintptr_t>(y) % 16 != 0) {
        stream_one(y++, *x++);
        --m;
    }
    for (; m >= 2; m -= 2, y += 2, x += 2)
        stream_pair(y, load_pair(x));
    if (m > 0)
        stream_one(y, x[0]);
}

// Writes y[0, length), a result too large for the cache, as four stretches
// at once, taking turns by 512-byte blocks of y: a single stream of reads and
// bypassing stores leaves memory idle between its requests, four keep it
// busy; and a turn ends on a block boundary, so no line is left half written
// for long. write(q, from, to) writes positions [from, to) of stretch q; each
// stretch's first call starts at start(q).
struct FourWays {
    static constexpr int ways = 4;
    static constexpr i64 block = 64;  // doubles

    i64 length;
    i64 lead;  // position p begins a block when (lead + p) % block == 0

    FourWays(i64 length_, const double* y)
        : length(length_), lead(static_cast<i64>(reinterpret_cast<std::uintptr_t>(y) / 8 % block))
    {}

    i64 start(int q) const
    {
        if (q == ways)
            return length;
        const i64 p = length / ways * q;
        return std::max<i64>(p - (lead + p) % block, 0);
    }

    template <class Write>
    void run(Write write) const
    {
        i64 next[ways];
        for (int q = 0; q < ways; ++q)
            next[q] = start(q);
        for (bool busy = true; busy;) {
            busy = false;
            for (int q = 0; q < ways; ++q) {
                const i64 end = start(q + 1);
                if (next[q] >= end)
                    continue;
                busy = true;
                const i64 to = std::min(end, next[q] + block - (lead + next[q]) % block);
                write(q, next[q], to);
                next[q] = to;
            }
        }
        simd::fence();
    }
};

// A place in the packed vector: the next element, (i, j) of the matrix, goes
// to position p.
struct Cursor {
    i64 i, j, p;
};

// The cursor at position p of a vector of order n.
inline Cursor cursor_at(i64 n, i64 p)
{
    i64 lo = 0;
    i64 hi = n - 1;
    while (lo < hi) {
        const i64 mid = lo + (hi - lo + 1) / 2;
        if (layout::segment_start(n, mid) <= p)
            lo = mid;
        else
            hi = mid - 1;
    }
    return {lo + p - layout::segment_start(n, lo), lo, p};
}

// Moves c on to position limit, calling run(from, p, m, diagonal) for each
// piece of a column it passes: m elements of x from `from` on, bound for
// positions [p, p + m). The diagonal element of a column is a piece of its
// own.
template <class Run>
inline void walk(Cursor& c, i64 n, const double* x, i64 limit, Run run)
{
    while (c.p < limit) {
        const bool diagonal = c.i == c.j;
        const i64 m = diagonal ? 1 : std::min(n - c.i, limit - c.p);
        run(x + c.i + c.j * n, c.p, m, diagonal);
        c.p += m;
        c.i += m;
        if (c.i == n) {
            ++c.j;
            c.i = c.j;
        }
    }
}

// Asks for the lines of x that the packed positions up to limit are read
// from. A diagonal element shares its line with the elements below it.
inline void prefetch_stretch(Cursor& c, i64 n, const double* x, i64 limit)
{
    walk(c, n, x, limit, [](const double* from, i64, i64 m, bool diagonal) {
        if (!diagonal)
            for (i64 b = 0; b < m; b += 8)
                simd::prefetch(from + b);
    });
}

// Writes the packed positions up to limit, straight to memory.
inline void write_stretch(Cursor& c, i64 n, const double* x, double scale, double* y, i64 limit)
{
    walk(c, n, x, limit, [&](const double* from, i64 p, i64 m, bool diagonal) {
        if (diagonal)
            simd::stream_one(y + p, *from);
        else
            stream_scaled(y + p, from, m, scale);
    });
}

// The packed lower triangle of a result too large for the cache. Each of
// the four stretches asks for its next columns a little ahead, since the
// processor's own prefetching stops at the end of every column and starts
// anew.
inline void stream_pack(i64 n, const double* x, double scale, double* y)
{
    constexpr i64 ahead = 256;  // doubles
    const FourWays ways(layout::packed_length(n), y);
    Cursor written[FourWays::ways];
    Cursor fetched[FourWays::ways];
    for (int q = 0; q < FourWays::ways; ++q)
        written[q] = fetched[q] = cursor_at(n, ways.start(q));
    ways.run([&](int q, i64, i64 to) {
        prefetch_stretch(fetched[q], n, x, std::min(ways.start(q + 1), to + ahead));
        write_stretch(written[q], n, x, scale, y, to);
    });
}

// y = x, m doubles, for a result too large for the cache.
inline void stream_copy(i64 m, const double* x, double* y)
{
    FourWays(m, y).run([&](int, i64 from, i64 to) { stream_copied(y + from, x + from, to - from); });
}

// Bypassing the cache pays from bypass_bytes on, and needs whole doubles in
// whole lines.
inline bool bypass_for(i64 count, const double* y)
{
    return simd::bypasses_cache && count > simd::bypass_bytes / 8 &&
           reinterpret_cast<std::uintptr_t>(y) % 8 == 0;
}

// The first stored entry of column j at or below the diagonal, among the
// entries [begin, end) of the column.
template <class Index>
inline i64 first_kept(const Index* xir, i64 begin, i64 end, i64 j)
{
    return std::lower_bound(xir + begin, xir + end, static_cast<Index>(j)) - xir;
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
        if (bypass_for(layout::packed_length(n), y))
            stream_pack(n, x, scale, y);
        else
            pack_cached(n, x, scale, y);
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
        if (bypass_for(m, y)) {
            stream_copy(m, x, y);
            return;
        }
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
