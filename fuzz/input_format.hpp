// How a fuzz input's bytes describe one call of a module: the output and
// input counts and each input array. The fuzz targets decode it; the seed writer encodes it. Reading past
// the end yields zeros, so every byte string is a valid call.
//
//   call   := outputs:u8 inputs:u8 array (again:u8 [array])*
//             (after the first input, again & same_as_previous passes the
//             previous input once more instead of reading an array)
//   array  := kind:u8 shape:u8 m:dim [n:dim when shape is Free]
//             [pages:dim when kind is ManyDims]
//             [class:u8 when kind is Numeric] flags:u8 payload
//             (a Row reads its length n where m stands; the dimensions are
//             then shrunk until the call can afford them, inputs.cpp)
//   dim    := sel:u8 then, by sel % 8: 0-3 u8 % 17 | 4 u16 % 4097 |
//             5 u8 indexing boundary_sizes | 6 u32 | 7 u64
//   payload, dense kinds := values [values for the imaginary part]
//             (nothing for a View too large to back: its memory is unreadable)
//   values := count:u16 value{min(count, cells)}
//             (cycled to fill the array; 1, 2, 3, ... when count is 0)
//   payload, sparse kinds := count:u16 entry{count % (max_entries + 1)}
//             [spare:u8 when flags has spare_capacity]
//             (no entry after one begun past the last byte, none when m or n
//             is 0; a real array gets room for its entries + 1 + spare)
//   payload, Numeric and ManyDims := values as for Dense when the class is
//     single or the kind ManyDims (single ones rounded from the doubles read),
//     else nothing (zeros)
//   entry  := col row [value [value for the imaginary part]]
//   col    := sel:u8 then, by sel % 4: 0 u8 % n | 1 n-1 - u8 % n |
//             2 u32 % n | 3 u64 % n
//   row    := sel:u8 then, by sel % 4: 0 u8 % m | 1 m-1 - u8 % m |
//             2 u64 % m | 3 the column's index, % m
//   value  := sel:u8 then sel % 4 == 3 ? u64 bits : special_values[sel/4 % N]
//
// Integers are little endian.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "standin/standin.hpp"

namespace fuzz {

inline constexpr int output_counts[] = {1, 1, 1, 1, 0, 2, 3, 200};
inline constexpr int input_counts[] = {1, 1, 1, 1, 0, 2, 3, 1};

enum class Kind {
    Dense,    // real double with values
    Sparse,   // real double compressed-column
    Numeric,  // dense of a class from numeric_classes: values when single, else zeros
    SparseLogical,
    Complex,  // dense complex double
    ComplexSparse,
    View,      // real double over memory the host does not own
    ManyDims,  // real double m×n×pages with values (two dimensions when pages is 1)
};
inline constexpr Kind kinds[] = {Kind::Dense,         Kind::Dense,   Kind::Dense,         Kind::Dense,
                                 Kind::Sparse,        Kind::Sparse,  Kind::Sparse,        Kind::Sparse,
                                 Kind::Numeric,       Kind::Numeric, Kind::SparseLogical, Kind::Complex,
                                 Kind::ComplexSparse, Kind::View,    Kind::View,          Kind::ManyDims};

enum class Shape { Square, Column, Row, Free };

inline constexpr standin::ClassId numeric_classes[] = {standin::ClassId::Single, standin::ClassId::Int8,
                                                       standin::ClassId::Int32,  standin::ClassId::Logical,
                                                       standin::ClassId::Char,   standin::ClassId::Double};

// Flag bits.
inline constexpr unsigned symmetrise = 1;        // square real: mirror the lower triangle
inline constexpr unsigned spare_capacity = 2;    // sparse real: room beyond the entries
inline constexpr unsigned same_as_previous = 4;  // pass the previous input again

// Orders and lengths on either side of every boundary of the layout's
// arithmetic and of 32-bit and 64-bit indices.
inline constexpr std::uint64_t boundary_sizes[] = {0,
                                                   1,
                                                   2,
                                                   3,
                                                   4,
                                                   5,
                                                   23169,
                                                   23170,
                                                   23171,
                                                   46340,
                                                   46341,
                                                   65535,
                                                   65536,
                                                   65537,
                                                   92681,
                                                   92682,
                                                   100000,
                                                   268435455,
                                                   268446665,
                                                   1073720970,
                                                   1073720971,
                                                   1073720972,
                                                   2147450880,  // 65535·65536/2
                                                   2147483647,
                                                   2147483648,
                                                   2147483649,
                                                   4294967295,
                                                   4294967296,
                                                   4294967297,
                                                   4611686018427387904ull,
                                                   9223372034707292159ull,
                                                   9223372034707292160ull,
                                                   9223372034707292161ull,
                                                   9223372036854775807ull,
                                                   9223372036854775808ull,
                                                   9223372036854775809ull,
                                                   18446744073709551615ull};

inline const std::vector<double>& special_values()
{
    using L = std::numeric_limits<double>;
    static const std::vector<double> v = {0.0,
                                          -0.0,
                                          1.0,
                                          -1.0,
                                          2.0,
                                          0.5,
                                          3.0,
                                          -7.25,
                                          L::quiet_NaN(),
                                          -L::quiet_NaN(),
                                          L::signaling_NaN(),
                                          L::infinity(),
                                          -L::infinity(),
                                          L::denorm_min(),
                                          -L::denorm_min(),
                                          3 * L::denorm_min(),
                                          L::min(),
                                          L::min() / 2,
                                          L::max(),
                                          -L::max(),
                                          L::max() / 1.4142135623730951,
                                          1e308,
                                          1.4142135623730951,
                                          0.7071067811865475,
                                          0.7071067811865476,
                                          1e-300,
                                          3.141592653589793,
                                          std::bit_cast<double>(0x7ff0000000000001ull),
                                          std::bit_cast<double>(0x000fffffffffffffull)};
    return v;
}

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Whether every byte has been read: all that follows reads as zeros.
    bool exhausted() const { return pos_ >= size_; }
    std::uint64_t little(int count)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i)
            v |= std::uint64_t{byte()} << (8 * i);
        return v;
    }

    std::uint64_t dim()
    {
        const unsigned sel = byte() % 8u;
        if (sel < 4)
            return byte() % 17u;
        switch (sel) {
            case 4: return little(2) % 4097u;
            case 5: return boundary_sizes[byte() % std::size(boundary_sizes)];
            case 6: return little(4);
            default: return little(8);
        }
    }

    double value()
    {
        const unsigned sel = byte();
        if (sel % 4 == 3)
            return std::bit_cast<double>(little(8));
        const std::vector<double>& v = special_values();
        return v[(sel / 4) % v.size()];
    }

    // A column index below n (> 0).
    std::uint64_t col(std::uint64_t n)
    {
        switch (byte() % 4u) {
            case 0: return byte() % n;
            case 1: return n - 1 - byte() % n;
            case 2: return little(4) % n;
            default: return little(8) % n;
        }
    }

    // A row index below m (> 0) for an entry in column c.
    std::uint64_t row(std::uint64_t m, std::uint64_t c)
    {
        switch (byte() % 4u) {
            case 0: return byte() % m;
            case 1: return m - 1 - byte() % m;
            case 2: return little(8) % m;
            default: return c % m;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The inverse of Reader, always in the exact (widest) forms.
class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void byte(unsigned b) { bytes.push_back(static_cast<std::uint8_t>(b)); }
    void little(std::uint64_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            byte(static_cast<unsigned>(v >> (8 * i)) & 0xffu);
    }
    template <std::size_t N, typename T>
    static unsigned index_of(const T (&table)[N], T v)
    {
        for (std::size_t i = 0; i < N; ++i)
            if (table[i] == v)
                return static_cast<unsigned>(i);
        return 0;
    }

    void call(int outputs, int inputs)
    {
        byte(index_of(output_counts, outputs));
        byte(index_of(input_counts, inputs));
    }
    // Before each input after the first: pass the previous one again, or
    // a new one follows.
    void next_input(bool same) { byte(same ? same_as_previous : 0); }
    void dim(std::uint64_t v)
    {
        byte(7);
        little(v, 8);
    }
    void value(double v)
    {
        byte(3);
        little(std::bit_cast<std::uint64_t>(v), 8);
    }
    // The array header: kind, shape, dims, class and flags.
    void array(Kind kind, Shape shape, std::uint64_t m, std::uint64_t n, unsigned flags = 0,
               standin::ClassId cls = standin::ClassId::Double, std::uint64_t pages = 1)
    {
        byte(index_of(kinds, kind));
        byte(static_cast<unsigned>(shape));
        dim(shape == Shape::Row ? n : m);
        if (shape == Shape::Free)
            dim(n);
        if (kind == Kind::ManyDims)
            dim(pages);
        if (kind == Kind::Numeric)
            byte(index_of(numeric_classes, cls));
        byte(flags);
    }
    void values(const std::vector<double>& v)
    {
        little(v.size(), 2);
        for (double x : v)
            value(x);
    }
    struct Entry {
        std::uint64_t row, col;
        double re = 0, im = 0;
    };
    // with_values: 0 for logical, 1 for real, 2 for complex entries.
    void entries(const std::vector<Entry>& e, int with_values = 1)
    {
        little(e.size(), 2);
        for (const Entry& x : e) {
            byte(3);
            little(x.col, 8);
            byte(2);
            little(x.row, 8);
            if (with_values > 0)
                value(x.re);
            if (with_values > 1)
                value(x.im);
        }
    }
};

}  // namespace fuzz
