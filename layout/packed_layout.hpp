// The packed triangle layout of a real symmetric or complex Hermitian
// matrix of order n.
//
// The vector holds the lower triangle column by column: for j = 0 .. n-1 the
// elements (j, j), (j+1, j), ..., (n-1, j). Column j's segment starts at
//     s(j) = j*n - j*(j-1)/2
// and element (i, j), i >= j, sits at
//     p(i, j) = s(j) + (i - j) = i + j*n - j*(j+1)/2.
// Off-diagonal elements are stored times sqrt(2), so the dot product of two
// packed vectors is the trace inner product of the two matrices. A complex
// Hermitian matrix packs each part so, its real and imaginary parts kept
// apart as the hosts keep them.
//
// All arithmetic is signed 64-bit; it is exact for every order up to
// max_order, far beyond any matrix that fits in memory.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace layout {

// Orders, lengths, positions and indices: signed 64-bit, so that differences
// and comparisons need no care about signs.
using i64 = std::int64_t;

// The largest order whose packed length is representable.
inline constexpr i64 max_order = 4294967295;  // 2^32 - 1

// n(n+1)/2, halving the even factor first so that no intermediate exceeds
// the result.
constexpr i64 packed_length(i64 n) { return n % 2 == 0 ? (n / 2) * (n + 1) : n * ((n + 1) / 2); }

// The same s(j) and p(i, j) as j*(n - j) + j*(j+1)/2 and
// i + j*(n - j) + j*(j-1)/2: no term exceeds the result, where j*n itself
// would pass 2^63 in the last columns of the largest orders.
constexpr i64 segment_start(i64 n, i64 j) { return j * (n - j) + packed_length(j); }

constexpr i64 packed_position(i64 n, i64 i, i64 j) { return i + j * (n - j) + packed_length(j - 1); }

// The largest n with packed_length(n) <= length, for 0 <= length. The double
// square root is within one of the answer; the integer checks make it exact.
inline i64 order_of_length(i64 length)
{
    i64 n = static_cast<i64>((std::sqrt(8.0 * static_cast<double>(length) + 1.0) - 1.0) * 0.5);
    while (n > 0 && packed_length(n) > length)
        --n;
    while (n < max_order && packed_length(n + 1) <= length)
        ++n;
    return n;
}

// The scale factors: sqrt(2) for packing, and 1/sqrt(2) as the quotient
// 1 / sqrt(2) in the element's own precision. In double that quotient is one
// unit in the last place below the correctly rounded sqrt(0.5); in single it
// is the correctly rounded sqrt(0.5). All four are pinned to their bits.
inline constexpr double pack_scale = 1.4142135623730951;
inline constexpr double unpack_scale = 1.0 / pack_scale;
static_assert(std::bit_cast<std::uint64_t>(pack_scale) == 0x3FF6A09E667F3BCDu);
static_assert(std::bit_cast<std::uint64_t>(unpack_scale) == 0x3FE6A09E667F3BCCu);

inline constexpr float pack_scale_single = 1.41421354f;
inline constexpr float unpack_scale_single = 1.0f / pack_scale_single;
static_assert(std::bit_cast<std::uint32_t>(pack_scale_single) == 0x3FB504F3u);
static_assert(std::bit_cast<std::uint32_t>(unpack_scale_single) == 0x3F3504F3u);

// The factors in the precision of the element type T, double or float.
template <class T>
inline constexpr T pack_scale_of = pack_scale;
template <>
inline constexpr float pack_scale_of<float> = pack_scale_single;
template <class T>
inline constexpr T unpack_scale_of = unpack_scale;
template <>
inline constexpr float unpack_scale_of<float> = unpack_scale_single;

static_assert(packed_length(0) == 0 && packed_length(1) == 1 && packed_length(3) == 6);
static_assert(packed_length(46340) == 1073720970);
static_assert(packed_position(46340, 46339, 46339) == 1073720969);
static_assert(packed_length(max_order) == 9223372034707292160);
static_assert(segment_start(max_order, max_order - 1) == packed_length(max_order) - 1);
static_assert(packed_position(max_order, max_order - 1, max_order - 2) == packed_length(max_order) - 2);
static_assert(segment_start(3, 1) == 3 && segment_start(3, 2) == 5);
static_assert(packed_position(3, 2, 1) == 4);

// The part of a matrix a kernel is given: a real matrix, or the real part of
// a complex Hermitian one, has its diagonal and mirrors itself; the
// imaginary part of a Hermitian matrix has a zero diagonal (the diagonal of
// a Hermitian matrix is real) and mirrors negated (X(j, i) = conj(X(i, j))).
enum class part { real, imaginary };

template <part P, class T>
constexpr T on_diagonal(T v)
{
    if constexpr (P == part::real)
        return v;
    else
        return T(0);
}

template <part P, class T>
constexpr T mirrored(T v)
{
    if constexpr (P == part::real)
        return v;
    else
        return -v;
}

}  // namespace layout
