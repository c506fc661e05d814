// Sparse arrays stated entry by entry, as (row, column, value) triplets, for
// the tests and tools that write matrices down or read them back.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "standin/standin.hpp"

namespace standin {

struct Triplet {
    std::size_t row;
    std::size_t col;
    double value;
};

// The same element with the same bits: -0 is not 0, and a NaN equals itself.
inline bool operator==(const Triplet& a, const Triplet& b)
{
    return a.row == b.row && a.col == b.col &&
           std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
}

inline std::ostream& operator<<(std::ostream& os, const Triplet& t)
{
    return os << "(" << t.row << ", " << t.col << ") = " << t.value;
}

// Compressed-column storage: n + 1 column starts, and a row and a value for
// each stored entry.
struct CompressedColumns {
    std::vector<std::size_t> jc;
    std::vector<std::size_t> ir;
    std::vector<double> pr;
};

// The n columns holding the given entries, which are listed in storage
// order: by column, and by row within a column (make_sparse checks the
// rows). Throws std::invalid_argument for a column out of order or not
// below n.
inline CompressedColumns compress(std::size_t n, const std::vector<Triplet>& entries)
{
    if (n == SIZE_MAX)
        throw std::invalid_argument("compress: n + 1 column starts overflow");
    CompressedColumns c{std::vector<std::size_t>(n + 1, 0), {}, {}};
    c.ir.reserve(entries.size());
    c.pr.reserve(entries.size());
    std::size_t last_col = 0;
    for (const Triplet& e : entries) {
        if (e.col >= n || e.col < last_col)
            throw std::invalid_argument("compress: entries out of column order or beyond n columns");
        last_col = e.col;
        ++c.jc[e.col + 1];
        c.ir.push_back(e.row);
        c.pr.push_back(e.value);
    }
    for (std::size_t j = 0; j < n; ++j)
        c.jc[j + 1] += c.jc[j];
    return c;
}

// Sparse real double m×n holding the given entries (in storage order);
// capacity as for make_sparse of the compressed columns.
inline Array make_sparse(std::size_t m, std::size_t n, const std::vector<Triplet>& entries,
                         std::size_t capacity = 0)
{
    const CompressedColumns c = compress(n, entries);
    return make_sparse(m, n, c.jc, c.ir, c.pr, capacity);
}

// The stored entries of a sparse array, in storage order; none of a dense one.
inline std::vector<Triplet> triplets(const mxArray* a)
{
    const std::vector<std::size_t> jc = column_starts(a);
    const std::vector<std::size_t> ir = row_indices(a);
    const std::vector<double> pr = is_sparse(a) ? values(a) : std::vector<double>{};
    std::vector<Triplet> out;
    out.reserve(ir.size());
    for (std::size_t j = 0; j + 1 < jc.size(); ++j)
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
            out.push_back({ir[k], j, pr[k]});
    return out;
}

}  // namespace standin
