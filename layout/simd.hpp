// The kernels' one meeting point with the processor's vector instructions:
// a register of 16 bytes (two doubles or four singles), the unit the kernels
// load, scale and store; stores that bypass the cache; and the size from
// which the kernels use them.
//
// On x86-64 the register is an SSE one (__m128d, __m128). SSE2 belongs to
// every x86-64 processor, so it needs no check at run time, and its header is
// taken in freestanding builds too (the compilers' header wants the C library
// only for its aligned allocator, which a freestanding compile leaves out):
// the macOS bundles carry this code. Elsewhere (arm64), or when the build
// defines MEX_PORTABLE_KERNELS, the register is a plain array of the same
// width and every store goes through the cache. Both give the same bits:
// each scaled element is one rounded multiplication in its own type, every
// other element its bits moved unchanged.
#pragma once

#include "layout/packed_layout.hpp"

#if defined(__SSE2__) && !defined(MEX_PORTABLE_KERNELS)
#include <emmintrin.h>
#define MEX_SIMD_SSE2 1
#else
#define MEX_SIMD_SSE2 0
#endif

// The result sizes in bytes from which the dense kernels store with
// instructions that bypass the cache: MEX_BYPASS_BYTES for unpacking,
// MEX_PACK_BYPASS_BYTES for packing (a build that sets MEX_BYPASS_BYTES
// alone sets both). Below them, stores through the cache win: the host has
// just cleared the result, and most of its lines are still in the cache.
// Above them, the cleared lines have left the cache, and stores that bypass
// it save reading each line back before writing it. The released modules
// keep the crossovers measured in whole calls (bench/README.md); the fuzzing
// and sanitizer builds set a few cache lines, so that small inputs reach
// every kernel.
//
// Packing's threshold is the top of the range where the two processors
// measured disagree: in it stores through the cache lose about as much on the
// AMD EPYC as the other kind loses on the Intel Xeon, and above it stores
// that bypass the cache are level on the Intel Xeon and far ahead on the AMD
// EPYC.
#if !defined(MEX_PACK_BYPASS_BYTES) && defined(MEX_BYPASS_BYTES)
#define MEX_PACK_BYPASS_BYTES MEX_BYPASS_BYTES
#endif
#ifndef MEX_BYPASS_BYTES
#define MEX_BYPASS_BYTES 3145728
#endif
#ifndef MEX_PACK_BYPASS_BYTES
#define MEX_PACK_BYPASS_BYTES 8388608
#endif

namespace simd {

using layout::i64;

inline constexpr i64 bypass_bytes = MEX_BYPASS_BYTES;
inline constexpr i64 pack_bypass_bytes = MEX_PACK_BYPASS_BYTES;

// Dense unpacking of T bypasses the cache beyond bypass_bytes scaled by
// sizeof(double) / sizeof(T): the cached kernel's mirror sweeps the rows of
// the result a column's length in bytes apart, and its two kinds cross at
// about the same column length in either type, which in single is a result
// of twice the bytes.
template <class T>
inline constexpr i64 unpack_bypass_bytes = bypass_bytes*(8 / static_cast<i64>(sizeof(T)));

// Whether stores that bypass the cache exist. Where they do not, the kernels
// for results that stay in the cache serve every size.
inline constexpr bool bypasses_cache = MEX_SIMD_SSE2;

// Whether T is double, the one element type of sparse arrays. (The macOS
// bundles compile without the C++ library's type traits.)
template <class T>
inline constexpr bool is_double = false;
template <>
inline constexpr bool is_double<double> = true;

inline constexpr i64 register_bytes = 16;
inline constexpr i64 line_bytes = 64;

// Elements of T in a register, and in a cache line.
template <class T>
inline constexpr i64 lanes = register_bytes / static_cast<i64>(sizeof(T));
template <class T>
inline constexpr i64 line_elements = line_bytes / static_cast<i64>(sizeof(T));

// Whether a result of count elements of T is larger than limit bytes, the
// size from which its stores bypass the cache.
template <class T>
constexpr bool beyond(i64 count, i64 limit)
{
    return count > limit / static_cast<i64>(sizeof(T));
}

#if MEX_SIMD_SSE2

template <class T>
struct register_of;
template <>
struct register_of<double> {
    using type = __m128d;
};
template <>
struct register_of<float> {
    using type = __m128;
};
template <class T>
using reg = typename register_of<T>::type;

inline __m128d load(const double* p) { return _mm_loadu_pd(p); }
inline __m128 load(const float* p) { return _mm_loadu_ps(p); }
inline __m128d scaled(__m128d v, double s) { return _mm_mul_pd(v, _mm_set1_pd(s)); }
inline __m128 scaled(__m128 v, float s) { return _mm_mul_ps(v, _mm_set1_ps(s)); }
inline void put(double* p, __m128d v) { _mm_storeu_pd(p, v); }
inline void put(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// Element o[l] of row in lane l.
inline __m128d gather(const double* row, const i64* o) { return _mm_set_pd(row[o[1]], row[o[0]]); }
inline __m128 gather(const float* row, const i64* o)
{
    return _mm_set_ps(row[o[3]], row[o[2]], row[o[1]], row[o[0]]);
}

// The block whose four columns are a[0..3], transposed: lane l of every a[q]
// to p[l * stride + q].
inline void put_transposed(double* p, i64 stride, const __m128d (&a)[4])
{
    put(p, _mm_unpacklo_pd(a[0], a[1]));
    put(p + 2, _mm_unpacklo_pd(a[2], a[3]));
    put(p + stride, _mm_unpackhi_pd(a[0], a[1]));
    put(p + stride + 2, _mm_unpackhi_pd(a[2], a[3]));
}
inline void put_transposed(float* p, i64 stride, const __m128 (&a)[4])
{
    __m128 r0 = a[0], r1 = a[1], r2 = a[2], r3 = a[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    put(p, r0);
    put(p + stride, r1);
    put(p + 2 * stride, r2);
    put(p + 3 * stride, r3);
}

// A register at a 16-byte boundary, straight to memory.
inline void stream(double* p, __m128d v) { _mm_stream_pd(p, v); }
inline void stream(float* p, __m128 v) { _mm_stream_ps(p, v); }

// One element, wherever it lies, straight to memory.
inline void stream(double* p, double v)
{
    _mm_stream_si64(reinterpret_cast<long long*>(p), _mm_cvtsi128_si64(_mm_castpd_si128(_mm_set_sd(v))));
}
inline void stream(float* p, float v)
{
    _mm_stream_si32(reinterpret_cast<int*>(p), _mm_cvtsi128_si32(_mm_castps_si128(_mm_set_ss(v))));
}

// Asks for the cache line that holds p, to be read soon.
inline void prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

// Stores that bypass the cache are ordered with the ones before and after
// them only once fenced; a kernel that used them fences before it returns,
// so that the host sees the whole result.
inline void fence() { _mm_sfence(); }

#else

template <class T>
struct reg {
    T lane[lanes<T>];
};

template <class T>
reg<T> load(const T* p)
{
    reg<T> v;
    for (i64 l = 0; l < lanes<T>; ++l)
        v.lane[l] = p[l];
    return v;
}
template <class T>
reg<T> scaled(reg<T> v, T s)
{
    for (i64 l = 0; l < lanes<T>; ++l)
        v.lane[l] *= s;
    return v;
}
template <class T>
void put(T* p, reg<T> v)
{
    for (i64 l = 0; l < lanes<T>; ++l)
        p[l] = v.lane[l];
}
template <class T>
reg<T> gather(const T* row, const i64* o)
{
    reg<T> v;
    for (i64 l = 0; l < lanes<T>; ++l)
        v.lane[l] = row[o[l]];
    return v;
}
template <class T>
void put_transposed(T* p, i64 stride, const reg<T> (&a)[4])
{
    for (i64 l = 0; l < lanes<T>; ++l)
        for (i64 q = 0; q < 4; ++q)
            p[l * stride + q] = a[q].lane[l];
}
template <class T>
void stream(T* p, reg<T> v)
{
    put(p, v);
}
template <class T>
void stream(T* p, T v)
{
    *p = v;
}
inline void prefetch(const void*) {}
inline void fence() {}

#endif

// One whole cache line from a 64-byte boundary, straight to memory. Written
// in one go, the line leaves the core complete, never in parts that memory
// would have to merge.
template <class T>
void stream_line(T* p, const reg<T> (&v)[line_elements<T> / lanes<T>])
{
    for (i64 r = 0; r < line_elements<T> / lanes<T>; ++r)
        stream(p + r * lanes<T>, v[r]);
}

}  // namespace simd
