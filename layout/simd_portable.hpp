// The primitives of layout/simd.hpp without vector instructions: a register
// is a plain array of its lanes, and every store goes through the cache.
// Included by layout/simd.hpp alone, after the registers' geometry.
#pragma once

namespace simd {

inline constexpr bool bypasses_cache = false;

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
reg<T> negated(reg<T> v)
{
    for (i64 l = 0; l < lanes<T>; ++l)
        v.lane[l] = -v.lane[l];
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

}  // namespace simd
