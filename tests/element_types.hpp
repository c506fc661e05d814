// Dense arrays of either element type the modules take, double or single
// (float), for tests written once for both.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "standin/standin.hpp"

namespace testing_support {

using Dims = std::vector<std::size_t>;

template <class T>
standin::Array make_array(const Dims& dims, const std::vector<T>& values = {})
{
    if constexpr (std::is_same_v<T, float>)
        return standin::make_single(dims, values);
    else
        return standin::make_nd(dims, values);
}

template <class T>
standin::Array make_complex_array(const Dims& dims, const std::vector<T>& re, const std::vector<T>& im)
{
    if constexpr (std::is_same_v<T, float>)
        return standin::make_complex_single(dims, re, im);
    else
        return standin::make_complex_nd(dims, re, im);
}

template <class T>
std::vector<T> imag_contents(const mxArray* a)
{
    if constexpr (std::is_same_v<T, float>)
        return standin::single_imag_values(a);
    else
        return standin::imag_values(a);
}

template <class T>
std::vector<T> contents(const mxArray* a)
{
    if constexpr (std::is_same_v<T, float>)
        return standin::single_values(a);
    else
        return standin::values(a);
}

template <class T>
standin::ClassId class_of_type()
{
    return std::is_same_v<T, float> ? standin::ClassId::Single : standin::ClassId::Double;
}

// The bits of each element, widened, so that a mismatch prints as a number.
template <class T>
std::vector<std::uint64_t> element_bits(const std::vector<T>& v)
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    std::vector<std::uint64_t> out;
    out.reserve(v.size());
    for (T x : v)
        out.push_back(std::bit_cast<Bits>(x));
    return out;
}

}  // namespace testing_support
