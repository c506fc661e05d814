// The result sizes in bytes from which the dense kernels store straight to
// memory, bypassing the cache. Below them stores through the cache win, since
// the host has just cleared the result and most of its lines are still in the
// cache; above them the cleared lines have left the cache, and stores that
// bypass it save reading each line back before writing it. How they were
// chosen, and every figure: bench/README.md, "Store kinds".
//
// A build may set MEX_BYPASS_BYTES (unpacking, and packing unless it sets
// MEX_PACK_BYPASS_BYTES too): the fuzzing and sanitizer builds set a few cache
// lines, so that small inputs reach every kernel. The released modules keep
// the crossovers measured in whole calls.
#pragma once

#include "layout/packed_layout.hpp"

#if !defined(MEX_PACK_BYPASS_BYTES) && defined(MEX_BYPASS_BYTES)
#define MEX_PACK_BYPASS_BYTES MEX_BYPASS_BYTES
#endif

// Unpacking: where its two store kinds cross, in memory a host has cleared and
// in Octave alike, on the Intel Xeon; the AMD EPYC agrees in direction.
#ifndef MEX_BYPASS_BYTES
#define MEX_BYPASS_BYTES 3145728
#endif

// Packing: the top of the range where the two processors disagree, in which
// stores through the cache lose about as much on the AMD EPYC as the other
// kind loses on the Intel Xeon; above it stores that bypass the cache are
// level on the Intel Xeon and far ahead on the AMD EPYC.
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

}  // namespace simd
