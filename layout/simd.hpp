// The kernels' one meeting point with the processor's vector instructions:
// a pair of adjacent doubles, the unit the kernels load, scale and store;
// stores that bypass the cache; and the size from which the kernels use them.
//
// On x86-64 the pair is an SSE2 register. SSE2 belongs to every x86-64
// processor, so it needs no check at run time, and its header is taken in
// freestanding builds too (the compilers' header wants the C library only for
// its aligned allocator, which a freestanding compile leaves out): the macOS
// bundles carry this code. Elsewhere (arm64), or when the build defines
// MEX_PORTABLE_KERNELS, the pair is two plain doubles and every store goes
// through the cache. Both give the same bits: each element is one rounded
// multiplication, or its bits moved unchanged.
#pragma once

#include "layout/packed_layout.hpp"

#if defined(__SSE2__) && !defined(MEX_PORTABLE_KERNELS)
#include <emmintrin.h>
#define MEX_SIMD_SSE2 1
#else
#define MEX_SIMD_SSE2 0
#endif

// Dense unpacking writes results larger than this many bytes with stores
// that bypass the cache. Below it, stores through the cache make the whole
// call faster: the host has just cleared the result, so its lines are in the
// cache or its pages are new ones that the first touch clears into the
// cache. The released modules keep the measured crossover (bench/README.md);
// the fuzzing and sanitizer builds set a few cache lines, so that small
// inputs reach every kernel.
#ifndef MEX_BYPASS_BYTES
#define MEX_BYPASS_BYTES 25165824
#endif

namespace simd {

using layout::i64;

inline constexpr i64 bypass_bytes = MEX_BYPASS_BYTES;

// Whether stores that bypass the cache exist. Where they do not, the kernels
// for results that stay in the cache serve every size.
inline constexpr bool bypasses_cache = MEX_SIMD_SSE2;

#if MEX_SIMD_SSE2

using pair = __m128d;
inline pair load_pair(const double* p) { return _mm_loadu_pd(p); }
inline pair make_pair(double lo, double hi) { return _mm_set_pd(hi, lo); }
inline pair scaled(pair v, double s) { return _mm_mul_pd(v, _mm_set1_pd(s)); }
inline pair lows(pair a, pair b) { return _mm_unpacklo_pd(a, b); }
inline pair highs(pair a, pair b) { return _mm_unpackhi_pd(a, b); }
inline void put_pair(double* p, pair v) { _mm_storeu_pd(p, v); }

// A pair at a 16-byte boundary, straight to memory.
inline void stream_pair(double* p, pair v) { _mm_stream_pd(p, v); }

// Asks for the cache line that holds p, to be read soon.
inline void prefetch(const double* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }

// Stores that bypass the cache are ordered with the ones before and after
// them only once fenced; a kernel that used them fences before it returns,
// so that the host sees the whole result.
inline void fence() { _mm_sfence(); }

#else

struct pair {
    double lo, hi;
};
inline pair load_pair(const double* p) { return {p[0], p[1]}; }
inline pair make_pair(double lo, double hi) { return {lo, hi}; }
inline pair scaled(pair v, double s) { return {v.lo * s, v.hi * s}; }
inline pair lows(pair a, pair b) { return {a.lo, b.lo}; }
inline pair highs(pair a, pair b) { return {a.hi, b.hi}; }
inline void put_pair(double* p, pair v)
{
    p[0] = v.lo;
    p[1] = v.hi;
}
inline void stream_pair(double* p, pair v) { put_pair(p, v); }
inline void prefetch(const double*) {}
inline void fence() {}

#endif

// Eight doubles from a 64-byte boundary, one whole cache line, straight to
// memory. Written in one go, the line leaves the core complete, never in
// parts that memory would have to merge.
inline void stream_line(double* p, pair a, pair b, pair c, pair d)
{
    stream_pair(p, a);
    stream_pair(p + 2, b);
    stream_pair(p + 4, c);
    stream_pair(p + 6, d);
}

}  // namespace simd
