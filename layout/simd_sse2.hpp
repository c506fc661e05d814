// The primitives of layout/simd.hpp in SSE2 registers (__m128d, __m128).
// SSE2 belongs to every x86-64 processor, so it needs no check at run time,
// and its header is taken in freestanding builds too (the compilers' header
// wants the C library only for its aligned allocator, which a freestanding
// compile leaves out): the macOS bundles carry this code. Included by
// layout/simd.hpp alone, after the registers' geometry.
#pragma once

#include <emmintrin.h>

namespace simd {

inline constexpr bool bypasses_cache = true;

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
// The sign bit flipped, of a NaN too, as negation does.
inline __m128d negated(__m128d v) { return _mm_xor_pd(v, _mm_set1_pd(-0.0)); }
inline __m128 negated(__m128 v) { return _mm_xor_ps(v, _mm_set1_ps(-0.0f)); }
inline void put(double* p, __m128d v) { _mm_storeu_pd(p, v); }
inline void put(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// _mm_set_* names the lanes from the highest down.
inline __m128d gather(const double* row, const i64* o) { return _mm_set_pd(row[o[1]], row[o[0]]); }
inline __m128 gather(const float* row, const i64* o)
{
    return _mm_set_ps(row[o[3]], row[o[2]], row[o[1]], row[o[0]]);
}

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

inline void stream(double* p, __m128d v) { _mm_stream_pd(p, v); }
inline void stream(float* p, __m128 v) { _mm_stream_ps(p, v); }

// An element goes through an integer register, since SSE2 streams single
// values only from there; the bits move unchanged.
inline void stream(double* p, double v)
{
    _mm_stream_si64(reinterpret_cast<long long*>(p), _mm_cvtsi128_si64(_mm_castpd_si128(_mm_set_sd(v))));
}
inline void stream(float* p, float v)
{
    _mm_stream_si32(reinterpret_cast<int*>(p), _mm_cvtsi128_si32(_mm_castps_si128(_mm_set_ss(v))));
}

inline void prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

inline void fence() { _mm_sfence(); }

}  // namespace simd
