// The test factories of standin.hpp. Each says what its array is, in a
// Description, and one builder makes any array so described: dense, sparse,
// or over the caller's memory, of any class, real or complex, m×n or of
// listed dimensions, readable or not.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "arrays.hpp"
#include "core.hpp"

namespace standin {

namespace {

using detail::product_fits;

enum class Storage {
    Dense,   // zeros, or the values given
    Sparse,  // compressed columns: jc, ir and the stored values
    View,    // over memory the caller keeps, or memory that faults on any read
};

// The values of one part, real or imaginary, as the caller gives them;
// none for zeros.
struct Values {
    const void* data = nullptr;
    std::size_t count = 0;
    std::size_t bytes = 0;  // of one value
};

template <class T>
Values given(const std::vector<T>& v)
{
    return {v.data(), v.size(), sizeof(T)};
}

// The shape as the caller states it: m×n, or every dimension listed (at
// least two), as the host takes a list: trailing singletons past the second
// dropped, dims[0] rows and the product of the rest columns.
struct Shape {
    std::vector<std::size_t> dims;
    bool listed = false;
};

Shape matrix(std::size_t m, std::size_t n) { return {{m, n}, false}; }
Shape listed(const std::vector<std::size_t>& dims) { return {dims, true}; }

// Everything a factory says about the array it makes.
struct Description {
    const char* maker;  // the factory, which its messages name
    Storage storage = Storage::Dense;
    ClassId cls = ClassId::Double;  // Logical sparse: every stored entry true
    bool complex = false;
    Shape shape{};
    Values re{};  // dense: one per element, or none; sparse: the stored values
    Values im{};
    const std::vector<std::size_t>* jc = nullptr;  // sparse: n + 1 column starts
    const std::vector<std::size_t>* ir = nullptr;  // sparse: a row for each stored value
    std::size_t capacity = 0;                      // sparse: 0 for max(1, jc[n])
    const void* data = nullptr;                    // view: the caller's memory
    bool readable = true;                          // view: false for memory that faults on any read
};

void copy(void* to, const Values& v)
{
    if (v.count != 0)
        std::memcpy(to, v.data, v.count * v.bytes);
}

// An m×n array's values are checked against m·n as given, before anything is
// made; a listed shape's against the elements the host counts in it, so an
// impossible list is out of memory before its values are looked at.
Array dense(const Description& d)
{
    const std::string maker = d.maker;
    const std::vector<std::size_t>& dims = d.shape.dims;
    if (!d.shape.listed)
        for (const Values* part : {&d.re, &d.im})
            if (part->count != 0 && (!product_fits(dims[0], dims[1]) || part->count != dims[0] * dims[1]))
                throw std::invalid_argument(maker + (d.complex ? ": each part needs m*n entries or none"
                                                               : ": values need m*n entries"));
    Array a(detail::create_array(d.cls, dims.data(), dims.size(), d.complex));
    if (d.shape.listed)
        for (const Values* part : {&d.re, &d.im})
            if (part->count != 0 && part->count != a->m * a->n)
                throw std::invalid_argument(maker + ": values need one entry per element");
    copy(a->pr, d.re);
    copy(a->pi, d.im);
    return a;
}

Array sparse(const Description& d)
{
    const std::size_t m = d.shape.dims[0], n = d.shape.dims[1];
    const bool logical = d.cls == ClassId::Logical;
    const std::size_t cap =
        detail::check_sparse(m, n, *d.jc, *d.ir, logical ? d.ir->size() : d.re.count, d.capacity);
    if (d.complex && d.im.count != d.re.count)
        throw std::invalid_argument(std::string(d.maker) + ": re and im differ in length");
    Array a(detail::create_sparse(d.cls, m, n, cap, d.complex));
    std::copy(d.jc->begin(), d.jc->end(), a->jc);
    std::copy(d.ir->begin(), d.ir->end(), a->ir);
    if (logical)
        std::memset(a->pr, 1, d.ir->size());
    else
        copy(a->pr, d.re);
    copy(a->pi, d.im);
    return a;
}

// Address space that faults on every read, reserved once.
const void* faulting_page()
{
    static const void* const page = detail::platform::unreadable_page();
    if (!page)
        throw std::bad_alloc();
    return page;
}

// The elements are counted without the host's rule for an empty dimension:
// a view is never allocated, so a shape too large to count is the caller's
// mistake. Every view is turned down in make_dense_view's words when its
// m·n overflows, an unreadable one too.
Array view(const Description& d)
{
    const std::vector<std::size_t>& dims = d.shape.dims;
    std::size_t n = 1;
    for (std::size_t k = 1; k < dims.size(); ++k) {
        if (!product_fits(n, dims[k]))
            throw std::invalid_argument(std::string(d.maker) + ": too many elements");
        n *= dims[k];
    }
    const void* data = d.readable ? d.data : faulting_page();
    if (!product_fits(dims[0], n))
        throw std::invalid_argument("make_dense_view: m*n overflows");
    return Array(detail::create_view(d.cls, dims.data(), dims.size(), data));
}

Array build(const Description& d)
{
    if (d.shape.listed && d.shape.dims.size() < 2)
        throw std::invalid_argument(std::string(d.maker) + ": at least two dimensions");
    switch (d.storage) {
        case Storage::Dense: return dense(d);
        case Storage::Sparse: return sparse(d);
        case Storage::View: return view(d);
    }
    return nullptr;
}

}  // namespace

Array make_dense(std::size_t m, std::size_t n, const std::vector<double>& values)
{
    return build({.maker = "make_dense", .shape = matrix(m, n), .re = given(values)});
}

Array make_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                  const std::vector<std::size_t>& ir, const std::vector<double>& pr, std::size_t capacity)
{
    return build({.maker = "make_sparse",
                  .storage = Storage::Sparse,
                  .shape = matrix(m, n),
                  .re = given(pr),
                  .jc = &jc,
                  .ir = &ir,
                  .capacity = capacity});
}

Array make_complex(std::size_t m, std::size_t n, const std::vector<double>& re, const std::vector<double>& im)
{
    return build(
        {.maker = "make_complex", .complex = true, .shape = matrix(m, n), .re = given(re), .im = given(im)});
}

Array make_complex_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                          const std::vector<std::size_t>& ir, const std::vector<double>& re,
                          const std::vector<double>& im)
{
    return build({.maker = "make_complex_sparse",
                  .storage = Storage::Sparse,
                  .complex = true,
                  .shape = matrix(m, n),
                  .re = given(re),
                  .im = given(im),
                  .jc = &jc,
                  .ir = &ir});
}

Array make_numeric(ClassId id, std::size_t m, std::size_t n)
{
    return build({.maker = "make_numeric", .cls = id, .shape = matrix(m, n)});
}

Array make_sparse_logical(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                          const std::vector<std::size_t>& ir)
{
    return build({.maker = "make_sparse_logical",
                  .storage = Storage::Sparse,
                  .cls = ClassId::Logical,
                  .shape = matrix(m, n),
                  .jc = &jc,
                  .ir = &ir});
}

Array make_nd(const std::vector<std::size_t>& dims, const std::vector<double>& values)
{
    return build({.maker = "make_nd", .shape = listed(dims), .re = given(values)});
}

Array make_single(const std::vector<std::size_t>& dims, const std::vector<float>& values)
{
    return build(
        {.maker = "make_single", .cls = ClassId::Single, .shape = listed(dims), .re = given(values)});
}

Array make_complex_nd(const std::vector<std::size_t>& dims, const std::vector<double>& re,
                      const std::vector<double>& im)
{
    return build({.maker = "make_complex_nd",
                  .complex = true,
                  .shape = listed(dims),
                  .re = given(re),
                  .im = given(im)});
}

Array make_complex_single(const std::vector<std::size_t>& dims, const std::vector<float>& re,
                          const std::vector<float>& im)
{
    return build({.maker = "make_complex_single",
                  .cls = ClassId::Single,
                  .complex = true,
                  .shape = listed(dims),
                  .re = given(re),
                  .im = given(im)});
}

Array make_dense_view(std::size_t m, std::size_t n, const double* data)
{
    return build({.maker = "make_dense_view", .storage = Storage::View, .shape = matrix(m, n), .data = data});
}

Array make_unreadable(std::size_t m, std::size_t n)
{
    return build(
        {.maker = "make_unreadable", .storage = Storage::View, .shape = matrix(m, n), .readable = false});
}

Array make_unreadable(const std::vector<std::size_t>& dims, ClassId id)
{
    return build({.maker = "make_unreadable",
                  .storage = Storage::View,
                  .cls = id,
                  .shape = listed(dims),
                  .readable = false});
}

}  // namespace standin
