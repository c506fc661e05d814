// One fuzz input → one call of packtri or unpacktri through the stand-in
// host, and every check the call must pass: a result or one of the
// function's own messages that the input deserves; a result of the promised
// size, storage and values (bit for bit); well-formed sparse storage; every
// array accounted for; and the round trip through the other function.
//
// Any failed check prints what was called and aborts, which libFuzzer
// records as a crash with the input that caused it.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/input_format.hpp"
#include "standin/standin.hpp"

namespace fuzz {

enum class Fn { Pack, Unpack };

__extension__ typedef unsigned __int128 u128;

// What the generator keeps within, so that a call that succeeds stays within
// the fuzzer's memory limit and runs in milliseconds. Shapes beyond these
// are still made when the function must reject them before reading or
// allocating anything (the View kind over an inaccessible page).
inline constexpr std::uint64_t dense_cells = 1u << 16;    // values of a dense input
inline constexpr std::uint64_t numeric_cells = 1u << 22;  // zeros of another class
inline constexpr std::uint64_t dense_result = 1u << 20;   // cells of a dense result
inline constexpr std::uint64_t sparse_columns = 1u << 17;
inline constexpr std::uint64_t sparse_order = 1u << 17;  // order of a sparse unpacktri result
inline constexpr std::uint64_t max_entries = 4096;
inline constexpr std::uint64_t int64_max = 9223372036854775807ull;

inline const char* name(Fn f) { return f == Fn::Pack ? "packtri" : "unpacktri"; }

inline const standin::Module& module(Fn f)
{
    // Never destroyed: the modules stay loaded for the fuzzer's coverage.
    static const standin::Module* pack = new standin::Module(PACKTRI_MODULE);
    static const standin::Module* unpack = new standin::Module(UNPACKTRI_MODULE);
    return f == Fn::Pack ? *pack : *unpack;
}

// An address whose every read faults: the data of a View too large to back.
inline const double* inaccessible()
{
    static void* page =
        mmap(nullptr, 1u << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (page == MAP_FAILED)
        std::abort();
    return static_cast<const double*>(page);
}

inline bool same(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

inline std::string show(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g [%016llx]", v,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    return buf;
}

inline bool fits(std::uint64_t m, std::uint64_t n) { return n == 0 || m <= UINT64_MAX / n; }

inline bool is_vector(std::uint64_t m, std::uint64_t n) { return m == 1 || n == 1; }

// n(n+1)/2, exact for every 64-bit n.
inline u128 triangle(std::uint64_t n) { return static_cast<u128>(n) * (static_cast<u128>(n) + 1) / 2; }

// The largest n with n(n+1)/2 <= length, by bisection in 128 bits: no
// floating point, nothing shared with the layout header.
inline std::uint64_t order_of(std::uint64_t length)
{
    std::uint64_t lo = 0, hi = 1ull << 33;  // triangle(2^33) > 2^64
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo + 1) / 2;
        if (triangle(mid) <= length)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Does the function have to reject an input of this kind and shape, from
// its class and shape alone?
inline bool rejected(Fn f, Kind kind, standin::ClassId cls, std::uint64_t m, std::uint64_t n)
{
    const bool real_double = (kind == Kind::Dense || kind == Kind::Sparse || kind == Kind::View ||
                              (kind == Kind::Numeric && cls == standin::ClassId::Double));
    if (!real_double)
        return true;
    if (f == Fn::Pack)
        return n != 1 && m != n;
    if (!is_vector(m, n))
        return true;
    return (n == 1 ? m : n) > int64_max;
}

// Can the input be made, and the call it leads to be served, within the
// limits above?
inline bool affordable(Fn f, Kind kind, standin::ClassId cls, std::uint64_t m, std::uint64_t n)
{
    const bool sparse = kind == Kind::Sparse || kind == Kind::SparseLogical || kind == Kind::ComplexSparse;
    if (sparse) {
        if (n > sparse_columns)
            return false;
        if (f == Fn::Unpack && kind == Kind::Sparse && n == 1 && m <= int64_max)
            return order_of(m) <= sparse_order;
        return true;
    }
    if (!fits(m, n))
        return false;
    const std::uint64_t cells = m * n;
    if (kind == Kind::Numeric && cls != standin::ClassId::Double)
        return cells <= numeric_cells;
    if (kind == Kind::View && cells > dense_cells)
        return rejected(f, kind, cls, m, n);
    if (cells > dense_cells)
        return false;
    if (f == Fn::Unpack && kind != Kind::Complex && is_vector(m, n)) {
        const std::uint64_t order = order_of(cells);
        return order * order <= dense_result;
    }
    return true;
}

// One input array as made for the call, with what the checks need to know.
struct Input {
    standin::Array array;
    std::vector<double> backing;  // a View's memory, when it has any
    Kind kind = Kind::Dense;
    standin::ClassId cls = standin::ClassId::Double;
    std::uint64_t m = 0, n = 0;
    bool sparse = false;
    bool complex = false;
    std::size_t capacity = 0;
    std::size_t stored = 0;
};

inline std::string describe(const Input& in)
{
    static const char* kind_names[] = {"dense",   "sparse",         "numeric", "sparse logical",
                                       "complex", "complex sparse", "view"};
    static const char* class_names[] = {"double", "single", "int8", "int32", "logical", "char"};
    std::string s = kind_names[static_cast<int>(in.kind)];
    s += std::string(" ") + class_names[static_cast<int>(in.cls)] + " " + std::to_string(in.m) + "x" +
         std::to_string(in.n);
    if (in.sparse)
        s += " (" + std::to_string(in.stored) + " stored, capacity " + std::to_string(in.capacity) + ")";
    return s;
}

// Reports a failed check with the call it happened in, and aborts.
[[noreturn]] inline void finding(Fn f, int nlhs, const std::vector<const Input*>& inputs,
                                 const std::string& what)
{
    std::fprintf(stderr, "\n==== FINDING in %s: %s\n  nlhs = %d, %zu inputs\n", name(f), what.c_str(), nlhs,
                 inputs.size());
    for (const Input* in : inputs)
        std::fprintf(stderr, "  input: %s\n", describe(*in).c_str());
    std::fflush(stderr);
    std::abort();
}

// Reads one input array from the bytes, shrunk to what f can afford.
inline std::unique_ptr<Input> read_input(Fn f, Reader& r)
{
    auto in = std::make_unique<Input>();
    in->kind = kinds[r.byte() % std::size(kinds)];
    const auto shape = static_cast<Shape>(r.byte() % 4u);
    std::uint64_t m = r.dim();
    std::uint64_t n = m;
    if (shape == Shape::Column)
        n = 1;
    else if (shape == Shape::Row)
        n = std::exchange(m, 1);
    else if (shape == Shape::Free)
        n = r.dim();
    if (in->kind == Kind::Numeric)
        in->cls = numeric_classes[r.byte() % std::size(numeric_classes)];
    const unsigned flags = r.byte();

    // Shrink what cannot be afforded; each step keeps a square square, a
    // vector a vector, and the last always fits.
    for (std::uint64_t modulus : {4097u, 513u, 65u}) {
        if (affordable(f, in->kind, in->cls, m, n))
            break;
        m %= modulus;
        n %= modulus;
    }
    in->m = m;
    in->n = n;

    const bool real = in->kind == Kind::Dense || in->kind == Kind::Sparse || in->kind == Kind::View;
    const bool sym = real && m == n && (flags & symmetrise) != 0;
    auto read_values = [&r](std::uint64_t cells) {
        const std::uint64_t given = std::min<std::uint64_t>(r.little(2), cells);
        std::vector<double> v;
        v.reserve(static_cast<std::size_t>(cells));
        for (std::uint64_t k = 0; k < given; ++k)
            v.push_back(r.value());
        // Distinct values where none were given, so that a misplaced one shows.
        for (std::uint64_t k = given; k < cells; ++k)
            v.push_back(given == 0 ? static_cast<double>(k + 1) : v[k % given]);
        return v;
    };

    switch (in->kind) {
        case Kind::Dense:
        case Kind::View: {
            const std::uint64_t cells = m * n;
            if (in->kind == Kind::View && cells > dense_cells) {
                in->array = standin::make_dense_view(m, n, inaccessible());
                break;
            }
            std::vector<double> v = read_values(cells);
            if (sym)
                for (std::uint64_t j = 0; j < n; ++j)
                    for (std::uint64_t i = j + 1; i < n; ++i)
                        v[j + i * n] = v[i + j * n];
            if (in->kind == Kind::Dense) {
                in->array = standin::make_dense(m, n, v);
            } else {
                in->backing = std::move(v);
                in->array = standin::make_dense_view(m, n, in->backing.data());
            }
            break;
        }
        case Kind::Numeric: in->array = standin::make_numeric(in->cls, m, n); break;
        case Kind::Complex: {
            const std::uint64_t cells = m * n;
            std::vector<double> re = read_values(cells);
            std::vector<double> im = read_values(cells);
            in->array = standin::make_complex(m, n, re, im);
            break;
        }
        case Kind::Sparse:
        case Kind::SparseLogical:
        case Kind::ComplexSparse: {
            // Entries by (column, row), so that the storage order falls out.
            std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<double, double>> e;
            const std::uint64_t count = r.little(2) % (max_entries + 1);
            for (std::uint64_t k = 0; k < count && m > 0 && n > 0; ++k) {
                const std::uint64_t c = r.col(n);
                const std::uint64_t i = r.row(m, c);
                double re = 1, im = 0;
                if (in->kind != Kind::SparseLogical)
                    re = r.value();
                if (in->kind == Kind::ComplexSparse)
                    im = r.value();
                e.emplace(std::pair{c, i}, std::pair{re, im});
            }
            if (sym) {
                // The lower triangle wins; an upper entry with no lower
                // partner moves down.
                std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<double, double>> lower;
                for (const auto& [at, v] : e)
                    if (at.second >= at.first)
                        lower.emplace(at, v);
                for (const auto& [at, v] : e)
                    if (at.second < at.first)
                        lower.emplace(std::pair{at.second, at.first}, v);
                e = lower;
                for (const auto& [at, v] : lower)
                    e.emplace(std::pair{at.second, at.first}, v);
            }
            std::vector<std::size_t> jc(static_cast<std::size_t>(n) + 1, 0), ir;
            std::vector<double> re, im;
            for (const auto& [at, v] : e) {
                ++jc[static_cast<std::size_t>(at.first) + 1];
                ir.push_back(static_cast<std::size_t>(at.second));
                re.push_back(v.first);
                im.push_back(v.second);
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
    in->cls = standin::class_of(a);
    in->sparse = standin::is_sparse(a);
    in->complex = standin::is_complex(a);
    in->capacity = standin::capacity(a);
    in->stored = in->sparse ? standin::column_starts(a).back() : 0;
    return in;
}

// The messages the call may end with: one for each rule the call breaks.
// None means it must succeed.
inline std::vector<std::string> deserved(Fn f, int nlhs, const std::vector<const Input*>& in)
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
        if (x.n != 1 && x.m != x.n)
            out.push_back(fn + "matrix must be square.");
        if (x.n != 1 && x.m == x.n && x.n > 4294967295u)
            out.push_back(fn + "matrix is too large.");
    } else {
        if (!real_double)
            out.push_back(fn + "input must be a real double vector.");
        if (!is_vector(x.m, x.n))
            out.push_back(fn + "is only defined for vector arguments!");
        else if ((x.n == 1 ? x.m : x.n) > int64_max)
            out.push_back(fn + "vector is too long.");
    }
    return out;
}

// A sparse array's stored entries in storage order.
struct Stored {
    std::vector<std::size_t> jc, ir;
    std::vector<double> pr;
    explicit Stored(const mxArray* a)
        : jc(standin::column_starts(a)), ir(standin::row_indices(a)), pr(standin::values(a))
    {}
};

struct Triplet {
    std::uint64_t row, col;
    double value;
};

// Checks a result against the entries it must hold: sparse, m×n, well
// formed, exactly these entries in this order (the order of a well-formed
// array: by column, then row).
inline std::string sparse_mismatch(const mxArray* y, std::uint64_t m, std::uint64_t n,
                                   const std::vector<Triplet>& want)
{
    if (!standin::is_sparse(y))
        return "result is dense, not sparse";
    if (standin::rows(y) != m || standin::cols(y) != n)
        return "result is " + std::to_string(standin::rows(y)) + "x" + std::to_string(standin::cols(y)) +
               ", not " + std::to_string(m) + "x" + std::to_string(n);
    if (standin::is_complex(y) || standin::class_of(y) != standin::ClassId::Double)
        return "result is not real double";
    const std::string fault = standin::sparse_fault(y);
    if (!fault.empty())
        return "malformed sparse result: " + fault;
    const Stored s(y);
    if (s.ir.size() != want.size())
        return "result stores " + std::to_string(s.ir.size()) + " entries, not " +
               std::to_string(want.size());
    for (std::size_t j = 0, k = 0; j < n; ++j)
        for (; k < s.jc[j + 1]; ++k)
            if (want[k].col != j || want[k].row != s.ir[k] || !same(want[k].value, s.pr[k]))
                return "stored entry " + std::to_string(k) + " is (" + std::to_string(s.ir[k]) + ", " +
                       std::to_string(j) + ") = " + show(s.pr[k]) + ", not (" + std::to_string(want[k].row) +
                       ", " + std::to_string(want[k].col) + ") = " + show(want[k].value);
    return {};
}

inline std::string dense_mismatch(const mxArray* y, std::uint64_t m, std::uint64_t n,
                                  const std::vector<double>& want)
{
    if (standin::is_sparse(y))
        return "result is sparse, not dense";
    if (standin::rows(y) != m || standin::cols(y) != n)
        return "result is " + std::to_string(standin::rows(y)) + "x" + std::to_string(standin::cols(y)) +
               ", not " + std::to_string(m) + "x" + std::to_string(n);
    if (standin::is_complex(y) || standin::class_of(y) != standin::ClassId::Double)
        return "result is not real double";
    const std::vector<double> v = standin::values(y);
    for (std::size_t k = 0; k < want.size(); ++k)
        if (!same(v[k], want[k]))
            return "element " + std::to_string(k) + " is " + show(v[k]) + ", not " + show(want[k]);
    return {};
}

inline constexpr double pack_scale = 1.4142135623730951;
inline constexpr double unpack_scale = 1.0 / pack_scale;

// The input's values: dense cells (empty for a View over nothing), or the
// stored entries.
inline std::vector<double> dense_values(const Input& x)
{
    return x.kind == Kind::View ? x.backing : standin::values(x.array.get());
}

// What packtri(x) must give, as a check of the result y; empty when it does.
inline std::string check_pack(const Input& x, const mxArray* y)
{
    const std::uint64_t m = x.m, n = x.n;
    if (n == 1) {
        if (!x.sparse)
            return dense_mismatch(y, m, 1, dense_values(x));
        const Stored s(x.array.get());
        std::vector<Triplet> want;
        for (std::size_t k = 0; k < s.ir.size(); ++k)
            want.push_back({s.ir[k], 0, s.pr[k]});
        return sparse_mismatch(y, m, 1, want);
    }
    const std::uint64_t length = static_cast<std::uint64_t>(triangle(n));
    if (!x.sparse) {
        const std::vector<double> a = dense_values(x);
        std::vector<double> want;
        want.reserve(static_cast<std::size_t>(length));
        for (std::uint64_t j = 0; j < n; ++j)
            for (std::uint64_t i = j; i < n; ++i)
                want.push_back(i == j ? a[i + j * n] : a[i + j * n] * pack_scale);
        return dense_mismatch(y, length, 1, want);
    }
    const Stored s(x.array.get());
    std::vector<Triplet> want;
    for (std::uint64_t j = 0; j < n; ++j)
        for (std::size_t k = s.jc[j]; k < s.jc[j + 1]; ++k) {
            const std::uint64_t i = s.ir[k];
            if (i < j)
                continue;
            const auto p = static_cast<std::uint64_t>(triangle(n) - triangle(n - j) + (i - j));
            want.push_back({p, 0, i == j ? s.pr[k] : s.pr[k] * pack_scale});
        }
    return sparse_mismatch(y, length, 1, want);
}

// Position p of the packed triangle of order n → (i, j), i >= j.
inline std::pair<std::uint64_t, std::uint64_t> element_at(std::uint64_t n, std::uint64_t p)
{
    // The last column j whose segment starts at or before p.
    std::uint64_t lo = 0, hi = n - 1;
    auto start = [n](std::uint64_t j) { return triangle(n) - triangle(n - j); };
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo + 1) / 2;
        if (start(mid) <= p)
            lo = mid;
        else
            hi = mid - 1;
    }
    return {lo + static_cast<std::uint64_t>(p - start(lo)), lo};
}

// What unpacktri(x) must give, as a check of the result y.
inline std::string check_unpack(const Input& x, const mxArray* y)
{
    const std::uint64_t length = x.n == 1 ? x.m : x.n;
    const std::uint64_t n = order_of(length);
    if (!x.sparse) {
        const std::vector<double> v = dense_values(x);
        std::vector<double> want(static_cast<std::size_t>(n * n));
        std::size_t p = 0;
        for (std::uint64_t j = 0; j < n; ++j)
            for (std::uint64_t i = j; i < n; ++i, ++p)
                want[i + j * n] = want[j + i * n] = i == j ? v[p] : v[p] * unpack_scale;
        return dense_mismatch(y, n, n, want);
    }
    const Stored s(x.array.get());
    std::map<std::pair<std::uint64_t, std::uint64_t>, double> e;  // (col, row)
    for (std::size_t c = 0; c + 1 < s.jc.size(); ++c)
        for (std::size_t k = s.jc[c]; k < s.jc[c + 1]; ++k) {
            const std::uint64_t p = s.ir[k] + c;
            if (p >= triangle(n))
                continue;
            const auto [i, j] = element_at(n, p);
            if (i == j) {
                e[{j, i}] = s.pr[k];
            } else {
                e[{j, i}] = e[{i, j}] = s.pr[k] * unpack_scale;
            }
        }
    std::vector<Triplet> want;
    for (const auto& [at, v] : e)
        want.push_back({at.second, at.first, v});
    return sparse_mismatch(y, n, n, want);
}

inline bool symmetric(const Input& x)
{
    if (x.m != x.n)
        return false;
    const std::uint64_t n = x.n;
    if (!x.sparse) {
        const std::vector<double> a = dense_values(x);
        for (std::uint64_t j = 0; j < n; ++j)
            for (std::uint64_t i = j + 1; i < n; ++i)
                if (std::bit_cast<std::uint64_t>(a[i + j * n]) != std::bit_cast<std::uint64_t>(a[j + i * n]))
                    return false;
        return true;
    }
    const Stored s(x.array.get());
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> e;
    for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = s.jc[j]; k < s.jc[j + 1]; ++k)
            e[{s.ir[k], j}] = std::bit_cast<std::uint64_t>(s.pr[k]);
    for (const auto& [at, bits] : e) {
        auto it = e.find({at.second, at.first});
        if (it == e.end() || it->second != bits)
            return false;
    }
    return true;
}

// unpacktri(packtri(x)) for a symmetric x: the diagonal comes back bit for
// bit, every other element as (x·√2)·(1/√2) in double arithmetic, and a
// sparse x keeps its pattern, stored zeros included.
inline std::string check_pack_round_trip(const Input& x, const mxArray* back)
{
    const std::uint64_t n = x.n;
    auto twice = [](double v) { return (v * pack_scale) * unpack_scale; };
    if (!x.sparse) {
        std::vector<double> want = dense_values(x);
        for (std::uint64_t j = 0; j < n; ++j)
            for (std::uint64_t i = 0; i < n; ++i)
                if (i != j)
                    want[i + j * n] = twice(want[i + j * n]);
        return dense_mismatch(back, n, n, want);
    }
    const Stored s(x.array.get());
    std::vector<Triplet> want;
    for (std::uint64_t j = 0; j < n; ++j)
        for (std::size_t k = s.jc[j]; k < s.jc[j + 1]; ++k)
            want.push_back({s.ir[k], j, s.ir[k] == j ? s.pr[k] : twice(s.pr[k])});
    return sparse_mismatch(back, n, n, want);
}

// packtri(unpacktri(x)): the packed part of x, every off-diagonal element as
// (x·(1/√2))·√2, and for a sparse x its kept entries, stored zeros included.
inline std::string check_unpack_round_trip(const Input& x, const mxArray* back)
{
    const std::uint64_t length = x.n == 1 ? x.m : x.n;
    const std::uint64_t n = order_of(length);
    const auto kept = static_cast<std::uint64_t>(triangle(n));
    auto twice = [](double v) { return (v * unpack_scale) * pack_scale; };
    auto on_diagonal = [n](std::uint64_t p) {
        const auto [i, j] = element_at(n, p);
        return i == j;
    };
    if (!x.sparse) {
        const std::vector<double> v = dense_values(x);
        std::vector<double> want(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(kept));
        std::size_t p = 0;
        for (std::uint64_t j = 0; j < n; ++j)
            for (std::uint64_t i = j; i < n; ++i, ++p)
                if (i != j)
                    want[p] = twice(want[p]);
        return dense_mismatch(back, kept, 1, want);
    }
    const Stored s(x.array.get());
    std::vector<Triplet> want;
    for (std::size_t c = 0; c + 1 < s.jc.size(); ++c)
        for (std::size_t k = s.jc[c]; k < s.jc[c + 1]; ++k) {
            const std::uint64_t p = s.ir[k] + c;
            if (p < kept)
                want.push_back({p, 0, on_diagonal(p) ? s.pr[k] : twice(s.pr[k])});
        }
    return sparse_mismatch(back, kept, 1, want);
}

// One call of f with 1 input and 1 output that must succeed; its result, or
// a finding.
inline standin::Array follow_up(Fn f, const mxArray* x, Fn from, int nlhs,
                                const std::vector<const Input*>& inputs)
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

inline void run(Fn f, const std::uint8_t* data, std::size_t size)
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
    std::vector<const mxArray*> args;
    for (const Input* in : inputs)
        args.push_back(in->array.get());
    const std::size_t made = standin::live_arrays();
    if (made != base + owned.size())
        finding(f, nlhs, inputs, "the host does not count the inputs");

    standin::CallResult res = module(f).call(nlhs, args);
    const std::vector<std::string> allowed = deserved(f, nlhs, inputs);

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
    if (res.freed_by_host != 0)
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
