/*
 * Compares the results of pack and unpack calls with what the oracle computes from the same input,
 * and describes the first difference in words; an empty string means a match. The checks branch on
 * complex input first, then on paged or single input, and leave real 2-D doubles, dense or sparse,
 * for last. Each path settles the form of the result before it reads elements, because the loops
 * index by the expected sizes. The round-trip checks apply both conversions to each element
 * instead of expecting the input back.
 */
#include "fuzz/expectations.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include "hostapi/host_api.hpp"
#include "standin/triplets.hpp"
#include "tests/oracle.hpp"

namespace fuzz {
namespace {

using oracle::u64;

// Seventeen significant digits tell any two different finite doubles apart, and the bits show what
// digits can't, such as which NaN it is. The longest text is 24 characters of number and 19 for
// the bits, which fits the buffer.
std::string show(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g [%016llx]", v,
                  static_cast<unsigned long long>(std::bit_cast<u64>(v)));
    return buf;
}

using oracle::Entry;

// Storage is compared first, then size, then class, and the first difference is reported. Callers
// go on to read elements only when the string is empty.
std::string shape_mismatch(const mxArray* y, bool sparse, u64 m, u64 n, bool complex = false)
{
    if (standin::is_sparse(y) != sparse)
        return sparse ? "result is dense, not sparse" : "result is sparse, not dense";
    if (standin::rows(y) != m || standin::cols(y) != n)
        return "result is " + std::to_string(standin::rows(y)) + "x" + std::to_string(standin::cols(y)) +
               ", not " + std::to_string(m) + "x" + std::to_string(n);
    if (standin::is_complex(y) != complex || standin::class_of(y) != standin::ClassId::Double ||
        standin::dimensions(y) != 2)
        return complex ? "result is not a complex double matrix" : "result is not a real double matrix";
    return {};
}

// What is wrong with a result that must be sparse, m×n, real or complex,
// well formed and storing `entries` entries.
std::string sparse_form_mismatch(const mxArray* y, u64 m, u64 n, bool complex, std::size_t entries)
{
    if (std::string wrong = shape_mismatch(y, true, m, n, complex); !wrong.empty())
        return wrong;
    if (std::string fault = standin::sparse_fault(y); !fault.empty())
        return "malformed sparse result: " + fault;
    // Read only after the size and sparse_fault have passed, so the column starts reach up to
    // index n and the last one is the number of entries.
    const std::size_t stored = mxGetJc_730(y)[n];
    if (stored != entries)
        return "result stores " + std::to_string(stored) + " entries, not " + std::to_string(entries);
    return {};
}

// Checks a result against the entries it must hold: sparse, m×n, well
// formed, exactly these entries in this order (the order of a well-formed
// array: by column, then row).
std::string sparse_mismatch(const mxArray* y, u64 m, u64 n, const std::vector<Entry>& want)
{
    if (std::string wrong = sparse_form_mismatch(y, m, n, false, want.size()); !wrong.empty())
        return wrong;
    const std::size_t* jc = mxGetJc_730(y);
    const std::size_t* ir = mxGetIr_730(y);
    const double* pr = mxGetPr(y);
    // k is not reset between columns; it runs once through all entries while j follows the column
    // starts. With jc = {0, 2, 2, 3}, entries 0 and 1 belong to column 0, column 1 has none, and
    // entry 2 belongs to column 2. The form check has matched the count, so want[k] is in range.
    for (std::size_t j = 0, k = 0; j < n; ++j)
        for (; k < jc[j + 1]; ++k)
            if (want[k].col != j || want[k].row != ir[k] || !same(want[k].value, pr[k]))
                return "stored entry " + std::to_string(k) + " is (" + std::to_string(ir[k]) + ", " +
                       std::to_string(j) + ") = " + show(pr[k]) + ", not (" + std::to_string(want[k].row) +
                       ", " + std::to_string(want[k].col) + ") = " + show(want[k].value);
    return {};
}

// want must hold m * n elements in column order. The shape check comes first, so that y is known
// to have as many.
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

// The symmetric matrix (its entries in storage order) as a real host's sum
// gives it: the lower triangle, diagonal included, plus the strict upper
// triangle, added by the stand-in's "+", which drops every entry that comes
// out zero as a real host's does (load_modules sets it so).
std::vector<Entry> host_sum(u64 n, const std::vector<Entry>& symmetric)
{
    // The diagonal goes into the lower half only, so it is added once. Of the entries (1, 0), (1,
    // 1) and (0, 1), the first two go into lower and the last into upper.
    std::vector<standin::Triplet> lower, upper;
    for (const Entry& e : symmetric)
        (e.row >= e.col ? lower : upper)
            .push_back({static_cast<std::size_t>(e.row), static_cast<std::size_t>(e.col), e.value});
    standin::Array halves[2] = {standin::make_sparse(n, n, lower), standin::make_sparse(n, n, upper)};
    mxArray* operands[2] = {halves[0].get(), halves[1].get()};
    mxArray* sum = nullptr;
    mexCallMATLABWithObject(1, &sum, 2, operands, "+");
    // Takes ownership of the sum, which is released on return; the triplets are copied into want
    // before that. The operands stay owned by halves.
    const standin::Array owned(sum);
    std::vector<Entry> want;
    for (const standin::Triplet& t : standin::triplets(sum))
        want.push_back({t.row, t.col, t.value});
    return want;
}

// The result of a single or many-dimensional input: of its class, with the
// dimensions its pages give, each page what the oracle gives for it in the
// input's precision, bit for bit (any NaN for a NaN).
template <class T>
std::string paged_mismatch(const Input& x, const mxArray* y, bool pack)
{
    if (standin::is_sparse(y) || standin::is_complex(y) || standin::class_of(y) != x.cls)
        return "result is not a dense real array of the input's class";
    std::vector<std::size_t> dims = standin::dimension_sizes(x.array.get());
    // The pages are counted by every dimension past the second: 3x3x2x4 has 8. A 2-D single input
    // has no such dimension and counts as one page.
    u64 pages = 1;
    for (std::size_t d = 2; d < dims.size(); ++d)
        pages *= dims[d];
    const u64 m = dims[0], columns = x.page_columns;
    const T* in = static_cast<const T*>(mxGetData(x.array.get()));
    std::vector<T> want;
    // Pages that are single columns pass through packing unchanged, so all m * pages elements are
    // expected back, with the input's own dimensions.
    if (pack && columns == 1) {
        want.assign(in, in + m * pages);
    } else if (pack) {
        // Empty pages add nothing, however many there are.
        for (u64 p = 0; p < pages && columns > 0; ++p) {
            // Pages are taken as square and lie one after another. For a 3x3x2 input they start at
            // 0 and 9, each gives 6 elements, and the result is 6x1x2.
            const std::vector<T> page = oracle::pack<T>(columns, in + p * columns * columns);
            want.insert(want.end(), page.begin(), page.end());
        }
        dims[0] = static_cast<std::size_t>(oracle::triangle(columns));
        dims[1] = 1;
    } else {
        // A page to unpack may be a column or a row, and its length is taken from whichever
        // dimension holds the elements. For 6x1x2 the length is 6, the order 3, the pages start at
        // 0 and 6, and the result is 3x3x2.
        const u64 length = columns == 1 ? m : columns;
        const u64 n = oracle::order_of(length);
        for (u64 p = 0; p < pages && n > 0; ++p) {
            const std::vector<T> page = oracle::unpack<T>(n, in + p * length);
            want.insert(want.end(), page.begin(), page.end());
        }
        dims[0] = dims[1] = static_cast<std::size_t>(n);
    }
    // Equal dimensions also mean that y has as many elements as want, which the loop below relies
    // on.
    if (standin::dimension_sizes(y) != dims)
        return "result has other dimensions than its input's pages give";
    const T* got = static_cast<const T*>(mxGetData(y));
    for (std::size_t k = 0; k < want.size(); ++k)
        if (std::memcmp(&got[k], &want[k], sizeof(T)) != 0 && !(std::isnan(got[k]) && std::isnan(want[k])))
            return "element " + std::to_string(k) + " is " + show(static_cast<double>(got[k])) + ", not " +
                   show(static_cast<double>(want[k]));
    return {};
}

// A complex input's stored entries as (position, real, imaginary), as
// positions gives a real one's.
std::vector<std::tuple<u64, double, double>> complex_positions(const Input& x)
{
    const std::vector<std::pair<u64, double>> re = positions(x);
    // The imaginary parts are offset by the first column start, so that im[k] belongs to the same
    // stored entry as re[k]. This needs positions to list the entries in storage order.
    const double* im = mxGetPi(x.array.get()) + x.jc()[0];
    std::vector<std::tuple<u64, double, double>> v;
    v.reserve(re.size());
    for (std::size_t k = 0; k < re.size(); ++k)
        v.emplace_back(re[k].first, re[k].second, im[k]);
    return v;
}

// Works as sparse_mismatch does, with both parts of an entry having to match. The form check asks
// for a complex result, so one that has lost its imaginary part fails before pi is read.
std::string complex_sparse_mismatch(const mxArray* y, u64 m, u64 n,
                                    const std::vector<oracle::ComplexEntry>& want)
{
    if (std::string wrong = sparse_form_mismatch(y, m, n, true, want.size()); !wrong.empty())
        return wrong;
    const std::size_t* jc = mxGetJc_730(y);
    const std::size_t* ir = mxGetIr_730(y);
    const double* pr = mxGetPr(y);
    const double* pi = mxGetPi(y);
    for (std::size_t j = 0, k = 0; j < n; ++j)
        for (; k < jc[j + 1]; ++k)
            if (want[k].col != j || want[k].row != ir[k] || !same(want[k].re, pr[k]) ||
                !same(want[k].im, pi[k]))
                return "stored entry " + std::to_string(k) + " is (" + std::to_string(ir[k]) + ", " +
                       std::to_string(j) + ") = " + show(pr[k]) + " + " + show(pi[k]) + "i, not (" +
                       std::to_string(want[k].row) + ", " + std::to_string(want[k].col) +
                       ") = " + show(want[k].re) + " + " + show(want[k].im) + "i";
    return {};
}

std::string complex_dense_mismatch(const mxArray* y, u64 m, u64 n, const double* want_re,
                                   const double* want_im)
{
    // Asking for a complex result here means that a real one is reported before im is read.
    if (std::string wrong = shape_mismatch(y, false, m, n, true); !wrong.empty())
        return wrong;
    const double* re = mxGetPr(y);
    const double* im = mxGetPi(y);
    for (std::size_t k = 0; k < m * n; ++k)
        if (!same(re[k], want_re[k]) || !same(im[k], want_im[k]))
            return "element " + std::to_string(k) + " is " + show(re[k]) + " + " + show(im[k]) + "i, not " +
                   show(want_re[k]) + " + " + show(want_im[k]) + "i";
    return {};
}

// A complex 2-D input, each part against the oracle; a column passes
// through, both parts.
std::string complex_mismatch(const Input& x, const mxArray* y, bool pack)
{
    const double* im = mxGetPi(x.array.get());
    if (pack) {
        const u64 n = x.n;
        // A column is expected back as it is. For a sparse one, each entry's position becomes its
        // row in column 0.
        if (n == 1) {
            if (!x.sparse)
                return complex_dense_mismatch(y, x.m, 1, x.pr(), im);
            std::vector<oracle::ComplexEntry> want;
            for (const auto& [p, re, i] : complex_positions(x))
                want.push_back({p, 0, re, i});
            return complex_sparse_mismatch(y, x.m, 1, want);
        }
        const auto length = static_cast<u64>(oracle::triangle(n));
        // The vectors the oracle returns are temporaries. They live until the end of the full
        // expression, so the pointers from data() hold throughout the comparison.
        if (!x.sparse)
            return complex_dense_mismatch(y, length, 1, oracle::pack(n, x.pr()).data(),
                                          oracle::pack_imag(n, im).data());
        return complex_sparse_mismatch(y, length, 1, oracle::pack(n, x.jc(), x.ir(), x.pr(), im));
    }
    // The order comes from the length of the vector, whether it lies as a column or a row: 6x1 and
    // 1x6 both give order 3.
    const u64 n = oracle::order_of(x.n == 1 ? x.m : x.n);
    if (!x.sparse)
        return complex_dense_mismatch(y, n, n, oracle::unpack(n, x.pr()).data(),
                                      oracle::unpack_imag(n, im).data());
    // The oracle's entries are compared directly here, without the host_sum step that the real
    // sparse case goes through.
    return complex_sparse_mismatch(y, n, n, oracle::unpack(n, complex_positions(x)));
}

// Whether x is an input whose pages or class the 2-D double checks below do
// not cover.
bool paged_or_single(const Input& x) { return x.dims > 2 || x.cls == standin::ClassId::Single; }

}  // namespace

// Equal bits, or a NaN on both sides. So 0 and -0 differ, while two NaNs match whatever their
// bits.
bool same(double a, double b)
{
    return std::bit_cast<u64>(a) == std::bit_cast<u64>(b) || (std::isnan(a) && std::isnan(b));
}

// Complex input is taken first, and complex_mismatch reads it as 2-D doubles, so an input must not
// be complex and also paged or single. Past the column case x is taken as square, and only its n
// sets the expected length: a 4x4 input gives 10x1.
std::string check_pack(const Input& x, const mxArray* y)
{
    if (x.complex)
        return complex_mismatch(x, y, true);
    if (paged_or_single(x))
        return x.cls == standin::ClassId::Single ? paged_mismatch<float>(x, y, true)
                                                 : paged_mismatch<double>(x, y, true);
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

std::string check_unpack(const Input& x, const mxArray* y)
{
    if (x.complex)
        return complex_mismatch(x, y, false);
    if (paged_or_single(x))
        return x.cls == standin::ClassId::Single ? paged_mismatch<float>(x, y, false)
                                                 : paged_mismatch<double>(x, y, false);
    const u64 n = oracle::order_of(x.n == 1 ? x.m : x.n);
    if (!x.sparse)
        return dense_mismatch(y, n, n, oracle::unpack(n, x.pr()).data());
    // host_sum takes out the entries whose value comes out zero, so the result may store fewer
    // entries than the oracle lists.
    return sparse_mismatch(y, n, n, host_sum(n, oracle::unpack(n, positions(x))));
}

// Two scalings can round an element away from its input value, so want is computed with both. Each
// element is worked out from its own place, those above the diagonal too, so x must be square and
// symmetric.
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
            if (const double v = twice(ir[k], j, a[k]); v != 0)
                want.push_back({ir[k], j, v});
    return sparse_mismatch(back, n, n, want);
}

std::string check_unpack_round_trip(const Input& x, const mxArray* back)
{
    const u64 n = oracle::order_of(x.n == 1 ? x.m : x.n);
    // Only the triangle of the order is expected back, always as a column. For order 3 that is 6
    // elements, and anything x holds from position 6 on is ignored.
    const auto kept = static_cast<u64>(oracle::triangle(n));
    auto twice = [](u64 i, u64 j, double v) { return oracle::packed(i, j, oracle::unpacked(i, j, v)); };
    if (!x.sparse) {
        std::vector<double> want(x.pr(), x.pr() + kept);
        std::size_t p = 0;
        // p steps through the lower triangle column by column. For n = 3, positions 0 to 5 are (0,
        // 0), (1, 0), (2, 0), (1, 1), (2, 1) and (2, 2).
        for (u64 j = 0; j < n; ++j)
            for (u64 i = j; i < n; ++i, ++p)
                want[p] = twice(i, j, want[p]);
        return dense_mismatch(back, kept, 1, want.data());
    }
    std::vector<Entry> want;
    for (const auto& [p, v] : positions(x))
        if (p < kept) {
            const auto [i, j] = oracle::element_at(n, p);
            // The value in the unpacked matrix decides whether an entry survives: one that is zero
            // there is gone before packing. The value after packing isn't tested, so an entry that
            // becomes zero only then is still expected as a stored zero.
            if (oracle::unpacked(i, j, v) != 0)
                want.push_back({p, 0, twice(i, j, v)});
        }
    return sparse_mismatch(back, kept, 1, want);
}

}  // namespace fuzz
