// The store kind of a call's dense result (layout/store_kinds.hpp says the
// rule), from what this processor reports of its caches, read once per
// process, and, for packing, whether the result's memory is mapped already.
// Only x86-64 has stores that bypass the cache; elsewhere every result is
// stored through it and nothing here asks the processor or the system.
#pragma once

#include "layout/simd.hpp"
#include "layout/store_kinds.hpp"

#if MEX_SIMD_SSE2 && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#elif MEX_SIMD_SSE2
#include <cpuid.h>
#endif

namespace hostapi {

using layout::i64;

#if MEX_SIMD_SSE2

// Leaf `leaf`, subleaf `sub` of cpuid into a, b, c, d, and a 64-bit value
// read and written whole, with no ordering: each compiler's own words.
#if defined(_MSC_VER) && !defined(__clang__)
inline void cpuid(unsigned leaf, unsigned sub, unsigned& a, unsigned& b, unsigned& c, unsigned& d)
{
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(sub));
    a = static_cast<unsigned>(r[0]);
    b = static_cast<unsigned>(r[1]);
    c = static_cast<unsigned>(r[2]);
    d = static_cast<unsigned>(r[3]);
}
// An aligned 64-bit access is whole on x86-64; volatile keeps it one access.
inline i64 load_whole(const i64* p) { return *static_cast<const volatile i64*>(p); }
inline void store_whole(i64* p, i64 v) { *static_cast<volatile i64*>(p) = v; }
#else
inline void cpuid(unsigned leaf, unsigned sub, unsigned& a, unsigned& b, unsigned& c, unsigned& d)
{
    __cpuid_count(leaf, sub, a, b, c, d);
}
inline i64 load_whole(const i64* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
inline void store_whole(i64* p, i64 v) { __atomic_store_n(p, v, __ATOMIC_RELAXED); }
#endif

// The caches of the processor this runs on, from its deterministic cache
// parameters: leaf 4 (Intel's), or leaf 0x8000001D (AMD's, where the
// processor has it: the older leaf 0x80000006 reports the last level of the
// whole package, not what the cores share).
inline simd::caches read_caches()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    cpuid(0, 0, a, b, c, d);
    const unsigned highest = a;
    // "AuthenticAMD" and "HygonGenuine" lay the parameters out alike.
    const bool amd = (b == 0x68747541 && d == 0x69746e65 && c == 0x444d4163) ||
                     (b == 0x6f677948 && d == 0x6e65476e && c == 0x656e6975);
    unsigned leaf = 4;
    if (amd) {
        cpuid(0x80000000, 0, a, b, c, d);
        if (a < 0x8000001D)
            return {0, 0, true};
        cpuid(0x80000001, 0, a, b, c, d);
        if (!(c & (1u << 22)))  // no topology extensions, so no leaf 0x8000001D
            return {0, 0, true};
        leaf = 0x8000001D;
    } else if (highest < 4) {
        return {};
    }
    simd::caches found{0, 0, amd};
    for (unsigned k = 0; k < 16; ++k) {
        cpuid(leaf, k, a, b, c, d);
        const unsigned type = a & 31;  // 0: no more caches; 2: instructions only
        if (type == 0)
            break;
        if (type == 2)
            continue;
        const unsigned level = (a >> 5) & 7;
        const i64 bytes =
            i64((b >> 22) + 1) * i64(((b >> 12) & 0x3ff) + 1) * i64((b & 0xfff) + 1) * i64(c + 1);
        if (level == 2)
            found.second_level = bytes;
        else if (level >= 3)
            found.last_level = bytes;
    }
    return found;
}

// The limits for this processor, worked out on the first call of a process
// (asking the processor is slow in a virtual machine, which traps it). Racing
// first calls work out the same value, so whole, unordered accesses suffice.
inline simd::store_limits store_limits()
{
    static i64 pack = 0, unpack = 0, unpack_fresh = 0;  // 0: not yet worked out
    i64 p = load_whole(&pack), u = load_whole(&unpack), f = load_whole(&unpack_fresh);
    if (p == 0 || u == 0 || f == 0) {
        const simd::store_limits l = simd::limits_for(read_caches());
        p = l.pack;
        u = l.unpack;
        f = l.unpack_fresh;
        store_whole(&pack, p);
        store_whole(&unpack, u);
        store_whole(&unpack_fresh, f);
    }
    return {p, u, f};
}

#if defined(__linux__)
// mincore(2), called directly: the modules link no C library. Its number and
// calling sequence are the x86-64 Linux system call interface's, which does
// not change.
inline long mincore_call(unsigned long start, unsigned long length, unsigned char* vector)
{
    long result = 27;  // __NR_mincore
    __asm__ volatile("syscall"
                     : "+a"(result)
                     : "D"(start), "S"(length), "d"(vector)
                     : "rcx", "r11", "memory");
    return result;
}
#endif

// Whether the bytes at p are in pages already mapped, judged by the page in
// their middle: a host that maps a result anew hands over pages that no one
// has written, which the system clears only when they are first written.
// Only Linux is asked; elsewhere the answer is unknown.
inline simd::residency residency_of(const void* p, i64 bytes)
{
#if defined(__linux__)
    constexpr unsigned long page = 4096;  // every x86-64 system's smallest
    const unsigned long middle =
        (reinterpret_cast<std::uintptr_t>(p) + static_cast<unsigned long>(bytes / 2)) & ~(page - 1);
    unsigned char resident = 0;
    if (mincore_call(middle, page, &resident) != 0)
        return simd::residency::unknown;
    return resident & 1 ? simd::residency::mapped : simd::residency::fresh;
#else
    (void)p;
    (void)bytes;
    return simd::residency::unknown;
#endif
}

#else

// Every result stores through the cache; the limits are the rule's for a
// processor that reports no caches, which nothing here acts on.
inline simd::store_limits store_limits() { return simd::limits_for({}); }

#endif

// The store kind of a packed page of `elements` elements of T at y (each
// part of a complex one alike).
template <class T>
simd::stores packing_stores(i64 elements, const T* y)
{
#if MEX_SIMD_SSE2
    // Compared in elements: a result's bytes fit, but no more is known here.
    constexpr i64 size = static_cast<i64>(sizeof(T));
    if (elements <= simd::least_limit / size)
        return simd::stores::cached;
    const simd::store_limits l = store_limits();
    if (elements <= l.pack / size)
        return simd::stores::cached;
    const i64 bytes = elements * size;
    return simd::pack_stores(l, bytes, residency_of(y, bytes));
#else
    (void)elements;
    (void)y;
    return simd::stores::cached;
#endif
}

#if MEX_SIMD_SSE2
// The store kind of an unpacked page of `elements` elements of T at y under
// the limits l; the system is asked only where its answer changes the kind.
template <class T>
simd::stores unpacking_stores(const simd::store_limits& l, i64 elements, const T* y)
{
    const i64 bytes = elements * static_cast<i64>(sizeof(T));
    const bool either = bytes > l.unpack_of<T>(simd::residency::fresh) && bytes <= l.unpack_of<T>();
    return simd::unpack_stores<T>(l, bytes, either ? residency_of(y, bytes) : simd::residency::unknown);
}
#endif

// The store kind of an unpacked page of `elements` elements of T at y (each
// part of a complex one alike).
template <class T>
simd::stores unpacking_stores(i64 elements, const T* y)
{
#if MEX_SIMD_SSE2
    if (elements <= simd::least_limit / static_cast<i64>(sizeof(T)))
        return simd::stores::cached;
    return unpacking_stores(store_limits(), elements, y);
#else
    (void)elements;
    (void)y;
    return simd::stores::cached;
#endif
}

}  // namespace hostapi
