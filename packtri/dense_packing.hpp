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
// scaled with the rest, is put back unscaled after. Its stores go through
// the cache, which suits a result the host has just cleared into it.
template <class T>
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
        y[0] = diagonal[0];
        y += length;
        diagonal += n + 1;
    }
}

// The packed elements from position (i, j) of the lower triangle on, count of
// them, to out; (i, j) moves on past them.
template <class T>
void pack_run(i64 n, const T* x, T scale, i64& i, i64& j, i64 count, T* out)
{
    using namespace simd;
    constexpr i64 w = lanes<T>;
    while (count > 0) {
        const T* from = x + i + j * n;
        const i64 m = std::min(n - i, count);
        i64 r = 0;
        for (; r + w <= m; r += w)
            put(out + r, scaled(load(from + r), scale));
        for (; r < m; ++r)
            out[r] = from[r] * scale;
        if (i == j)
            out[0] = from[0];
        out += m;
        count -= m;
        i += m;
        if (i == n)
            i = ++j;
    }
}

// The packed lower triangle, for a result too large for the cache: the
// elements are packed a block at a time into a buffer that stays in the
// first-level cache, and each block goes to y in whole lines, straight to
// memory; the part of a line before y's first whole one and after its last
// one goes through the cache. y must hold whole elements in whole lines.
template <class T>
void pack_streaming(i64 n, const T* x, T scale, T* y)
{
    using namespace simd;
    constexpr i64 line = line_elements<T>, w = lanes<T>;
    constexpr i64 block = 4096 / static_cast<i64>(sizeof(T));
    const i64 length = layout::packed_length(n);
    const i64 lead = static_cast<i64>(reinterpret_cast<std::uintptr_t>(y) / sizeof(T) % line);
    i64 head = std::min((line - lead) % line, length);
    i64 i = 0, j = 0;
    pack_run(n, x, scale, i, j, head, y);
    i64 p = head;
    alignas(64) T buffer[block];
    while (length - p >= line) {
        const i64 m = std::min(block, (length - p) / line * line);
        pack_run(n, x, scale, i, j, m, buffer);
        for (i64 q = 0; q < m; q += w)
            stream(y + p + q, load(buffer + q));
        p += m;
    }
    pack_run(n, x, scale, i, j, length - p, y + p);
    fence();
}

}  // namespace packing
