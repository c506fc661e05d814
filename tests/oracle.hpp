// The packed triangle worked out from its definition alone, for the tests
// and the fuzz targets to hold the modules to. Nothing here comes from
// layout/, the arithmetic the modules are built on, so a fault there cannot
// hide in the expected values as well: lengths and positions are counted in
// 128 bits, orders and elements found by bisection, with no floating point,
// and the scale factors are given by their bits.
//
// Matrices are column-major, n×n; the packed vector lists the lower triangle
// column by column, (0,0), (1,0), ..., (n-1,0), (1,1), ..., (n-1,n-1), every
// element below the diagonal times sqrt(2). Elements are double or single
// (float), each scaled in its own precision. A complex Hermitian matrix is
// packed part by part: the real part as a symmetric one; the imaginary part
// likewise, but with its diagonal zero, and unpacked with its upper
// triangle the negation of its lower one (the conjugate).
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace oracle {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

// sqrt(2) rounded to a double, and the double quotient 1.0 / sqrt(2) (one
// unit in the last place below the correctly rounded sqrt(0.5)).
inline constexpr double pack_scale = std::bit_cast<double>(std::uint64_t{0x3FF6A09E667F3BCD});
inline constexpr double unpack_scale = std::bit_cast<double>(std::uint64_t{0x3FE6A09E667F3BCC});

// sqrt(2) rounded to a single, and the single quotient 1 / sqrt(2), which is
// the correctly rounded sqrt(0.5) too.
inline constexpr float pack_scale_single = std::bit_cast<float>(std::uint32_t{0x3FB504F3});
inline constexpr float unpack_scale_single = std::bit_cast<float>(std::uint32_t{0x3F3504F3});

static_assert(1.0f / pack_scale_single == unpack_scale_single);

// The factors in the precision of T.
template <class T>
constexpr T pack_factor()
{
    if constexpr (sizeof(T) == sizeof(float))
        return pack_scale_single;
    else
        return pack_scale;
}
template <class T>
constexpr T unpack_factor()
{
    if constexpr (sizeof(T) == sizeof(float))
        return unpack_scale_single;
    else
        return unpack_scale;
}

// n(n+1)/2, the packed length of order n, exact for every 64-bit n.
constexpr u128 triangle(u64 n) { return u128{n} * (u128{n} + 1) / 2; }

// Where column j begins: after the n, n-1, ..., n-j+1 elements of the
// columns before it.
constexpr u128 column_start(u64 n, u64 j) { return triangle(n) - triangle(n - j); }

// The position of element (i, j), i >= j.
constexpr u128 position(u64 n, u64 i, u64 j) { return column_start(n, j) + (i - j); }

// The largest order n with triangle(n) <= length.
constexpr u64 order_of(u64 length)
{
    u64 lo = 0, hi = u64{1} << 33;  // triangle(2^33) > 2^64
    while (lo < hi) {
        const u64 mid = lo + (hi - lo + 1) / 2;
        if (triangle(mid) <= length)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// The element (i, j), i >= j, at position p < triangle(n).
constexpr std::pair<u64, u64> element_at(u64 n, u64 p)
{
    u64 lo = 0, hi = n - 1;  // the last column beginning at or before p
    while (lo < hi) {
        const u64 mid = lo + (hi - lo + 1) / 2;
        if (column_start(n, mid) <= p)
            lo = mid;
        else
            hi = mid - 1;
    }
    return {lo + static_cast<u64>(p - column_start(n, lo)), lo};
}

static_assert(triangle(46340) == 1073720970 && order_of(1073720970) == 46340 &&
              order_of(1073720969) == 46339);
static_assert(position(3, 2, 1) == 4 && element_at(3, 4) == std::pair<u64, u64>{2, 1});
static_assert(order_of(~u64{0}) == 6074000999);

// An element of the matrix as packing gives it, and a packed element as
// unpacking gives it back: the diagonal untouched, the rest scaled once.
template <class T>
constexpr T packed(u64 i, u64 j, T a)
{
    return i == j ? a : a * pack_factor<T>();
}
template <class T>
constexpr T unpacked(u64 i, u64 j, T v)
{
    return i == j ? v : v * unpack_factor<T>();
}

// The packed vector of the n×n matrix a; only the lower triangle is read.
template <class T>
std::vector<T> pack(u64 n, const T* a)
{
    std::vector<T> y;
    y.reserve(static_cast<std::size_t>(triangle(n)));
    for (u64 j = 0; j < n; ++j)
        for (u64 i = j; i < n; ++i)
            y.push_back(packed(i, j, a[i + j * n]));
    return y;
}

// The n×n symmetric matrix of the packed x, which holds at least
// triangle(n) elements; any beyond are not read.
template <class T>
std::vector<T> unpack(u64 n, const T* x)
{
    std::vector<T> y(static_cast<std::size_t>(n * n));
    const T* v = x;
    for (u64 j = 0; j < n; ++j)
        for (u64 i = j; i < n; ++i, ++v)
            y[i + j * n] = y[j + i * n] = unpacked(i, j, *v);
    return y;
}

// A stored entry of a sparse matrix; of a packed column, row is the position.
struct Entry {
    u64 row, col;
    double value;
};

// The packed column of the n×n compressed-column matrix (jc, ir, pr): its
// stored entries on and below the diagonal, stored zeros included, at their
// positions and in storage order (which is position order).
template <class Index>
std::vector<Entry> pack(u64 n, const Index* jc, const Index* ir, const double* pr)
{
    std::vector<Entry> y;
    for (u64 j = 0; j < n; ++j)
        for (u64 k = jc[j]; k < jc[j + 1]; ++k)
            if (const u64 i = ir[k]; i >= j)
                y.push_back({static_cast<u64>(position(n, i, j)), 0, packed(i, j, pr[k])});
    return y;
}

// The n×n symmetric matrix of a sparse packed vector given as its stored
// (position, value) entries: each at its element and the element's mirror,
// in storage order (by column, then row). Positions from triangle(n) on are
// ignored.
inline std::vector<Entry> unpack(u64 n, const std::vector<std::pair<u64, double>>& x)
{
    std::vector<Entry> y;
    for (const auto& [p, v] : x) {
        if (p >= triangle(n))
            continue;
        const auto [i, j] = element_at(n, p);
        y.push_back({i, j, unpacked(i, j, v)});
        if (i != j)
            y.push_back({j, i, unpacked(i, j, v)});
    }
    std::sort(y.begin(), y.end(),
              [](const Entry& a, const Entry& b) { return std::tie(a.col, a.row) < std::tie(b.col, b.row); });
    return y;
}

// The imaginary part of a Hermitian matrix: the packed vector of its lower
// triangle, the diagonal zero; and the n×n part back from the packed one,
// the diagonal zero, the upper triangle the negated lower one.
template <class T>
std::vector<T> pack_imag(u64 n, const T* a)
{
    std::vector<T> y = pack(n, a);
    for (u64 j = 0; j < n; ++j)
        y[static_cast<std::size_t>(column_start(n, j))] = T(0);
    return y;
}

template <class T>
std::vector<T> unpack_imag(u64 n, const T* x)
{
    std::vector<T> y(static_cast<std::size_t>(n * n));
    const T* v = x;
    for (u64 j = 0; j < n; ++j)
        for (u64 i = j; i < n; ++i, ++v) {
            const T w = i == j ? T(0) : unpacked(i, j, *v);
            y[i + j * n] = w;
            y[j + i * n] = i == j ? w : -w;
        }
    return y;
}

// A stored entry of a complex sparse matrix, both parts.
struct ComplexEntry {
    u64 row, col;
    double re, im;
};

// The packed column of the complex n×n compressed-column matrix
// (jc, ir, pr, pi): its stored entries on and below the diagonal, stored
// zeros included, each part packed, the diagonal's imaginary part zero.
template <class Index>
std::vector<ComplexEntry> pack(u64 n, const Index* jc, const Index* ir, const double* pr, const double* pi)
{
    std::vector<ComplexEntry> y;
    for (u64 j = 0; j < n; ++j)
        for (u64 k = jc[j]; k < jc[j + 1]; ++k)
            if (const u64 i = ir[k]; i >= j)
                y.push_back({static_cast<u64>(position(n, i, j)), 0, packed(i, j, pr[k]),
                             i == j ? 0.0 : packed(i, j, pi[k])});
    return y;
}

// The n×n Hermitian matrix of a sparse packed vector given as its stored
// (position, real, imaginary) entries, as the host's L + L' gives it: each
// element at its place and its conjugate at the mirror place, the
// diagonal's imaginary part zero, an element whose two parts are zero not
// stored, and off the diagonal each part plus a zero, as the sum adds one
// (a zero part is +0); in storage order. Positions from triangle(n) on are
// ignored.
inline std::vector<ComplexEntry> unpack(u64 n, const std::vector<std::tuple<u64, double, double>>& x)
{
    std::vector<ComplexEntry> y;
    for (const auto& [p, re, im] : x) {
        if (p >= triangle(n))
            continue;
        const auto [i, j] = element_at(n, p);
        const double a = unpacked(i, j, re);
        const double b = i == j ? 0.0 : unpacked(i, j, im);
        if (a == 0 && b == 0)
            continue;
        if (i == j) {
            y.push_back({i, j, a, b});
            continue;
        }
        y.push_back({i, j, a + 0.0, b + 0.0});
        y.push_back({j, i, a + 0.0, -b + 0.0});
    }
    std::sort(y.begin(), y.end(), [](const ComplexEntry& a, const ComplexEntry& b) {
        return std::tie(a.col, a.row) < std::tie(b.col, b.row);
    });
    return y;
}

}  // namespace oracle
