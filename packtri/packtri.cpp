// packtri: y = packtri(X) packs the lower triangle of a real symmetric
// matrix X into the packed triangle layout, off-diagonal elements times
// sqrt(2). A one-column X passes through unchanged. The result is dense or
// sparse like X.
#include <algorithm>
#include <cstdint>

#include "hostapi/host_api.hpp"
#include "layout/packed_layout.hpp"

// SSE2 belongs to every x86-64 processor, so its intrinsics need no check at
// run time. Its header wants the C library's <stdlib.h>; a freestanding
// build without one takes the plain loops, which give the same bits.
#if defined(__SSE2__) && (!__STDC_HOSTED__ || __has_include(<stdlib.h>))
#include <emmintrin.h>
#define PACKTRI_SSE2 1
#endif

namespace {

using layout::index;

#if PACKTRI_SSE2

// Results larger than this, about one core's second-level cache, are
// written with stores that bypass the cache: nothing reads them back soon,
// and through the cache every line written would first be read from memory
// and would push out the caller's data.
constexpr index bypass_bytes = index{2} << 20;

// The packed lower triangle of a result that stays in the cache, a column
// segment at a time in pairs: the last pair of a segment overlaps the one
// before when the segment is odd (the element shared gets the same bits
// twice), and the diagonal, scaled with the rest, is put back unscaled after.
void pack_cached(index n, const double* x, double scale, double* y)
{
    const __m128d s = _mm_set1_pd(scale);
    const double* diagonal = x;
    for (index j = 0; j < n; ++j) {
        const index length = n - j;
        if (length >= 2) {
            index r = 0;
            for (; r + 4 <= length; r += 4) {
                _mm_storeu_pd(y + r, _mm_mul_pd(_mm_loadu_pd(diagonal + r), s));
                _mm_storeu_pd(y + r + 2, _mm_mul_pd(_mm_loadu_pd(diagonal + r + 2), s));
            }
            for (; r + 2 <= length; r += 2)
                _mm_storeu_pd(y + r, _mm_mul_pd(_mm_loadu_pd(diagonal + r), s));
            if (r < length)
                _mm_storeu_pd(y + length - 2, _mm_mul_pd(_mm_loadu_pd(diagonal + length - 2), s));
        }
        y[0] = diagonal[0];
        y += length;
        diagonal += n + 1;
    }
}

// One double straight to memory, wherever it lies.
inline void stream1(double* y, double v)
{
    _mm_stream_si64(reinterpret_cast<long long*>(y), _mm_cvtsi128_si64(_mm_castpd_si128(_mm_set_sd(v))));
}

// y[k] = x[k] * scale for k < m (x[k] itself when copying), straight to
// memory: in pairs from the first 16-byte boundary of y on. Each element is
// one rounded multiplication, or its bits moved unchanged.
template <bool copy>
inline void stream_run(double* y, const double* x, index m, double scale)
{
    if (m > 0 && reinterpret_cast<std::uintptr_t>(y) % 16 != 0) {
        stream1(y, copy ? x[0] : x[0] * scale);
        ++y;
        ++x;
        --m;
    }
    const __m128d s = _mm_set1_pd(scale);
    for (; m >= 2; m -= 2, y += 2, x += 2)
        _mm_stream_pd(y, copy ? _mm_loadu_pd(x) : _mm_mul_pd(_mm_loadu_pd(x), s));
    if (m > 0)
        stream1(y, copy ? x[0] : x[0] * scale);
}

// A stretch of the packed vector that is written in order up to position
// end; the next element is (i, j) of the matrix, at position p.
struct Stretch {
    index i, j, p, end;
};

// The stretch from position p to end.
Stretch stretch_at(index n, index p, index end)
{
    index lo = 0;
    index hi = n - 1;
    while (lo < hi) {
        const index mid = lo + (hi - lo + 1) / 2;
        if (layout::segment_start(n, mid) <= p)
            lo = mid;
        else
            hi = mid - 1;
    }
    return {lo + p - layout::segment_start(n, lo), lo, p, end};
}

// Writes the stretch s of the packed lower triangle of x on to position
// limit (dry: only asks for the lines of x it would read).
template <bool dry>
void advance(Stretch& s, index n, const double* x, double scale, double* y, index limit)
{
    while (s.p < limit) {
        const double* column = x + s.j * n;
        if (s.i == s.j && !dry) {
            stream1(y + s.p, column[s.j]);
            ++s.p;
            ++s.i;
        }
        const index m = std::min(n - s.i, limit - s.p);
        if constexpr (dry) {
            const char* from = reinterpret_cast<const char*>(column + s.i);
            for (index b = 0; b < m * 8; b += 64)
                _mm_prefetch(from + b, _MM_HINT_T0);
        } else {
            stream_run<false>(y + s.p, column + s.i, m, scale);
        }
        s.p += m;
        s.i += m;
        if (s.i == n) {
            ++s.j;
            s.i = s.j;
        }
    }
}

// Packs, or copies (copy: x and y of length doubles), a result too large for
// the cache. Four stretches of it are written at once, taking turns by
// 512-byte blocks of y: a single stream of reads and bypassing stores leaves
// memory idle between its requests, four keep it busy; and a turn ends on a
// block boundary, so no line is left half written for long. Each stretch
// asks for its next columns a little ahead, since the processor's own
// prefetching stops at the end of every column and starts anew.
template <bool copy>
void stream_out(index n, index length, const double* x, double scale, double* y)
{
    constexpr int ways = 4;
    constexpr index block = 64;
    constexpr index ahead = 256;
    const index lead = static_cast<index>(reinterpret_cast<std::uintptr_t>(y) / 8 % block);
    const auto boundary = [&](int q) {
        if (q == ways)
            return length;
        const index p = length / ways * q;
        return std::max<index>(p - (lead + p) % block, 0);
    };
    Stretch s[ways];
    Stretch fetched[ways];
    for (int q = 0; q < ways; ++q) {
        const index p = boundary(q);
        s[q] = copy ? Stretch{p, 0, p, boundary(q + 1)} : stretch_at(n, p, boundary(q + 1));
        fetched[q] = s[q];
    }
    for (bool busy = true; busy;) {
        busy = false;
        for (int q = 0; q < ways; ++q) {
            Stretch& t = s[q];
            if (t.p >= t.end)
                continue;
            busy = true;
            const index limit = std::min(t.end, t.p + block - (lead + t.p) % block);
            if constexpr (copy) {
                stream_run<true>(y + t.p, x + t.p, limit - t.p, scale);
                t.p = limit;
            } else {
                advance<true>(fetched[q], n, x, scale, y, std::min(t.end, limit + ahead));
                advance<false>(t, n, x, scale, y, limit);
            }
        }
    }
    // Stores that bypass the cache are ordered with the ones before and after
    // them only once fenced; the host must see the whole result.
    _mm_sfence();
}

#endif

// y = packed lower triangle of the n×n matrix x. Dense when both flags are
// 0, sparse when both are 1; with mixed flags nothing is written. Sparse
// entries above the diagonal are dropped, stored zeros are kept.
void packtri1(index n, const double* x, const mwIndex* xir, const mwIndex* xjc, int xsparse, double* y,
              double scale, mwIndex* yir, mwIndex* yjc, int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
#if PACKTRI_SSE2
        // Bypassing the cache needs whole doubles in whole lines.
        if (layout::packed_length(n) > bypass_bytes / 8 && reinterpret_cast<std::uintptr_t>(y) % 8 == 0)
            stream_out<false>(n, layout::packed_length(n), x, scale, y);
        else
            pack_cached(n, x, scale, y);
#else
        const double* diagonal = x;
        for (index j = 0; j < n; ++j) {
            const index below = n - 1 - j;
            *y++ = diagonal[0];
            for (index r = 1; r <= below; ++r)
                *y++ = diagonal[r] * scale;
            diagonal += n + 1;
        }
#endif
        return;
    }
    index count = 0;
    for (index j = 0; j < n; ++j) {
        // Row i of column j lands at base + i.
        const index base = j * n - layout::packed_length(j);
        const index end = static_cast<index>(xjc[j + 1]);
        for (index k = static_cast<index>(xjc[j]); k < end; ++k) {
            const index i = static_cast<index>(xir[k]);
            if (i < j)
                continue;
            yir[count] = static_cast<mwIndex>(base + i);
            y[count] = i == j ? x[k] : x[k] * scale;
            ++count;
        }
    }
    yjc[1] = static_cast<mwIndex>(count);
}

// y = x for a one-column x of m rows, dense or sparse (flags as in
// packtri1).
void copyvec(index m, const double* x, const mwIndex* xir, const mwIndex* xjc, int xsparse, double* y,
             mwIndex* yir, mwIndex* yjc, int ysparse)
{
    if (xsparse != ysparse)
        return;
    if (xsparse == 0) {
#if PACKTRI_SSE2
        if (m > bypass_bytes / 8 && reinterpret_cast<std::uintptr_t>(y) % 8 == 0) {
            stream_out<true>(0, m, x, 1.0, y);
            return;
        }
#endif
        for (index k = 0; k < m; ++k)
            y[k] = x[k];
        return;
    }
    const index first = static_cast<index>(xjc[0]);
    const index count = std::max<index>(static_cast<index>(xjc[1]) - first, 0);
    for (index t = 0; t < count; ++t) {
        yir[t] = xir[first + t];
        y[t] = x[first + t];
    }
    yjc[1] = static_cast<mwIndex>(count);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != 1)
        mexErrMsgTxt("packtri: requires 1 input argument.");
    if (nlhs > 1)
        mexErrMsgTxt("packtri: requires 1 output argument.");
    const mxArray* input = prhs[0];
    if (!mxIsDouble(input) || mxIsComplex(input))
        mexErrMsgTxt("packtri: input must be a real double matrix.");
    const mwSize m = mxGetM(input);
    const mwSize n = mxGetN(input);
    const bool vector = n == 1;
    if (!vector && m != n)
        mexErrMsgTxt("packtri: matrix must be square.");
    if (!vector && n > static_cast<mwSize>(layout::max_order))
        mexErrMsgTxt("packtri: matrix is too large.");
    const mwSize length = vector ? m : static_cast<mwSize>(layout::packed_length(static_cast<index>(n)));

    const double* x = mxGetPr(input);
    const int sparse = mxIsSparse(input) ? 1 : 0;
    const mwIndex* xir = nullptr;
    const mwIndex* xjc = nullptr;
    double* y = nullptr;
    mwIndex* yir = nullptr;
    mwIndex* yjc = nullptr;
    if (sparse) {
        xir = mxGetIr_730(input);
        xjc = mxGetJc_730(input);
        // Room for what the result can receive: every stored entry at most,
        // and never more than the packed length.
        const mwSize capacity = std::max<mwSize>(std::min<mwSize>(xjc[n], length), 1);
        plhs[0] = mxCreateSparse_730(length, 1, capacity, mxREAL);
        y = mxGetPr(plhs[0]);
        yir = mxGetIr_730(plhs[0]);
        yjc = mxGetJc_730(plhs[0]);
        yjc[0] = 0;
    } else {
        plhs[0] = mxCreateDoubleMatrix_730(length, 1, mxREAL);
        y = mxGetPr(plhs[0]);
    }

    if (vector)
        copyvec(static_cast<index>(m), x, xir, xjc, sparse, y, yir, yjc, sparse);
    else
        packtri1(static_cast<index>(n), x, xir, xjc, sparse, y, layout::pack_scale, yir, yjc, sparse);
}
