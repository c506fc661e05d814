// The kernels' one seam to vector instructions. Each instruction path defines
// the same primitives in namespace simd, for T of double and float:
//
//   reg<T>                   a register of 16 bytes, lanes<T> elements of T: the
//                            unit the kernels load, scale and store
//   load(p)                  the register of p[0 .. lanes<T>), from anywhere
//   scaled(v, s)             each lane of v times s
//   negated(v)               each lane of v with its sign bit flipped, as
//                            negation does (of a NaN too)
//   put(p, v)                the lanes of v to p[0 .. lanes<T>), anywhere,
//                            through the cache
//   gather(row, o)           the register whose lane l is row[o[l]]
//   put_transposed(p, s, a)  the block whose four columns are a[0 .. 3],
//                            transposed: lane l of every a[q] to p[l * s + q]
//   stream(p, v)             the lanes of v to p, at a 16-byte boundary,
//                            straight to memory where the path can
//   stream(p, x)             one element to p, wherever it lies, the same
//   prefetch(p)              asks for the cache line that holds p, to be read
//                            soon, where the path can; else nothing
//   fence()                  orders the stores that went straight to memory
//                            with the ones after it; a kernel that used them
//                            fences before it returns, so that the host sees
//                            the whole result
//   bypasses_cache           whether stream goes straight to memory. Where it
//                            does not, the kernels for results that stay in
//                            the cache serve every size.
//
// Every path gives the same bits: each scaled element is one rounded
// multiplication in its own type, every other element its bits moved
// unchanged.
//
// The path is SSE2 (layout/simd_sse2.hpp) on x86-64, and the portable one
// (layout/simd_portable.hpp) elsewhere (arm64) or when the build defines
// MEX_PORTABLE_KERNELS. When the kernels store straight to memory:
// layout/store_kinds.hpp.
#pragma once

#include <cstdint>

#include "layout/packed_layout.hpp"
#include "layout/store_kinds.hpp"

#if defined(__SSE2__) && !defined(MEX_PORTABLE_KERNELS)
#define MEX_SIMD_SSE2 1
#else
#define MEX_SIMD_SSE2 0
#endif

namespace simd {

using layout::i64;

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

}  // namespace simd

#if MEX_SIMD_SSE2
#include "layout/simd_sse2.hpp"
#else
#include "layout/simd_portable.hpp"
#endif

namespace simd {

// One whole cache line from a 64-byte boundary, straight to memory. Written
// in one go, the line leaves the core complete, never in parts that memory
// would have to merge.
template <class T>
void stream_line(T* p, const reg<T> (&v)[line_elements<T> / lanes<T>])
{
    for (i64 r = 0; r < line_elements<T> / lanes<T>; ++r)
        stream(p + r * lanes<T>, v[r]);
}

// Whether stores of kind to y go straight to memory: where the path has such
// stores, and y holds whole elements, so whole lines.
template <class T>
bool bypassing_at(stores kind, const T* y)
{
    return bypasses_cache && kind == stores::bypassing &&
           reinterpret_cast<std::uintptr_t>(y) % sizeof(T) == 0;
}

}  // namespace simd
