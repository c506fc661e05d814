/*
 * Makes the sparse groups' inputs from a seeded generator, so the same order gives the same
 * matrix. Random entries are gathered by column, sorted, freed of duplicates and compressed; the
 * literal loop then packs that matrix into the single column that unpacking starts from.
 */
#include "bench/inputs.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "bench/reference.hpp"

namespace bench {

standin::CompressedColumns random_symmetric(i64 n, int per_column, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<i64> row(0, n - 1);
    std::vector<std::vector<std::pair<i64, double>>> columns(static_cast<std::size_t>(n));
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The diagonal value lies between 3 and 5, so no column is empty.
    for (i64 j = 0; j < n; ++j)
        columns[static_cast<std::size_t>(j)].push_back({j, u(rng) + 4.0});
    // A pair gives two entries. With n = 1000 and ten per column, 4500 pairs make at most 9000
    // entries beside the 1000 on the diagonal; draws with i == j and repeats lower that.
    const i64 pairs = n * (per_column - 1) / 2;
    for (i64 t = 0; t < pairs; ++t) {
        i64 i = row(rng), j = row(rng);
        if (i == j)
            continue;
        const double v = u(rng);
        columns[static_cast<std::size_t>(j)].push_back({i, v});
        columns[static_cast<std::size_t>(i)].push_back({j, v});
    }
    std::vector<standin::Triplet> entries;
    for (std::size_t j = 0; j < columns.size(); ++j) {
        auto& c = columns[j];
        std::sort(c.begin(), c.end(), [](auto& a, auto& b) { return a.first < b.first; });
        // unique removes only neighbours, hence the sort by row first.
        c.erase(std::unique(c.begin(), c.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                c.end());
        for (auto& [i, v] : c)
            entries.push_back({static_cast<std::size_t>(i), j, v});
    }
    return standin::compress(static_cast<std::size_t>(n), entries);
}

SparseCase sparse_case(i64 n)
{
    SparseCase c;
    c.n = n;
    c.s = random_symmetric(n, 10, 5 + static_cast<std::uint64_t>(n));
    // Packing keeps no more entries than the matrix stores, so this room suffices until kept is
    // known.
    c.packed.pr.resize(c.s.ir.size());
    c.packed.ir.resize(c.s.ir.size());
    const std::size_t kept = literal_pack_sparse(n, c.s.pr.data(), c.s.ir.data(), c.s.jc.data(),
                                                 c.packed.pr.data(), c.packed.ir.data());
    c.packed.pr.resize(kept);
    c.packed.ir.resize(kept);
    c.packed.jc = {0, kept};
    return c;
}

standin::Array make_sparse(const standin::CompressedColumns& c, std::size_t m, std::size_t cols)
{
    return standin::make_sparse(m, cols, c.jc, c.ir, c.pr);
}

}  // namespace bench
