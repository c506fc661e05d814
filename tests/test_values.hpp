// Values for the exactness tests, in double or single: the special ones
// whose bits a kernel must keep, or whose products must round as one
// multiplication does, and a stream of ordinary ones with full mantissas and
// a spread of exponents.
#pragma once

#include <bit>
#include <cstdint>
#include <iterator>
#include <limits>

namespace test_values {

// The bit patterns of T that the values are made of, and where its exponent
// lies.
template <class T>
struct Format;
template <>
struct Format<double> {
    using Bits = std::uint64_t;
    static constexpr Bits quiet_nan = 0x7FF8000000000123u;  // with a payload
    static constexpr Bits signalling_nan = 0x7FF0000000000456u;
    static constexpr Bits negative_nan = 0xFFF80000ABCDEF01u;
    static constexpr Bits largest_subnormal = 0x000FFFFFFFFFFFFFu;
    static constexpr Bits sign_and_mantissa = 0x800FFFFFFFFFFFFFu;
    static constexpr int bias = 1023, mantissa_bits = 52;
    static constexpr int exponent_from = 52;  // the bit of the hash it is drawn from
};
template <>
struct Format<float> {
    using Bits = std::uint32_t;
    static constexpr Bits quiet_nan = 0x7FC00123u;
    static constexpr Bits signalling_nan = 0x7F800456u;
    static constexpr Bits negative_nan = 0xFFC0ABCDu;
    static constexpr Bits largest_subnormal = 0x007FFFFFu;
    static constexpr Bits sign_and_mantissa = 0x807FFFFFu;
    static constexpr int bias = 127, mantissa_bits = 23;
    static constexpr int exponent_from = 40;
};

template <class T>
constexpr T from_bits(typename Format<T>::Bits b)
{
    return std::bit_cast<T>(b);
}

template <class T>
inline constexpr T specials[] = {
    T(-0.0),
    from_bits<T>(Format<T>::quiet_nan),
    from_bits<T>(Format<T>::signalling_nan),
    from_bits<T>(Format<T>::negative_nan),
    std::numeric_limits<T>::infinity(),
    -std::numeric_limits<T>::infinity(),
    std::numeric_limits<T>::denorm_min(),
    3 * std::numeric_limits<T>::denorm_min(),  // its products round
    -from_bits<T>(Format<T>::largest_subnormal),
    std::numeric_limits<T>::max(),  // times sqrt(2) overflows
    -std::numeric_limits<T>::min(),
    T(0.0),
};

// Value number k of a test: a special one now and then, otherwise one of its
// own with a full mantissa and a spread of exponents.
template <class T>
T value(std::uint64_t k)
{
    using F = Format<T>;
    using Bits = typename F::Bits;
    std::uint64_t h = (k + 1) * 0x9E3779B97F4A7C15u;
    h ^= h >> 29;
    if (h % 7 == 0)
        return specials<T>[(h / 7) % std::size(specials<T>)];
    const auto exponent = static_cast<Bits>(F::bias - 20 + static_cast<int>((h >> F::exponent_from) % 41));
    return from_bits<T>((static_cast<Bits>(h) & F::sign_and_mantissa) | (exponent << F::mantissa_bits));
}

}  // namespace test_values
