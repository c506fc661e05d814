// Arrays themselves: making them with their storage, what the inspectors of
// standin.hpp read of them, and the rules of compressed-column storage. Who
// owns an array and when it goes is the registry's (registry.cpp).
#include "arrays.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core.hpp"
#include "registry.hpp"

namespace standin {

namespace {

using detail::out_of_memory;
using detail::product_fits;

// Bytes per element, from which zeroed sizes pr and pi. The final return covers a value outside
// the listed cases, which C++ allows an enum to hold.
std::size_t element_size(ClassId id)
{
    switch (id) {
        case ClassId::Double: return 8;
        case ClassId::Single: return 4;
        case ClassId::Int8: return 1;
        case ClassId::Int32: return 4;
        case ClassId::Logical: return 1;
        case ClassId::Char: return 2;
    }
    return 8;
}

// calloc, so that a huge zero result costs only the pages that get written.
void* zeroed(std::size_t count, std::size_t size)
{
    if (!product_fits(count, size))
        out_of_memory();
    // A zero count still asks for one element, so a null result can be read as failure and an
    // empty array gets a real pointer.
    void* p = std::calloc(count == 0 ? 1 : count, size);
    if (!p)
        out_of_memory();
    return p;
}

// A header with no storage yet. Its pointers start null, so free_data can run on it however far
// the filling got. The nothrow new sends a failed allocation to out_of_memory, like a failed
// calloc in zeroed.
mxArray* new_header(ClassId id, bool sparse, bool complex, std::size_t m, std::size_t n)
{
    auto* a = new (std::nothrow)
        mxArray_tag{id, sparse, complex, false, m, n, 0, nullptr, nullptr, nullptr, nullptr, {}};
    if (!a)
        out_of_memory();
    return a;
}

// Gives the new header a its storage and registers it; if either fails,
// nothing of a is left behind.
template <class Fill>
mxArray* filled(mxArray* a, Fill fill)
{
    try {
        fill(a);
        // Enrolling comes last, so the registry takes in finished arrays; if it throws, the
        // handler frees the storage just made and passes the exception on.
        detail::enroll(a);
    } catch (...) {
        detail::free_data(a);
        delete a;
        throw;
    }
    return a;
}

// The well-formedness rules of compressed-column storage, shared by
// check_sparse (on the caller's vectors) and sparse_fault (on an array). The
// column starts are checked first so that the rows are read only in range.
std::string starts_fault(std::size_t n, const std::size_t* jc, std::size_t nzmax)
{
    if (jc[0] != 0)
        return "column starts begin at " + std::to_string(jc[0]) + ", not 0";
    // A column may be empty, so equal starts pass. With n = 2, jc {0, 2, 2} is accepted, while {0,
    // 2, 1} is reported after column 1. Once the starts ascend from 0, the last one bounds them
    // all, so one comparison with nzmax is enough.
    for (std::size_t j = 0; j < n; ++j)
        if (jc[j + 1] < jc[j])
            return "column starts descend after column " + std::to_string(j);
    if (jc[n] > nzmax)
        return std::to_string(jc[n]) + " stored entries exceed the capacity " + std::to_string(nzmax);
    return {};
}

std::string rows_fault(std::size_t m, std::size_t n, const std::size_t* jc, const std::size_t* ir)
{
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = jc[j]; k < jc[j + 1]; ++k) {
            if (ir[k] >= m)
                return "row index " + std::to_string(ir[k]) + " in column " + std::to_string(j) +
                       " is not below " + std::to_string(m);
            // The k > jc[j] test keeps the first entry of a column from being compared with the
            // last of the one before: with jc {0, 2, 3}, ir {0, 2, 1} passes because row 1 opens
            // column 1. Equal rows fail too, so duplicates are refused.
            if (k > jc[j] && ir[k] <= ir[k - 1])
                return "row indices are not strictly ascending in column " + std::to_string(j);
        }
    }
    return {};
}

std::size_t stored(const mxArray* a) { return a->sparse ? a->jc[a->n] : a->m * a->n; }

template <typename T>
std::vector<double> widen(const void* p, std::size_t count)
{
    const T* t = static_cast<const T*>(p);
    std::vector<double> out(count);
    for (std::size_t k = 0; k < count; ++k)
        out[k] = static_cast<double>(t[k]);
    return out;
}

// Reads the storage as the C++ type whose width matches element_size, logicals as bytes and
// characters as 16-bit units. Each of these types converts to double without rounding.
std::vector<double> read_values(const void* p, ClassId id, std::size_t count)
{
    switch (id) {
        case ClassId::Double: return widen<double>(p, count);
        case ClassId::Single: return widen<float>(p, count);
        case ClassId::Int8: return widen<std::int8_t>(p, count);
        case ClassId::Int32: return widen<std::int32_t>(p, count);
        case ClassId::Logical: return widen<std::uint8_t>(p, count);
        case ClassId::Char: return widen<std::uint16_t>(p, count);
    }
    return {};
}

}  // namespace

namespace detail {

// Clearing the pointers makes a second call harmless, and free ignores the null ones of a dense,
// real or half-filled array.
void free_data(mxArray* a) noexcept
{
    if (!a->borrowed)
        std::free(a->pr);
    std::free(a->pi);
    std::free(a->ir);
    std::free(a->jc);
    a->pr = a->pi = nullptr;
    a->ir = a->jc = nullptr;
}

mxArray* create_dense(ClassId id, std::size_t m, std::size_t n, bool complex)
{
    const std::size_t dims[2] = {m, n};
    return create_array(id, dims, 2, complex);
}

mxArray* create_array(ClassId id, const std::size_t* dims, std::size_t ndim, bool complex)
{
    // Trailing ones past the second dimension change no count: {2, 3, 1, 1} becomes 2×3, while {2,
    // 3, 4} keeps three dimensions with m = 2 and n = 12.
    while (ndim > 2 && dims[ndim - 1] == 1)
        --ndim;
    const std::size_t m = ndim > 0 ? dims[0] : 1;
    // An empty dimension makes an empty array, however large the others.
    std::size_t n = 1;
    for (std::size_t d = 1; d < ndim; ++d)
        n = dims[d] == 0 ? 0 : n;
    // For {2, SIZE_MAX, 4, 0} n is 0 already, which skips the product SIZE_MAX * 4 that would not
    // fit.
    for (std::size_t d = 1; d < ndim && n != 0; ++d) {
        if (!product_fits(n, dims[d]))
            out_of_memory();
        n *= dims[d];
    }
    if (!product_fits(m, n))
        out_of_memory();
    return filled(new_header(id, false, complex, m, n), [&](mxArray* a) {
        if (ndim > 2)
            a->dims.assign(dims, dims + ndim);
        else
            a->dims = {m, n};
        a->pr = zeroed(m * n, element_size(id));
        if (complex)
            a->pi = zeroed(m * n, element_size(id));
    });
}

mxArray* create_sparse(ClassId id, std::size_t m, std::size_t n, std::size_t nzmax, bool complex)
{
    // The n + 1 column starts would wrap to 0. The product m * n is not formed here, so a sparse
    // shape may have more elements than a size_t can count.
    if (n == SIZE_MAX)
        out_of_memory();
    return filled(new_header(id, true, complex, m, n), [&](mxArray* a) {
        a->dims = {m, n};
        a->nzmax = std::max<std::size_t>(1, nzmax);
        a->pr = zeroed(a->nzmax, element_size(id));
        if (complex)
            a->pi = zeroed(a->nzmax, element_size(id));
        // All-zero column starts describe an array with no stored entries, so the result is well
        // formed before the caller writes to it.
        a->ir = static_cast<std::size_t*>(zeroed(a->nzmax, sizeof(std::size_t)));
        a->jc = static_cast<std::size_t*>(zeroed(n + 1, sizeof(std::size_t)));
    });
}

mxArray* create_view(ClassId id, const std::size_t* dims, std::size_t ndim, const void* data)
{
    while (ndim > 2 && dims[ndim - 1] == 1)
        --ndim;
    const std::size_t m = dims[0];
    std::size_t n = 1;
    for (std::size_t d = 1; d < ndim; ++d)
        n *= dims[d];
    // borrowed is set before anything that can throw, so that when dims or enroll fails, free_data
    // leaves the caller's memory alone.
    return filled(new_header(id, false, false, m, n), [&](mxArray* a) {
        a->borrowed = true;
        a->pr = const_cast<void*>(data);
        if (ndim > 2)
            a->dims.assign(dims, dims + ndim);
        else
            a->dims = {m, n};
    });
}

std::size_t check_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                         const std::vector<std::size_t>& ir, std::size_t value_count, std::size_t capacity)
{
    // Sizes are tested before contents. n = SIZE_MAX is refused first because n + 1 would wrap to
    // 0 and match an empty jc, whose first entry starts_fault would then read.
    if (n == SIZE_MAX || jc.size() != n + 1)
        throw std::invalid_argument("sparse: jc needs n + 1 entries");
    std::string fault = starts_fault(n, jc.data(), SIZE_MAX);
    if (!fault.empty())
        throw std::invalid_argument("sparse: " + fault);
    if (ir.size() != jc[n] || value_count != jc[n])
        throw std::invalid_argument("sparse: ir and the values need jc[n] entries each");
    if (capacity != 0 && capacity < jc[n])
        throw std::invalid_argument("sparse: capacity below the stored entries");
    fault = rows_fault(m, n, jc.data(), ir.data());
    if (!fault.empty())
        throw std::invalid_argument("sparse: " + fault);
    // With jc {0, 2, 3}, capacity 0 gives 3 and 5 stays 5; 2 was refused above. With no stored
    // entries, 0 gives 1.
    return capacity == 0 ? std::max<std::size_t>(1, jc[n]) : capacity;
}

}  // namespace detail

ClassId class_of(const mxArray* a) { return a->cls; }
std::size_t dimensions(const mxArray* a) { return a->dims.size(); }
std::vector<std::size_t> dimension_sizes(const mxArray* a) { return a->dims; }
bool is_sparse(const mxArray* a) { return a->sparse; }
bool is_complex(const mxArray* a) { return a->complex; }
std::size_t rows(const mxArray* a) { return a->m; }
std::size_t cols(const mxArray* a) { return a->n; }
std::size_t capacity(const mxArray* a) { return a->sparse ? a->nzmax : a->m * a->n; }

std::vector<double> values(const mxArray* a) { return read_values(a->pr, a->cls, stored(a)); }

std::vector<double> imag_values(const mxArray* a)
{
    if (!a->complex)
        return {};
    return read_values(a->pi, a->cls, stored(a));
}

// Hands back the floats as stored, without the widening that values does; other classes and sparse
// arrays yield an empty vector.
std::vector<float> single_values(const mxArray* a)
{
    if (a->cls != ClassId::Single || a->sparse)
        return {};
    const float* p = static_cast<const float*>(a->pr);
    return std::vector<float>(p, p + a->m * a->n);
}

std::vector<float> single_imag_values(const mxArray* a)
{
    if (a->cls != ClassId::Single || a->sparse || !a->complex)
        return {};
    const float* p = static_cast<const float*>(a->pi);
    return std::vector<float>(p, p + a->m * a->n);
}

std::vector<std::size_t> row_indices(const mxArray* a)
{
    if (!a->sparse)
        return {};
    return std::vector<std::size_t>(a->ir, a->ir + a->jc[a->n]);
}

std::vector<std::size_t> column_starts(const mxArray* a)
{
    if (!a->sparse)
        return {};
    return std::vector<std::size_t>(a->jc, a->jc + a->n + 1);
}

std::string sparse_fault(const mxArray* a)
{
    if (!a->sparse)
        return {};
    // The array's own nzmax is the limit here. rows_fault waits for the starts to pass, as it
    // takes its range of ir from them.
    std::string fault = starts_fault(a->n, a->jc, a->nzmax);
    return fault.empty() ? rows_fault(a->m, a->n, a->jc, a->ir) : fault;
}

}  // namespace standin
