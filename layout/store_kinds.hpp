// How the dense kernels store their result: through the cache, or straight
// to memory, bypassing it. A host clears every result it creates. While the
// cleared lines are still in the cache, stores through it land on them; once
// they have left it, stores that bypass the cache save reading each line
// back before it is written. So each kernel bypasses the cache beyond a
// result size that follows the processor's caches: the size of one page,
// and of one part of a complex matrix, which is what each run of a kernel
// writes. Choosing by the whole of a stack or of both parts instead was
// measured and lost: the cached kernels keep a small page's stores within a
// few lines and pages, and there they beat the streaming ones, which pay
// for each page's edges; a part as large as a real result of the same
// order behaves as one. The rule rests on whole calls measured on three
// processors (bench/README.md, "Store kinds"):
//
//   packing, double and single    beyond a quarter of the last-level cache
//                                 less 768 KiB, in memory the host has
//                                 already mapped. In newly mapped pages the
//                                 operating system clears each page into the
//                                 cache as the kernel first writes it, so
//                                 stores through the cache win there at
//                                 every size.
//   unpacking, double             beyond three second-level caches (Intel),
//                                 or a sixth of the last-level cache and
//                                 4 MiB (AMD, whose last level holds what
//                                 the second level gives up). In newly
//                                 mapped pages, on Intel, beyond two and a
//                                 half second-level caches, where its kinds
//                                 crossed lower (between 2 and 2.88 MB);
//   unpacking, single             beyond twice that: its cached kernel
//                                 mirrors rows a column's length in bytes
//                                 apart, and the kinds cross at about the same
//                                 column length in either type.
//
// A build may fix every size with MEX_BYPASS_BYTES: the fuzzing and sanitizer
// builds set a few cache lines, so that small inputs reach every kernel, and
// builds that always or never bypass the cache measure the two kinds.
#pragma once

#include "layout/packed_layout.hpp"

namespace simd {

using layout::i64;

enum class stores { cached, bypassing };

// What the processor reports of its caches, in bytes; zero where it reports
// nothing.
struct caches {
    i64 second_level = 0;  // a core's
    i64 last_level = 0;    // the whole of it, as the cores that share it see it
    bool amd = false;
};

// Whether the memory a result lands in is known to be mapped already, known
// to be newly mapped, or neither (where the platform does not tell).
enum class residency { mapped, fresh, unknown };

// The result sizes in bytes beyond which the kernels bypass the cache.
struct store_limits {
    i64 pack;
    i64 unpack;        // of doubles, in pages not known to be new; singles take twice it
    i64 unpack_fresh;  // of doubles, in newly mapped pages; singles take twice it

    template <class T>
    constexpr i64 unpack_of(residency r = residency::mapped) const
    {
        return (r == residency::fresh ? unpack_fresh : unpack) * (8 / static_cast<i64>(sizeof(T)));
    }
};

inline constexpr i64 mib = i64(1) << 20;

// No rule gives a size below this one, so a result no larger stores through
// the cache without the processor's limits being looked up.
#ifdef MEX_BYPASS_BYTES
inline constexpr i64 least_limit = MEX_BYPASS_BYTES;
#else
inline constexpr i64 least_limit = mib / 4;
#endif

// The rule above, for a processor with the given caches; the sizes measured
// on the first processors of the project where it reports none.
constexpr store_limits limits_for(const caches& c)
{
#ifdef MEX_BYPASS_BYTES
    (void)c;
    return {MEX_BYPASS_BYTES, MEX_BYPASS_BYTES, MEX_BYPASS_BYTES};
#else
    store_limits l{8 * mib, 3 * mib, 3 * mib};
    if (c.last_level > 4 * mib)
        l.pack = c.last_level / 4 - 3 * mib / 4;
    if (c.amd && c.last_level > 0) {
        l.unpack = c.last_level / 6 + 4 * mib;
        l.unpack_fresh = l.unpack;
    } else if (!c.amd && c.second_level > 0) {
        l.unpack = 3 * c.second_level > least_limit ? 3 * c.second_level : least_limit;
        l.unpack_fresh = 5 * c.second_level / 2 > least_limit ? 5 * c.second_level / 2 : least_limit;
    }
    return l;
#endif
}

constexpr stores pack_stores(const store_limits& l, i64 bytes, residency r)
{
    return bytes > l.pack && r != residency::fresh ? stores::bypassing : stores::cached;
}

template <class T>
constexpr stores unpack_stores(const store_limits& l, i64 bytes, residency r)
{
    return bytes > l.unpack_of<T>(r) ? stores::bypassing : stores::cached;
}

}  // namespace simd
