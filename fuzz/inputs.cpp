// An input array from the bytes: its header, shrunk until the call can
// afford it, then the maker of its kind (makers.cpp).
#include "fuzz/inputs.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "fuzz/makers.hpp"
#include "hostapi/host_api.hpp"
#include "tests/oracle.hpp"

namespace fuzz {
namespace {

using oracle::u64;

constexpr u64 int64_max = 9223372036854775807ull;

// The shape byte chooses among the shapes, Free the last.
constexpr unsigned shape_count = static_cast<unsigned>(Shape::Free) + 1;

// What a shape too costly for the call is shrunk by: every dimension taken
// modulo each of these in turn until the call can afford it. Each step keeps
// a square square and a vector a vector.
constexpr u64 shrink_moduli[] = {
    4097,  // below 4097, the longest two-byte dimension the format gives
    513,   // below 513, the columns of any sparse array within sparse_columns
    91,    // below 91, a dense square within dense_cells (90·90)
    17,    // below 17, the format's one-byte dimensions: every input fits
};
constexpr u64 smallest_shrunk = shrink_moduli[std::size(shrink_moduli) - 1] - 1;
static_assert(smallest_shrunk * smallest_shrunk * smallest_shrunk <= dense_cells &&
              smallest_shrunk <= sparse_columns);

bool on_boundary(u64 size)
{
    return std::find(std::begin(boundary_sizes), std::end(boundary_sizes), size) != std::end(boundary_sizes);
}

bool fits(u64 m, u64 n) { return n == 0 || m <= UINT64_MAX / n; }

bool is_vector(u64 m, u64 n) { return m == 1 || n == 1; }

bool is_sparse(Kind kind)
{
    return kind == Kind::Sparse || kind == Kind::SparseLogical || kind == Kind::ComplexSparse;
}

// Can the input (m×n, or m×n×pages) be made, and the call it leads to be
// served, within the limits above?
bool affordable(Fn f, Kind kind, u64 m, u64 n, u64 pages)
{
    if (is_sparse(kind)) {
        auto within = [kind](u64 size, u64 columns) {
            return columns <= sparse_columns ||
                   (kind == Kind::Sparse && on_boundary(size) && columns <= boundary_columns);
        };
        if (f == Fn::Unpack && (kind == Kind::Sparse || kind == Kind::ComplexSparse) && n == 1 &&
            m <= int64_max)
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
    if (f == Fn::Unpack && pages == 1 && is_vector(m, n)) {
        const u64 order = oracle::order_of(cells);
        return order * order <= dense_cells;
    }
    return true;
}

Header read_header(Reader& r)
{
    Header h;
    h.kind = kinds[r.byte() % std::size(kinds)];
    const auto shape = static_cast<Shape>(r.byte() % shape_count);
    h.m = r.dim();
    h.n = h.m;
    if (shape == Shape::Column)
        h.n = 1;
    else if (shape == Shape::Row)
        h.n = std::exchange(h.m, 1);
    else if (shape == Shape::Free)
        h.n = r.dim();
    if (h.kind == Kind::ManyDims)
        h.pages = r.dim();
    if (h.kind == Kind::Numeric)
        h.cls = numeric_classes[r.byte() % std::size(numeric_classes)];
    h.flags = r.byte();
    return h;
}

void shrink(Fn f, Header& h)
{
    for (u64 modulus : shrink_moduli) {
        if (affordable(f, h.kind, h.m, h.n, h.pages))
            return;
        h.m %= modulus;
        h.n %= modulus;
        h.pages %= modulus;
    }
}

// The input described as the host reports its array.
void read_back(Input& in)
{
    const mxArray* a = in.array.get();
    in.m = standin::rows(a);
    in.n = standin::cols(a);
    in.dims = standin::dimensions(a);
    in.page_columns = standin::dimension_sizes(a)[1];
    in.cls = standin::class_of(a);
    in.sparse = standin::is_sparse(a);
    in.complex = standin::is_complex(a);
    in.capacity = standin::capacity(a);
    in.stored = in.sparse ? in.jc()[in.n] : 0;
}

}  // namespace

const double* Input::pr() const { return mxGetPr(array.get()); }
const std::size_t* Input::ir() const { return mxGetIr_730(array.get()); }
const std::size_t* Input::jc() const { return mxGetJc_730(array.get()); }

std::unique_ptr<Input> read_input(Fn f, Reader& r)
{
    Header h = read_header(r);
    shrink(f, h);
    auto in = std::make_unique<Input>();
    in->kind = h.kind;
    make(*in, h, r);
    read_back(*in);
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
