#include "fuzz/makers.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "hostapi/host_api.hpp"
#include "standin/triplets.hpp"

namespace fuzz {
namespace {

using u64 = std::uint64_t;

// Fills v[0, cells) with the values the bytes give, cycled; distinct values
// where none are given, so that a misplaced one shows.
void read_values(Reader& r, double* v, u64 cells)
{
    const u64 given = std::min<u64>(r.little(2), cells);
    for (u64 k = 0; k < given; ++k)
        v[k] = r.value();
    for (u64 k = given; k < cells; ++k)
        v[k] = given == 0 ? static_cast<double>(k + 1) : v[k % given];
}

// The values of a real m×n array, made symmetric when the header asks.
void read_real(Reader& r, const Header& h, double* v)
{
    read_values(r, v, h.cells());
    if (h.mirrored())
        for (u64 j = 0; j < h.n; ++j)
            for (u64 i = j + 1; i < h.n; ++i)
                v[j + i * h.n] = v[i + j * h.n];
}

void make_dense(Input& in, const Header& h, Reader& r)
{
    in.array = standin::make_dense(h.m, h.n);
    read_real(r, h, mxGetPr(in.array.get()));
}

// Over memory of the input's own, or, too large to back, over memory that
// faults on any read.
void make_view(Input& in, const Header& h, Reader& r)
{
    if (h.cells() > dense_cells) {
        in.array = standin::make_unreadable(h.m, h.n);
        return;
    }
    in.backing.resize(static_cast<std::size_t>(h.cells()));
    read_real(r, h, in.backing.data());
    in.array = standin::make_dense_view(h.m, h.n, in.backing.data());
}

// Single arrays get values, rounded from the doubles read; the other classes
// are zeros.
void make_numeric(Input& in, const Header& h, Reader& r)
{
    if (h.cls != standin::ClassId::Single) {
        in.array = standin::make_numeric(h.cls, h.m, h.n);
        return;
    }
    std::vector<double> v(static_cast<std::size_t>(h.cells()));
    read_real(r, h, v.data());
    std::vector<float> single(v.size());
    for (std::size_t k = 0; k < v.size(); ++k)
        single[k] = static_cast<float>(v[k]);
    in.array = standin::make_single({h.m, h.n}, single);
}

void make_pages(Input& in, const Header& h, Reader& r)
{
    std::vector<double> v(static_cast<std::size_t>(h.cells()));
    read_values(r, v.data(), h.cells());
    in.array = standin::make_nd({h.m, h.n, h.pages}, v);
}

void make_complex(Input& in, const Header& h, Reader& r)
{
    std::vector<double> re(static_cast<std::size_t>(h.cells())), im(re.size());
    read_values(r, re.data(), h.cells());
    read_values(r, im.data(), h.cells());
    in.array = standin::make_complex(h.m, h.n, re, im);
}

// A stored entry while an input is made: column first, so that sorting
// gives the storage order.
struct Made {
    u64 col, row;
    double re, im;
};

Made transposed(const Made& x) { return {x.row, x.col, x.re, x.im}; }

// The entries in storage order, the first of any at the same place kept.
// Sorted by index: moving the entries themselves costs a checked copy each.
void settle(std::vector<Made>& e)
{
    std::vector<std::uint32_t> order(e.size());
    for (std::uint32_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&e](std::uint32_t a, std::uint32_t b) {
        if (e[a].col != e[b].col)
            return e[a].col < e[b].col;
        return e[a].row != e[b].row ? e[a].row < e[b].row : a < b;
    });
    std::vector<Made> sorted;
    sorted.reserve(e.size());
    for (std::uint32_t k : order)
        if (sorted.empty() || sorted.back().col != e[k].col || sorted.back().row != e[k].row)
            sorted.push_back(e[k]);
    e = std::move(sorted);
}

// The entries the bytes give, settled; a logical one is true, a real one
// has no imaginary part.
std::vector<Made> read_entries(Reader& r, const Header& h)
{
    std::vector<Made> e;
    const u64 count = r.little(2) % (max_entries + 1);
    for (u64 k = 0; k < count && h.m > 0 && h.n > 0; ++k) {
        // Past the last byte every entry reads as the same one, from zeros:
        // it is made once.
        const bool last = r.exhausted();
        const u64 c = r.col(h.n);
        const u64 i = r.row(h.m, c);
        double re = 1, im = 0;
        if (h.kind != Kind::SparseLogical)
            re = r.value();
        if (h.kind == Kind::ComplexSparse)
            im = r.value();
        e.push_back({c, i, re, im});
        if (last)
            break;
    }
    settle(e);
    return e;
}

// The symmetric entries of e: the lower triangle wins, an upper entry with
// no lower partner moves down, then the lower triangle is mirrored.
std::vector<Made> mirrored(const std::vector<Made>& e)
{
    std::vector<Made> lower;
    for (const Made& x : e)
        if (x.row >= x.col)
            lower.push_back(x);
    for (const Made& x : e)
        if (x.row < x.col)
            lower.push_back(transposed(x));
    settle(lower);
    std::vector<Made> both = lower;
    for (const Made& x : lower)
        if (x.row != x.col)
            both.push_back(transposed(x));
    settle(both);
    return both;
}

// Real, logical or complex. The byte of spare room is read whenever the flag
// is set, and the room given to a real array only.
void make_sparse(Input& in, const Header& h, Reader& r)
{
    std::vector<Made> e = read_entries(r, h);
    if (h.kind == Kind::Sparse && h.mirrored())
        e = mirrored(e);
    std::vector<standin::Triplet> entries;
    std::vector<double> im;
    entries.reserve(e.size());
    im.reserve(e.size());
    for (const Made& x : e) {
        entries.push_back({static_cast<std::size_t>(x.row), static_cast<std::size_t>(x.col), x.re});
        im.push_back(x.im);
    }
    const std::size_t capacity = (h.flags & spare_capacity) != 0 ? entries.size() + 1 + r.byte() : 0;
    if (h.kind == Kind::Sparse) {
        in.array = standin::make_sparse(h.m, h.n, entries, capacity);
        return;
    }
    const standin::CompressedColumns c = standin::compress(h.n, entries);
    if (h.kind == Kind::SparseLogical)
        in.array = standin::make_sparse_logical(h.m, h.n, c.jc, c.ir);
    else
        in.array = standin::make_complex_sparse(h.m, h.n, c.jc, c.ir, c.pr, im);
}

}  // namespace

void make(Input& in, const Header& h, Reader& r)
{
    switch (h.kind) {
        case Kind::Dense: return make_dense(in, h, r);
        case Kind::View: return make_view(in, h, r);
        case Kind::Numeric: return make_numeric(in, h, r);
        case Kind::ManyDims: return make_pages(in, h, r);
        case Kind::Complex: return make_complex(in, h, r);
        case Kind::Sparse:
        case Kind::SparseLogical:
        case Kind::ComplexSparse: return make_sparse(in, h, r);
    }
}

}  // namespace fuzz
