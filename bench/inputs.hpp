// The matrices the benchmark times the modules on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "layout/packed_layout.hpp"
#include "standin/standin.hpp"
#include "standin/triplets.hpp"

namespace bench {

using layout::i64;

// Distinct values, none of them special, so that a skipped, misplaced or
// wrongly scaled element shows in the check of the results.
template <class T>
void fill_values(T* v, std::size_t count, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::size_t k = 0; k < count; ++k)
        v[k] = static_cast<T>(u(rng) + static_cast<double>(k % 1024));
}

// A random symmetric n×n pattern with about `per_column` entries a column,
// both triangles stored.
standin::CompressedColumns random_symmetric(i64 n, int per_column, std::uint64_t seed);

// The sparse groups' matrix, with about ten entries a column, and its packed
// column. Their copy moves the matrix's stored values and row indices, the
// larger side of either direction.
struct SparseCase {
    i64 n = 0;
    standin::CompressedColumns s;       // both triangles
    standin::CompressedColumns packed;  // one column of length n(n+1)/2
    std::size_t bytes() const { return s.ir.size() * 16; }
};

SparseCase sparse_case(i64 n);

// The host's sparse array of compressed columns c, m×cols.
standin::Array make_sparse(const standin::CompressedColumns& c, std::size_t m, std::size_t cols);

}  // namespace bench
