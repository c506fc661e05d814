// unpacktri: X = unpacktri(y) expands a vector y in the packed triangle
// layout, a row or a column, into the symmetric matrix X, off-diagonal
// elements times 1/sqrt(2). The order n is the largest whose packed length
// fits in y; elements beyond that length are ignored. X is dense or sparse
// like y.
#include <algorithm>
#include <cstdint>

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"

// SSE2 belongs to every x86-64 processor, so its intrinsics need no check at
// run time. Its header wants the C library's <stdlib.h>; a freestanding
// build without one takes the plain code below, which gives the same bits.
#if defined(__SSE2__) && (!__STDC_HOSTED__ || __has_include(<stdlib.h>))
#include <emmintrin.h>
#define UNPACKTRI_SSE2 1
#endif

namespace {

using layout::index;

// Two adjacent doubles, the unit the kernels load, scale and store.
#if UNPACKTRI_SSE2
using pair = __m128d;
inline pair load_pair(const double* p) { return _mm_loadu_pd(p); }
inline pair scaled(pair v, double s) { return _mm_mul_pd(v, _mm_set1_pd(s)); }
inline pair lows(pair a, pair b) { return _mm_unpacklo_pd(a, b); }
inline pair highs(pair a, pair b) { return _mm_unpackhi_pd(a, b); }
inline void put_pair(double* p, pair v) { _mm_storeu_pd(p, v); }
#else
struct pair {
    double lo, hi;
};
inline pair load_pair(const double* p) { return {p[0], p[1]}; }
inline pair scaled(pair v, double s) { return {v.lo * s, v.hi * s}; }
inline pair lows(pair a, pair b) { return {a.lo, b.lo}; }
inline pair highs(pair a, pair b) { return {a.hi, b.hi}; }
inline void put_pair(double* p, pair v)
{
    p[0] = v.lo;
    p[1] = v.hi;
}
#endif

// y = the symmetric n×n matrix of the packed x, for a y that stays in the
// cache, four packed columns at a time: each pair of rows of the four is
// loaded once and stored twice, as four pairs below the diagonal and,
// transposed, as two rows of four above it.
void unpack_cached(index n, const double* x, double scale, double* y)
{
    index j = 0;
    for (; j + 4 <= n; j += 4) {
        // Element (i, j + q) of the lower triangle is from[q][i].
        const double* from[4];
        double* column[4];
        for (index q = 0; q < 4; ++q) {
            from[q] = x + layout::segment_start(n, j + q) - (j + q);
            column[q] = y + (j + q) * n;
        }
        for (index q = 0; q < 4; ++q)
            for (index r = q; r < 4; ++r) {
                const double v = r == q ? from[q][j + r] : from[q][j + r] * scale;
                column[q][j + r] = v;
                column[r][j + q] = v;
            }
        index i = j + 4;
        for (; i + 2 <= n; i += 2) {
            pair a[4];
            for (index q = 0; q < 4; ++q) {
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
            for (index q = 0; q < 4; ++q) {
                const double v = from[q][i] * scale;
                column[q][i] = v;
                y[j + q + i * n] = v;
            }
    }
    for (; j < n; ++j) {
        const double* from = x + layout::segment_start(n, j) - j;
        y[j + j * n] = from[j];
        for (index i = j + 1; i < n; ++i) {
            const double v = from[i] * scale;
            y[i + j * n] = v;
            y[j + i * n] = v;
        }
    }
}

#if UNPACKTRI_SSE2

// Results larger than this, about one core's second-level cache, are
// written with stores that bypass the cache: nothing reads them back soon,
// and through the cache every line written would first be read from memory
// and would push out the caller's data.
constexpr index bypass_bytes = index{2} << 20;

// Eight doubles from a 64-byte boundary, one whole cache line, straight to
// memory. Written in one go, the line leaves the core complete, never in
// parts that memory would have to merge.
inline void stream_line(double* p, pair a, pair b, pair c, pair d)
{
    _mm_stream_pd(p, a);
    _mm_stream_pd(p + 2, b);
    _mm_stream_pd(p + 4, c);
    _mm_stream_pd(p + 6, d);
}

// Element (r, k) of the symmetric matrix of the packed x: its own packed
// element on and below the diagonal, the mirror one above it.
inline double element(index n, const double* x, double scale, index r, index k)
{
    if (r < k)
        return x[layout::packed_position(n, k, r)] * scale;
    if (r == k)
        return x[layout::packed_position(n, k, k)];
    return x[layout::packed_position(n, r, k)] * scale;
}

// Rows [r0, r1) of column k of y, element by element and through the cache:
// the few lines that hold the diagonal or straddle a column boundary.
void put_rows(index n, const double* x, double scale, double* y, index k, index r0, index r1)
{
    for (index r = r0; r < r1; ++r)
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
void unpack_streaming(index n, const double* x, double scale, double* y)
{
    constexpr index band = 2048;
    constexpr index chunk = 16;
    constexpr index ahead = 64;  // rows, 512 bytes of each column
    // Element e of y begins a cache line when (lead + e) % 8 == 0.
    const index lead = static_cast<index>(reinterpret_cast<std::uintptr_t>(y) / 8 % 8);
    const auto phase = [&](index k) { return -(lead + k * n) & 7; };
    const auto tail = [&](index k) { return phase(k) + ((n - phase(k)) & ~index{7}); };
    // Element (i, r) of the lower triangle is x[start(r) + i].
    const auto start = [n](index r) { return layout::segment_start(n, r) - r; };

    for (index k0 = 0; k0 < n; k0 += band) {
        const index k1 = std::min(k0 + band, n);
        for (index j = k0; j < k1; ++j) {
            const index f = phase(j);
            put_rows(n, x, scale, y, j, 0, f);
            if (j > 0)
                put_rows(n, x, scale, y, j - 1, tail(j - 1), n);
            if (j >= f) {
                const index a = f + ((j - f) & ~index{7});
                if (a + 8 <= n)
                    put_rows(n, x, scale, y, j, a, a + 8);
            }
        }
        if (k1 == n)
            put_rows(n, x, scale, y, n - 1, tail(n - 1), n);

        // The starts of the eight columns before the chunk and of the chunk's.
        index window[chunk + 8] = {};
        for (index r0 = 0; r0 < k1 + 8; r0 += chunk) {
            for (index m = 0; m < 8; ++m)
                window[m] = window[m + chunk];
            for (index m = 0; m < chunk; ++m)
                window[m + 8] = start(std::min(r0 + m, n - 1));
            const index j1 = std::min(r0 + chunk, k1);
            for (index kb = std::max(k0, r0); kb < k1; kb += 8) {
                // The chunk's columns are read down in step; asking for their
                // rows well ahead keeps that many reads in flight.
                for (index m = 8; m < chunk + 8; ++m)
                    _mm_prefetch(reinterpret_cast<const char*>(x + window[m] + std::min(kb + ahead, n - 1)),
                                 _MM_HINT_T0);
                const index kend = std::min(kb + 8, k1);
                for (index k = kb; k < kend; ++k) {
                    const double* row = x + k;
                    double* column = y + k * n;
                    for (index m = phase(k) + (r0 == 0 ? 8 : 0); m < chunk; m += 8) {
                        const index a = r0 - 8 + m;
                        if (a + 8 > k)
                            break;
                        const index* o = window + m;
                        const pair s = _mm_set1_pd(scale);
                        stream_line(column + a, _mm_mul_pd(_mm_set_pd(row[o[1]], row[o[0]]), s),
                                    _mm_mul_pd(_mm_set_pd(row[o[3]], row[o[2]]), s),
                                    _mm_mul_pd(_mm_set_pd(row[o[5]], row[o[4]]), s),
                                    _mm_mul_pd(_mm_set_pd(row[o[7]], row[o[6]]), s));
                    }
                }
                // The lines below the diagonal whose rows all lie in
                // [kb - 7, kb + 7], just read.
                for (index j = r0; j < j1; ++j) {
                    const index a = kb - ((kb - phase(j)) & 7);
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
    // Stores that bypass the cache are ordered with the ones before and after
    // them only once fenced; the host must see the whole result.
    _mm_sfence();
}

#endif

// a(r, k) = a(k, r) for r < k: the upper triangle of the n×n matrix a from
// its lower triangle. Tile by tile, so that the rows read and the columns
// written both stay in the cache while a tile is done.
void sym(double* a, index n)
{
    constexpr index tile = 32;
    for (index k0 = 0; k0 < n; k0 += tile) {
        const index k1 = std::min(k0 + tile, n);
        for (index r0 = 0; r0 <= k0; r0 += tile)
            for (index k = k0; k < k1; ++k) {
                const index r1 = std::min(r0 + tile, k);
                for (index r = r0; r < r1; ++r)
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
void unpacktri1(index n, const double* x, const mwIndex* xir, const mwIndex* xjc, index xcols, int xsparse,
                double* y, double scale, mwIndex* yir, mwIndex* yjc, int ysparse)
{
    if (xsparse == 0 && ysparse == 0) {
#if UNPACKTRI_SSE2
        if (n >= 16 && n > bypass_bytes / 8 / n && reinterpret_cast<std::uintptr_t>(y) % 8 == 0) {
            unpack_streaming(n, x, scale, y);
            return;
        }
#endif
        unpack_cached(n, x, scale, y);
        return;
    }
    if (ysparse == 0) {
        sym(y, n);
        return;
    }
    if (xsparse == 0)
        return;

    const index length = layout::packed_length(n);
    const index first = static_cast<index>(xjc[0]);
    index j = 0;  // the column whose segment holds the current position
    index s = 0;  // the start of that segment; both only move forward
    for (index c = 0; c < xcols; ++c) {
        const index end = static_cast<index>(xjc[c + 1]);
        for (index e = static_cast<index>(xjc[c]); e < end; ++e) {
            const index p = static_cast<index>(xir[e]) + c;
            if (p >= length)
                goto counted;  // positions ascend: the rest lie beyond too
            while (p >= s + (n - j)) {
                s += n - j;
                ++j;
            }
            const index r = p - s;
            const index k = e - first;
            yir[k] = static_cast<mwIndex>(j + r);
            y[k] = r == 0 ? halved(x[e]) : x[e] * scale;
            ++yjc[j + 1];
        }
    }
counted:
    for (index i = 1; i <= n; ++i)
        yjc[i] += yjc[i - 1];
}

// The number of stored entries of the sparse vector (xir, xjc, xcols
// columns) whose position lies below length.
index kept_entries(index length, const mwIndex* xir, const mwIndex* xjc, index xcols)
{
    if (xcols != 1)  // a row: the entry of column c has position c
        return static_cast<index>(xjc[std::min(length, xcols)] - xjc[0]);
    const mwIndex* begin = xir + xjc[0];
    const mwIndex* end = xir + xjc[1];
    return std::lower_bound(begin, end, static_cast<mwIndex>(length)) - begin;
}

// Halving a subnormal diagonal element with its last bit set rounds, so the
// sum L + L' can miss it by one unit in the last place (or, by halved(), be
// twice it). Put the packed values back on the diagonal of the sum
// r = L + L'. The diagonal is searched for rather than counted to, since a
// host's sum may drop stored zeros elsewhere in the column.
void restore_diagonal(index n, const double* x, const mwIndex* lir, const mwIndex* ljc, double* r,
                      const mwIndex* rir, const mwIndex* rjc)
{
    for (index j = 0; j < n; ++j) {
        const index first = static_cast<index>(ljc[j]);
        if (first == static_cast<index>(ljc[j + 1]) || static_cast<index>(lir[first]) != j)
            continue;
        const mwIndex* begin = rir + rjc[j];
        const mwIndex* end = rir + rjc[j + 1];
        const mwIndex* at = std::lower_bound(begin, end, static_cast<mwIndex>(j));
        if (at != end && static_cast<index>(*at) == j)
            r[at - rir] = x[first];
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        mexErrMsgTxt("unpacktri: requires 1 input argument.");
    if (nlhs > 1)
        mexErrMsgTxt("unpacktri: requires 1 output argument.");
    const mxArray* input = prhs[0];
    if (!mxIsDouble(input) || mxIsComplex(input))
        mexErrMsgTxt("unpacktri: input must be a real double vector.");
    const double* x = mxGetPr(input);
    const mwSize m = mxGetM(input);
    const mwSize cols = mxGetN(input);
    mwSize length = 0;
    if (cols == 1)
        length = m;
    else if (m == 1)
        length = cols;
    else
        mexErrMsgTxt("unpacktri: is only defined for vector arguments!");
    if (length > static_cast<mwSize>(INT64_MAX))
        mexErrMsgTxt("unpacktri: vector is too long.");
    const index n = layout::order_of_length(static_cast<index>(length));
    const mwSize order = static_cast<mwSize>(n);

    if (!mxIsSparse(input)) {
        plhs[0] = mxCreateDoubleMatrix_730(order, order, mxREAL);
        unpacktri1(n, x, nullptr, nullptr, 0, 0, mxGetPr(plhs[0]), layout::unpack_scale, nullptr, nullptr, 0);
        return;
    }

    const mwIndex* xir = mxGetIr_730(input);
    const mwIndex* xjc = mxGetJc_730(input);
    const index xcols = static_cast<index>(cols);
    const index kept = kept_entries(layout::packed_length(n), xir, xjc, xcols);
    mxArray* halves[2] = {
        mxCreateSparse_730(order, order, static_cast<mwSize>(std::max<index>(kept, 1)), mxREAL), nullptr};
    mxArray* lower = halves[0];
    const mwIndex* lir = mxGetIr_730(lower);
    const mwIndex* ljc = mxGetJc_730(lower);
    unpacktri1(n, x, xir, xjc, xcols, 1, mxGetPr(lower), layout::unpack_scale, mxGetIr_730(lower),
               mxGetJc_730(lower), 1);

    // The host completes the matrix: X = L + L'.
    mexCallMATLABWithObject(1, &halves[1], 1, &halves[0], "ctranspose");
    mexCallMATLABWithObject(1, plhs, 2, halves, "+");
    restore_diagonal(n, x + xjc[0], lir, ljc, mxGetPr(plhs[0]), mxGetIr_730(plhs[0]), mxGetJc_730(plhs[0]));
    mxDestroyArray(halves[1]);
    mxDestroyArray(lower);
}
