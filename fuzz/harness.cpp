// One fuzz input → one call of packtri or unpacktri through the stand-in
// host, and every check the call must pass: a result or one of the
// function's own messages that the input deserves; a result of the promised
// size, storage and values (bit for bit, against tests/oracle.hpp); well
// formed sparse storage; every array accounted for; and the round trip
// through the other function.
//
// Results are read in place through libmx, and every input stays small
// enough that its arrays come from the sanitizer's pooled allocator, not
// from fresh mappings: a call costs tens of microseconds, so that a run
// covers millions of them.
#include "fuzz/harness.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/input_format.hpp"
#include "hostapi/host_api.hpp"
#include "standin/standin.hpp"
#include "tests/oracle.hpp"

namespace fuzz {
namespace {

using oracle::u64;

// What the generator keeps within. A dense array or result of dense_cells
// doubles (64 KiB) is still pooled by the sanitizer's allocator, and with
// the build's low cache-bypass size (MEX_BYPASS_BYTES) dense unpacking of
// order 16 and up takes the kernel that bypasses the cache, orders up to 90
// every path of it but a second band of rows. A sparse array costs time in
// proportion to its columns: a few hundred show every path of the sparse
// kernels, and only the sizes of the format's boundary table go on to the
// orders past every 32-bit boundary of a position (to 2^17). Shapes beyond
// all these are still made when the function must reject them before
// reading or allocating anything (the View kind over an inaccessible page).
constexpr u64 dense_cells = 1u << 13;
constexpr u64 sparse_columns = 1024;  // also the order of a sparse unpacktri result
constexpr u64 boundary_columns = 1u << 17;
constexpr u64 max_entries = 4096;
constexpr u64 int64_max = 9223372036854775807ull;

bool on_boundary(u64 size)
{
    return std::find(std::begin(boundary_sizes), std::end(boundary_sizes), size) != std::end(boundary_sizes);
}

const char* name(Fn f) { return f == Fn::Pack ? "packtri" : "unpacktri"; }

const standin::Module& module(Fn f)
{
    // Never destroyed: the modules stay loaded for the fuzzer's coverage.
    static const standin::Module* pack = new standin::Module(PACKTRI_MODULE);
    static const standin::Module* unpack = new standin::Module(UNPACKTRI_MODULE);
    return f == Fn::Pack ? *pack : *unpack;
}

// An address whose every read faults: the data of a View too large to back.
const double* inaccessible()
{
    static void* page =
        mmap(nullptr, 1u << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (page == MAP_FAILED)
        std::abort();
    return static_cast<const double*>(page);
}

bool same(double a, double b)
{
    return std::bit_cast<u64>(a) == std::bit_cast<u64>(b) || (std::isnan(a) && std::isnan(b));
}

std::string show(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g [%016llx]", v,
                  static_cast<unsigned long long>(std::bit_cast<u64>(v)));
    return buf;
}

bool fits(u64 m, u64 n) { return n == 0 || m <= UINT64_MAX / n; }

bool is_vector(u64 m, u64 n) { return m == 1 || n == 1; }

// Does the function have to reject an input of this kind and shape, from
// its class and shape alone?
bool rejected(Fn f, Kind kind, standin::ClassId cls, u64 m, u64 n)
{
    const bool real_double =
        (kind == Kind::Dense || kind == Kind::Sparse || kind == Kind::View || kind == Kind::ManyDims ||
         (kind == Kind::Numeric && cls == standin::ClassId::Double));
    if (!real_double)
        return true;
    if (f == Fn::Pack)
        return n != 1 && m != n;
    if (!is_vector(m, n))
        return true;
    return (n == 1 ? m : n) > int64_max;
}

// Can the input (m×n, or m×n×pages) be made, and the call it leads to be
// served, within the limits above?
bool affordable(Fn f, Kind kind, standin::ClassId cls, u64 m, u64 n, u64 pages)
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
    if (kind == Kind::View && cells > dense_cells)
        return rejected(f, kind, cls, m, n);
    if (cells > dense_cells)
        return false;
    if (f == Fn::Unpack && kind != Kind::Complex && pages == 1 && is_vector(m, n)) {
        const u64 order = oracle::order_of(cells);
        return order * order <= dense_cells;
    }
    return true;
}

// One input array as made for the call, with what the checks need to know.
struct Input {
    standin::Array array;
    std::vector<double> backing;  // a View's memory, when it has any
    Kind kind = Kind::Dense;
    standin::ClassId cls = standin::ClassId::Double;
    u64 m = 0, n = 0;  // as the host reports them: n counts the columns of every page
    std::size_t dims = 2;
    bool sparse = false;
    bool complex = false;
    std::size_t capacity = 0;
    std::size_t stored = 0;

    const double* pr() const { return mxGetPr(array.get()); }
    const std::size_t* ir() const { return mxGetIr_730(array.get()); }
    const std::size_t* jc() const { return mxGetJc_730(array.get()); }
};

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

// What the host's "+" does in the call being checked.
Plus plus_in_call = Plus::Host;

// Reports a failed check with the call it happened in, and aborts.
[[noreturn]] void finding(Fn f, int nlhs, const std::vector<const Input*>& inputs, const std::string& what)
{
    std::fprintf(stderr, "\n==== FINDING in %s: %s\n  nlhs = %d, %zu inputs%s\n", name(f), what.c_str(), nlhs,
                 inputs.size(), plus_in_call == Plus::Host ? "" : ", \"+\" replaced");
    for (const Input* in : inputs)
        std::fprintf(stderr, "  input: %s\n", describe(*in).c_str());
    std::fflush(stderr);
    std::abort();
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

// Reads one input array from the bytes, shrunk to what f can afford.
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
        if (affordable(f, in->kind, in->cls, m, n, pages))
            break;
        m %= modulus;
        n %= modulus;
        pages %= modulus;
    }
    in->m = m;
    in->n = n;

    const bool real = in->kind == Kind::Dense || in->kind == Kind::Sparse || in->kind == Kind::View;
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
                in->array = standin::make_dense_view(m, n, inaccessible());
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
        case Kind::Numeric: in->array = standin::make_numeric(in->cls, m, n); break;
        case Kind::ManyDims: in->array = standin::make_nd({m, n, pages}); break;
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
            std::vector<std::size_t> jc(static_cast<std::size_t>(n) + 1, 0), ir;
            std::vector<double> re, im;
            ir.reserve(e.size());
            re.reserve(e.size());
            im.reserve(e.size());
            for (const Made& x : e) {
                ++jc[static_cast<std::size_t>(x.col) + 1];
                ir.push_back(static_cast<std::size_t>(x.row));
                re.push_back(x.re);
                im.push_back(x.im);
            }
            for (std::size_t j = 0; j < n; ++j)
                jc[j + 1] += jc[j];
            const std::size_t capacity = (flags & spare_capacity) != 0 ? ir.size() + 1 + r.byte() : 0;
            if (in->kind == Kind::Sparse)
                in->array = standin::make_sparse(m, n, jc, ir, re, capacity);
            else if (in->kind == Kind::SparseLogical)
                in->array = standin::make_sparse_logical(m, n, jc, ir);
            else
                in->array = standin::make_complex_sparse(m, n, jc, ir, re, im);
            break;
        }
    }
    const mxArray* a = in->array.get();
    in->m = standin::rows(a);
    in->n = standin::cols(a);
    in->dims = standin::dimensions(a);
    in->cls = standin::class_of(a);
    in->sparse = standin::is_sparse(a);
    in->complex = standin::is_complex(a);
    in->capacity = standin::capacity(a);
    in->stored = in->sparse ? in->jc()[in->n] : 0;
    return in;
}

// The messages the call may end with: one for each rule the call breaks.
// None means it must succeed.
std::vector<std::string> deserved(Fn f, int nlhs, const std::vector<const Input*>& in)
{
    const std::string fn = std::string(name(f)) + ": ";
    std::vector<std::string> out;
    if (in.size() != 1)
        out.push_back(fn + "requires 1 input argument.");
    if (nlhs > 1)
        out.push_back(fn + "requires 1 output argument.");
    if (in.empty())
        return out;
    const Input& x = *in[0];
    const bool real_double = x.cls == standin::ClassId::Double && !x.complex;
    if (f == Fn::Pack) {
        if (!real_double)
            out.push_back(fn + "input must be a real double matrix.");
        if (x.dims > 2)
            out.push_back(fn + "input must be a 2-D matrix.");
        if (x.n != 1 && x.m != x.n)
            out.push_back(fn + "matrix must be square.");
        if (x.n != 1 && x.m == x.n && x.n > 4294967295u)
            out.push_back(fn + "matrix is too large.");
    } else {
        if (!real_double)
            out.push_back(fn + "input must be a real double vector.");
        if (x.dims > 2 || !is_vector(x.m, x.n))
            out.push_back(fn + "is only defined for vector arguments!");
        else if ((x.n == 1 ? x.m : x.n) > int64_max)
            out.push_back(fn + "vector is too long.");
    }
    return out;
}

using oracle::Entry;

std::string shape_mismatch(const mxArray* y, bool sparse, u64 m, u64 n)
{
    if (standin::is_sparse(y) != sparse)
        return sparse ? "result is dense, not sparse" : "result is sparse, not dense";
    if (standin::rows(y) != m || standin::cols(y) != n)
        return "result is " + std::to_string(standin::rows(y)) + "x" + std::to_string(standin::cols(y)) +
               ", not " + std::to_string(m) + "x" + std::to_string(n);
    if (standin::is_complex(y) || standin::class_of(y) != standin::ClassId::Double ||
        standin::dimensions(y) != 2)
        return "result is not a real double matrix";
    return {};
}

// Checks a result against the entries it must hold: sparse, m×n, well
// formed, exactly these entries in this order (the order of a well-formed
// array: by column, then row).
std::string sparse_mismatch(const mxArray* y, u64 m, u64 n, const std::vector<Entry>& want)
{
    if (std::string wrong = shape_mismatch(y, true, m, n); !wrong.empty())
        return wrong;
    if (std::string fault = standin::sparse_fault(y); !fault.empty())
        return "malformed sparse result: " + fault;
    const std::size_t* jc = mxGetJc_730(y);
    const std::size_t* ir = mxGetIr_730(y);
    const double* pr = mxGetPr(y);
    if (jc[n] != want.size())
        return "result stores " + std::to_string(jc[n]) + " entries, not " + std::to_string(want.size());
    for (std::size_t j = 0, k = 0; j < n; ++j)
        for (; k < jc[j + 1]; ++k)
            if (want[k].col != j || want[k].row != ir[k] || !same(want[k].value, pr[k]))
                return "stored entry " + std::to_string(k) + " is (" + std::to_string(ir[k]) + ", " +
                       std::to_string(j) + ") = " + show(pr[k]) + ", not (" + std::to_string(want[k].row) +
                       ", " + std::to_string(want[k].col) + ") = " + show(want[k].value);
    return {};
}

std::string dense_mismatch(const mxArray* y, u64 m, u64 n, const double* want)
{
    if (std::string wrong = shape_mismatch(y, false, m, n); !wrong.empty())
        return wrong;
    const double* v = mxGetPr(y);
    for (std::size_t k = 0; k < m * n; ++k)
        if (!same(v[k], want[k]))
            return "element " + std::to_string(k) + " is " + show(v[k]) + ", not " + show(want[k]);
    return {};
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

// What packtri(x) must give, as a check of the result y; empty when it does.
std::string check_pack(const Input& x, const mxArray* y)
{
    const u64 m = x.m, n = x.n;
    if (n == 1) {
        if (!x.sparse)
            return dense_mismatch(y, m, 1, x.pr());
        std::vector<Entry> want;
        for (const auto& [p, v] : positions(x))
            want.push_back({p, 0, v});
        return sparse_mismatch(y, m, 1, want);
    }
    const auto length = static_cast<u64>(oracle::triangle(n));
    if (!x.sparse)
        return dense_mismatch(y, length, 1, oracle::pack(n, x.pr()).data());
    return sparse_mismatch(y, length, 1, oracle::pack(n, x.jc(), x.ir(), x.pr()));
}

// The entries a sparse result keeps: all of them, or, when the host's sum
// drops the ones that come out zero, all but those.
std::vector<Entry> without_zeros_if_dropped(std::vector<Entry> e)
{
    if (plus_in_call == Plus::DropsZeros)
        e.erase(std::remove_if(e.begin(), e.end(), [](const Entry& x) { return x.value == 0; }), e.end());
    return e;
}

// What unpacktri(x) must give, as a check of the result y.
std::string check_unpack(const Input& x, const mxArray* y)
{
    const u64 n = oracle::order_of(x.n == 1 ? x.m : x.n);
    if (!x.sparse)
        return dense_mismatch(y, n, n, oracle::unpack(n, x.pr()).data());
    return sparse_mismatch(y, n, n, without_zeros_if_dropped(oracle::unpack(n, positions(x))));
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

// unpacktri(packtri(x)) for a symmetric x: the diagonal comes back bit for
// bit, every other element as (x·√2)·(1/√2) in double arithmetic, and a
// sparse x keeps its pattern, stored zeros included.
std::string check_pack_round_trip(const Input& x, const mxArray* back)
{
    const u64 n = x.n;
    auto twice = [](u64 i, u64 j, double v) { return oracle::unpacked(i, j, oracle::packed(i, j, v)); };
    const double* a = x.pr();
    if (!x.sparse) {
        std::vector<double> want(a, a + n * n);
        for (u64 j = 0; j < n; ++j)
            for (u64 i = 0; i < n; ++i)
                want[i + j * n] = twice(i, j, want[i + j * n]);
        return dense_mismatch(back, n, n, want.data());
    }
    const std::size_t* jc = x.jc();
    const std::size_t* ir = x.ir();
    std::vector<Entry> want;
    want.reserve(x.stored);
    for (u64 j = 0; j < n; ++j)
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k)
            want.push_back({ir[k], j, twice(ir[k], j, a[k])});
    return sparse_mismatch(back, n, n, want);
}

// packtri(unpacktri(x)): the packed part of x, every off-diagonal element as
// (x·(1/√2))·√2, and for a sparse x its kept entries, stored zeros included.
std::string check_unpack_round_trip(const Input& x, const mxArray* back)
{
    const u64 n = oracle::order_of(x.n == 1 ? x.m : x.n);
    const auto kept = static_cast<u64>(oracle::triangle(n));
    auto twice = [](u64 i, u64 j, double v) { return oracle::packed(i, j, oracle::unpacked(i, j, v)); };
    if (!x.sparse) {
        std::vector<double> want(x.pr(), x.pr() + kept);
        std::size_t p = 0;
        for (u64 j = 0; j < n; ++j)
            for (u64 i = j; i < n; ++i, ++p)
                want[p] = twice(i, j, want[p]);
        return dense_mismatch(back, kept, 1, want.data());
    }
    std::vector<Entry> want;
    for (const auto& [p, v] : positions(x))
        if (p < kept) {
            const auto [i, j] = oracle::element_at(n, p);
            if (plus_in_call != Plus::DropsZeros || oracle::unpacked(i, j, v) != 0)
                want.push_back({p, 0, twice(i, j, v)});
        }
    return sparse_mismatch(back, kept, 1, want);
}

// a + b for two sparse real double arrays of one size, without the entries
// that come out zero (±0), as a real host's sum gives it; nothing for any
// other operands.
mxArray* sum_dropping_zeros(const mxArray* a, const mxArray* b)
{
    const std::size_t m = standin::rows(a), n = standin::cols(a);
    for (const mxArray* x : {a, b})
        if (!standin::is_sparse(x) || standin::is_complex(x) ||
            standin::class_of(x) != standin::ClassId::Double || standin::rows(x) != m ||
            standin::cols(x) != n)
            return nullptr;
    const std::size_t *ajc = mxGetJc_730(a), *air = mxGetIr_730(a), *bjc = mxGetJc_730(b),
                      *bir = mxGetIr_730(b);
    const double *apr = mxGetPr(a), *bpr = mxGetPr(b);
    std::vector<std::size_t> jc(n + 1, 0), ir;
    std::vector<double> pr;
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t ka = ajc[j], kb = bjc[j];
        while (ka < ajc[j + 1] || kb < bjc[j + 1]) {
            std::size_t i = 0;
            double v = 0;
            if (kb == bjc[j + 1] || (ka < ajc[j + 1] && air[ka] < bir[kb])) {
                i = air[ka];
                v = apr[ka++];
            } else if (ka == ajc[j + 1] || bir[kb] < air[ka]) {
                i = bir[kb];
                v = bpr[kb++];
            } else {
                i = air[ka];
                v = apr[ka++] + bpr[kb++];
            }
            if (v != 0) {
                ir.push_back(i);
                pr.push_back(v);
            }
        }
        jc[j + 1] = ir.size();
    }
    return standin::make_sparse(m, n, jc, ir, pr).release();
}

// What the host's "+" gives in place of its own sum, for a Plus other than
// Host: an array made for the call, one of its operands, or none.
standin::HostFunction plus_function(Plus p)
{
    auto zero_sparse = [](std::size_t n) { return std::vector<std::size_t>(n + 1, 0); };
    switch (p) {
        case Plus::Host: break;
        case Plus::DropsZeros:
            return [](int nrhs, mxArray* prhs[]) {
                return nrhs == 2 ? sum_dropping_zeros(prhs[0], prhs[1]) : nullptr;
            };
        case Plus::Dense:
            // Of the operands' size, where that stays within the limits.
            return [](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]);
                const std::size_t side = n * n <= dense_cells ? n : 1;
                return standin::make_dense(side, side).release();
            };
        case Plus::Scalar: return [](int, mxArray*[]) { return standin::make_dense(1, 1, {42.0}).release(); };
        case Plus::WrongOrder:
            return [zero_sparse](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]) + 1;
                return standin::make_sparse(n, n, zero_sparse(n), {}, {}).release();
            };
        case Plus::Chars:
            return
                [](int, mxArray*[]) { return standin::make_numeric(standin::ClassId::Char, 1, 3).release(); };
        case Plus::FirstInput: return [](int, mxArray* prhs[]) { return prhs[0]; };
        case Plus::SecondInput: return [](int nrhs, mxArray* prhs[]) { return nrhs > 1 ? prhs[1] : nullptr; };
        case Plus::Nothing: return [](int, mxArray*[]) -> mxArray* { return nullptr; };
        case Plus::Complex:
            return [zero_sparse](int, mxArray* prhs[]) {
                const std::size_t n = standin::rows(prhs[0]);
                return standin::make_complex_sparse(n, n, zero_sparse(n), {}, {}, {}).release();
            };
    }
    return {};
}

// One call of f with 1 input and 1 output that must succeed; its result, or
// a finding.
standin::Array follow_up(Fn f, const mxArray* x, Fn from, int nlhs, const std::vector<const Input*>& inputs)
{
    const std::size_t before = standin::live_arrays();
    standin::CallResult r = module(f).call(1, {x});
    const std::string what = std::string("round trip through ") + name(f) + ": ";
    if (!r.ok())
        finding(from, nlhs, inputs, what + "failed with \"" + r.error + "\"");
    if (r.outputs.size() != 1 || r.freed_by_host != 0 || standin::live_arrays() != before + 1)
        finding(from, nlhs, inputs, what + "arrays not accounted for");
    return std::move(r.outputs[0]);
}

}  // namespace

void load_modules()
{
    module(Fn::Pack);
    module(Fn::Unpack);
}

void run(Fn f, const std::uint8_t* data, std::size_t size)
{
    Reader r(data, size);
    const int nlhs = output_counts[r.byte() % std::size(output_counts)];
    const int nin = input_counts[r.byte() % std::size(input_counts)];
    const std::size_t base = standin::live_arrays();

    std::vector<std::unique_ptr<Input>> owned;
    std::vector<const Input*> inputs;
    for (int k = 0; k < nin; ++k) {
        if (k > 0 && (r.byte() & same_as_previous) != 0) {
            inputs.push_back(inputs.back());
            continue;
        }
        owned.push_back(read_input(f, r));
        inputs.push_back(owned.back().get());
    }
    plus_in_call = pluses[r.byte() % std::size(pluses)];
    std::vector<const mxArray*> args;
    for (const Input* in : inputs)
        args.push_back(in->array.get());
    const std::size_t made = standin::live_arrays();
    if (made != base + owned.size())
        finding(f, nlhs, inputs, "the host does not count the inputs");

    if (plus_in_call != Plus::Host)
        standin::shadow_function("+", plus_function(plus_in_call));
    standin::CallResult res = module(f).call(nlhs, args);
    if (plus_in_call != Plus::Host)
        standin::shadow_function("+", {});
    std::vector<std::string> allowed = deserved(f, nlhs, inputs);
    // A sparse unpacktri asks the host for L + L', and must see that what
    // came back is not that sum; its own L and L' are then the host's to
    // free, as on any error exit.
    const bool wrong_sum_seen = allowed.empty() && f == Fn::Unpack && plus_in_call != Plus::Host &&
                                plus_in_call != Plus::DropsZeros && inputs[0]->sparse;
    if (wrong_sum_seen)
        allowed.push_back("unpacktri: \"ctranspose\" or \"plus\" did not return the sparse matrix expected.");

    if (!res.ok()) {
        const std::string prefix = std::string(name(f)) + ":";
        if (res.error.rfind(prefix, 0) != 0)
            finding(f, nlhs, inputs, "ended with \"" + res.error + "\", not a message of its own");
        if (std::find(allowed.begin(), allowed.end(), res.error) == allowed.end())
            finding(f, nlhs, inputs, "ended with \"" + res.error + "\", which this input does not deserve");
        if (!res.outputs.empty())
            finding(f, nlhs, inputs, "a failed call handed back outputs");
    } else {
        if (!allowed.empty())
            finding(f, nlhs, inputs, "succeeded where it must end with \"" + allowed[0] + "\"");
        if (res.outputs.size() != 1)
            finding(f, nlhs, inputs, "handed back " + std::to_string(res.outputs.size()) + " outputs, not 1");
    }
    if (res.freed_by_host != 0 && !wrong_sum_seen)
        finding(f, nlhs, inputs,
                std::to_string(res.freed_by_host) + " arrays created in the call were left to the host");
    if (standin::live_arrays() != made + res.outputs.size())
        finding(f, nlhs, inputs, "arrays alive after the call do not add up");

    if (res.ok()) {
        const Input& x = *inputs[0];
        const mxArray* y = res.outputs[0].get();
        const std::string wrong = f == Fn::Pack ? check_pack(x, y) : check_unpack(x, y);
        if (!wrong.empty())
            finding(f, nlhs, inputs, wrong);
        if (f == Fn::Pack && x.m == x.n && symmetric(x)) {
            standin::Array back = follow_up(Fn::Unpack, y, f, nlhs, inputs);
            const std::string off = check_pack_round_trip(x, back.get());
            if (!off.empty())
                finding(f, nlhs, inputs, "unpacktri(packtri(A)) differs: " + off);
        }
        if (f == Fn::Unpack) {
            standin::Array back = follow_up(Fn::Pack, y, f, nlhs, inputs);
            const std::string off = check_unpack_round_trip(x, back.get());
            if (!off.empty())
                finding(f, nlhs, inputs, "packtri(unpacktri(y)) differs: " + off);
        }
    }
    res.outputs.clear();
    inputs.clear();
    owned.clear();
    if (standin::live_arrays() != base)
        finding(f, nlhs, {}, "arrays outlive the call");
}

}  // namespace fuzz
