#include "fuzz/inputs.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "hostapi/host_api.hpp"
#include "standin/triplets.hpp"
#include "tests/oracle.hpp"

namespace fuzz {
namespace {

using oracle::u64;

constexpr u64 int64_max = 9223372036854775807ull;

bool on_boundary(u64 size)
{
    return std::find(std::begin(boundary_sizes), std::end(boundary_sizes), size) != std::end(boundary_sizes);
}

bool fits(u64 m, u64 n) { return n == 0 || m <= UINT64_MAX / n; }

bool is_vector(u64 m, u64 n) { return m == 1 || n == 1; }

// Can the input (m×n, or m×n×pages) be made, and the call it leads to be
// served, within the limits above?
bool affordable(Fn f, Kind kind, u64 m, u64 n, u64 pages)
{
    const bool sparse = kind == Kind::Sparse || kind == Kind::SparseLogical || kind == Kind::ComplexSparse;
    if (sparse) {
        auto within = [kind](u64 size, u64 columns) {
            return columns <= sparse_columns ||
                   (kind == Kind::Sparse && on_boundary(size) && columns <= boundary_columns);
        };
        if (f == Fn::Unpack && kind == Kind::Sparse && n == 1 && m <= int64_max)
            return within(m, oracle::order_of(m));
        return within(n, n);
    }
    if (!fits(n, pages) || !fits(m, n * pages))
        return false;
    const u64 cells = m * n * pages;
    // A view is a real double matrix, and one too large to back is made only
    // to be turned down.
    if (kind == Kind::View && cells > dense_cells)
        return refused(f, Argument{standin::ClassId::Double, false, m, n, 2, n});
    if (cells > dense_cells)
        return false;
    if (f == Fn::Unpack && kind != Kind::Complex && pages == 1 && is_vector(m, n)) {
        const u64 order = oracle::order_of(cells);
        return order * order <= dense_cells;
    }
    return true;
}

// A stored entry while an input is made: column first, so that sorting
// gives the storage order.
struct Made {
    u64 col, row;
    double re, im;
};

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

}  // namespace

const double* Input::pr() const { return mxGetPr(array.get()); }
const std::size_t* Input::ir() const { return mxGetIr_730(array.get()); }
const std::size_t* Input::jc() const { return mxGetJc_730(array.get()); }

std::unique_ptr<Input> read_input(Fn f, Reader& r)
{
    auto in = std::make_unique<Input>();
    in->kind = kinds[r.byte() % std::size(kinds)];
    const auto shape = static_cast<Shape>(r.byte() % 4u);
    u64 m = r.dim();
    u64 n = m;
    if (shape == Shape::Column)
        n = 1;
    else if (shape == Shape::Row)
        n = std::exchange(m, 1);
    else if (shape == Shape::Free)
        n = r.dim();
    u64 pages = 1;
    if (in->kind == Kind::ManyDims)
        pages = r.dim();
    if (in->kind == Kind::Numeric)
        in->cls = numeric_classes[r.byte() % std::size(numeric_classes)];
    const unsigned flags = r.byte();

    // Shrink what cannot be afforded; each step keeps a square square, a
    // vector a vector, and the last always fits.
    for (u64 modulus : {4097u, 513u, 91u, 17u}) {
        if (affordable(f, in->kind, m, n, pages))
            break;
        m %= modulus;
        n %= modulus;
        pages %= modulus;
    }
    in->m = m;
    in->n = n;

    const bool real = in->kind == Kind::Dense || in->kind == Kind::Sparse || in->kind == Kind::View ||
                      (in->kind == Kind::Numeric && in->cls == standin::ClassId::Single);
    const bool sym = real && m == n && (flags & symmetrise) != 0;
    // Fills v[0, cells) with the values the bytes give, cycled; distinct
    // values where none are given, so that a misplaced one shows.
    auto read_values = [&r](double* v, u64 cells) {
        const u64 given = std::min<u64>(r.little(2), cells);
        for (u64 k = 0; k < given; ++k)
            v[k] = r.value();
        for (u64 k = given; k < cells; ++k)
            v[k] = given == 0 ? static_cast<double>(k + 1) : v[k % given];
    };

    switch (in->kind) {
        case Kind::Dense:
        case Kind::View: {
            const u64 cells = m * n;
            if (in->kind == Kind::View && cells > dense_cells) {
                in->array = standin::make_unreadable(m, n);
                break;
            }
            double* v = nullptr;
            if (in->kind == Kind::Dense) {
                in->array = standin::make_dense(m, n);
                v = mxGetPr(in->array.get());
            } else {
                in->backing.resize(static_cast<std::size_t>(cells));
                v = in->backing.data();
            }
            read_values(v, cells);
            if (sym)
                for (u64 j = 0; j < n; ++j)
                    for (u64 i = j + 1; i < n; ++i)
                        v[j + i * n] = v[i + j * n];
            if (in->kind == Kind::View)
                in->array = standin::make_dense_view(m, n, in->backing.data());
            break;
        }
        case Kind::Numeric: {
            if (in->cls != standin::ClassId::Single) {
                in->array = standin::make_numeric(in->cls, m, n);
                break;
            }
            std::vector<double> v(static_cast<std::size_t>(m * n));
            read_values(v.data(), m * n);
            if (sym)
                for (u64 j = 0; j < n; ++j)
                    for (u64 i = j + 1; i < n; ++i)
                        v[j + i * n] = v[i + j * n];
            std::vector<float> single(v.size());
            for (std::size_t k = 0; k < v.size(); ++k)
                single[k] = static_cast<float>(v[k]);
            in->array = standin::make_single({m, n}, single);
            break;
        }
        case Kind::ManyDims: {
            std::vector<double> v(static_cast<std::size_t>(m * n * pages));
            read_values(v.data(), m * n * pages);
            in->array = standin::make_nd({m, n, pages}, v);
            break;
        }
        case Kind::Complex: {
            std::vector<double> re(static_cast<std::size_t>(m * n)), im(re.size());
            read_values(re.data(), m * n);
            read_values(im.data(), m * n);
            in->array = standin::make_complex(m, n, re, im);
            break;
        }
        case Kind::Sparse:
        case Kind::SparseLogical:
        case Kind::ComplexSparse: {
            std::vector<Made> e;
            const u64 count = r.little(2) % (max_entries + 1);
            for (u64 k = 0; k < count && m > 0 && n > 0; ++k) {
                // Past the last byte every entry reads as the same one, from
                // zeros: it is made once.
                const bool last = r.exhausted();
                const u64 c = r.col(n);
                const u64 i = r.row(m, c);
                double re = 1, im = 0;
                if (in->kind != Kind::SparseLogical)
                    re = r.value();
                if (in->kind == Kind::ComplexSparse)
                    im = r.value();
                e.push_back({c, i, re, im});
                if (last)
                    break;
            }
            settle(e);
            if (sym) {
                // The lower triangle wins; an upper entry with no lower
                // partner moves down. Then the lower triangle is mirrored.
                std::vector<Made> lower;
                for (const Made& x : e)
                    if (x.row >= x.col)
                        lower.push_back(x);
                for (const Made& x : e)
                    if (x.row < x.col)
                        lower.push_back({x.row, x.col, x.re, x.im});
                settle(lower);
                e = lower;
                for (const Made& x : lower)
                    if (x.row != x.col)
                        e.push_back({x.row, x.col, x.re, x.im});
                settle(e);
            }
            std::vector<standin::Triplet> entries;
            std::vector<double> im;
            entries.reserve(e.size());
            im.reserve(e.size());
            for (const Made& x : e) {
                entries.push_back({static_cast<std::size_t>(x.row), static_cast<std::size_t>(x.col), x.re});
                im.push_back(x.im);
            }
            const std::size_t capacity = (flags & spare_capacity) != 0 ? entries.size() + 1 + r.byte() : 0;
            if (in->kind == Kind::Sparse) {
                in->array = standin::make_sparse(m, n, entries, capacity);
            } else {
                const standin::CompressedColumns c = standin::compress(n, entries);
                if (in->kind == Kind::SparseLogical)
                    in->array = standin::make_sparse_logical(m, n, c.jc, c.ir);
                else
                    in->array = standin::make_complex_sparse(m, n, c.jc, c.ir, c.pr, im);
            }
            break;
        }
    }
    const mxArray* a = in->array.get();
    in->m = standin::rows(a);
    in->n = standin::cols(a);
    in->dims = standin::dimensions(a);
    in->page_columns = standin::dimension_sizes(a)[1];
    in->cls = standin::class_of(a);
    in->sparse = standin::is_sparse(a);
    in->complex = standin::is_complex(a);
    in->capacity = standin::capacity(a);
    in->stored = in->sparse ? in->jc()[in->n] : 0;
    return in;
}

std::string describe(const Input& in)
{
    static const char* kind_names[] = {"dense",   "sparse",         "numeric", "sparse logical",
                                       "complex", "complex sparse", "view",    "many-dimensional"};
    static const char* class_names[] = {"double", "single", "int8", "int32", "logical", "char"};
    std::string s = kind_names[static_cast<int>(in.kind)];
    s += std::string(" ") + class_names[static_cast<int>(in.cls)] + " " + std::to_string(in.m) + "x" +
         std::to_string(in.n);
    if (in.dims != 2)
        s += " (" + std::to_string(in.dims) + " dimensions)";
    if (in.sparse)
        s += " (" + std::to_string(in.stored) + " stored, capacity " + std::to_string(in.capacity) + ")";
    return s;
}

// The stored entries of a sparse input vector as (position, value): the
// position of an entry is its row plus its column, its row in a column and
// its column in a row.
std::vector<std::pair<u64, double>> positions(const Input& x)
{
    std::vector<std::pair<u64, double>> v;
    v.reserve(x.stored);
    const std::size_t* jc = x.jc();
    const std::size_t* ir = x.ir();
    const double* pr = x.pr();
    for (u64 c = 0; c < x.n; ++c)
        for (std::size_t k = jc[c]; k < jc[c + 1]; ++k)
            v.push_back({ir[k] + c, pr[k]});
    return v;
}

// Whether x equals its transpose, bit for bit.
bool symmetric(const Input& x)
{
    if (x.m != x.n)
        return false;
    const u64 n = x.n;
    const double* a = x.pr();
    if (!x.sparse) {
        for (u64 j = 0; j < n; ++j)
            for (u64 i = j + 1; i < n; ++i)
                if (std::bit_cast<u64>(a[i + j * n]) != std::bit_cast<u64>(a[j + i * n]))
                    return false;
        return true;
    }
    const std::size_t* jc = x.jc();
    const std::size_t* ir = x.ir();
    for (u64 j = 0; j < n; ++j)
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k) {
            // The mirror of (i, j) is row j of column i.
            const std::size_t i = ir[k];
            const std::size_t* at = std::lower_bound(ir + jc[i], ir + jc[i + 1], j);
            if (at == ir + jc[i + 1] || *at != j ||
                std::bit_cast<u64>(a[at - ir]) != std::bit_cast<u64>(a[k]))
                return false;
        }
    return true;
}

}  // namespace fuzz
