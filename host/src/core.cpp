// The stand-in host's state: every array it has made, and the call that is
// running on each thread, if any. libmx and libmex forward here, so a module
// loaded into a process shares one registry with the code that calls it.
// Calls on different threads may run at once as long as they share no
// arrays: the registry is locked, each call's frame is its thread's own.
#include "core.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace standin {

namespace platform = detail::platform;

namespace {

// Arrays a module destroys keep their header, marked Gone, until the call
// ends: the address cannot be reused meanwhile, so a second destroy or a
// destroyed output is recognised for what it is.
enum class Owner { Caller, Call, Gone };

// One running call. created lists the arrays enrolled during it, which Module::call walks at the
// end to hand over, release or drop the header of each.
struct Frame {
    std::string function;           // the module's file name without its suffix
    std::vector<mxArray*> created;  // in creation order
};

// registry maps an array's address to its owner, so a pointer can be judged by lookup without
// reading through it. live counts the entries that are not Gone: enroll adds one, while release
// and a module's destroy take one off.
struct State {
    std::mutex lock;  // over registry and live
    std::unordered_map<const mxArray*, Owner> registry;
    std::size_t live = 0;
};

// The call running on this thread.
thread_local Frame* current_frame = nullptr;

// Never destroyed, so arrays released from static destructors still find it.
State& state()
{
    static State* s = new State;
    return *s;
}

// What the error exits and host errors throw. The modules are built without
// exceptions but keep their unwind tables, so this passes through them to
// the loader, and nothing after the error exit runs.
struct Abort {
    std::string identifier;
    std::string message;
};

// Memory the host cannot find for a call reads the same way for every array
// it makes, naming the function called.
Abort out_of_memory_in(const Frame& frame)
{
    return {"host:outOfMemory", frame.function + ": out of memory."};
}

// Inside a call the failure becomes an Abort, which ends up as the call's error; outside one the
// caller gets the usual bad_alloc.
[[noreturn]] void out_of_memory()
{
    if (current_frame)
        throw out_of_memory_in(*current_frame);
    throw std::bad_alloc();
}

// The function a module file defines, as the host names it: the file name
// without its directory and its suffix.
std::string function_of(const std::string& path)
{
    // Either kind of slash ends the directory part, and the last dot starts the suffix:
    // "dir/a.b.mex" gives "a.b". A name without a dot is kept whole, as substr accepts npos as a
    // length.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.find_last_of('.'));
}

// component:mnemonic, each part a letter followed by letters, digits and
// underscores, as the host accepts an error identifier.
bool well_formed_identifier(const std::string& id)
{
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        // A missing colon gives npos, so min ends the last part at the end of the string. For
        // "ab:c" the parts are [0, 2) and [3, 4), and parts reaches 2. "ab" ends with one part and
        // "ab:" with an empty one, so both fail. The colon == start test comes first because
        // id[start] need not hold a character there.
        const std::size_t colon = std::min(id.find(':', start), id.size());
        if (colon == start || !std::isalpha(static_cast<unsigned char>(id[start])))
            return false;
        for (std::size_t k = start; k < colon; ++k)
            if (!std::isalnum(static_cast<unsigned char>(id[k])) && id[k] != '_')
                return false;
        ++parts;
        if (colon == id.size())
            return parts >= 2;
        start = colon + 1;
    }
}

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

// Tests by division, as a * b itself would wrap; b = 0 is let through before the division.
bool product_fits(std::size_t a, std::size_t b) { return b == 0 || a <= SIZE_MAX / b; }

// calloc, so that a huge zero result costs only the pages that get written.
void* zeroed(std::size_t count, std::size_t size)
{
    if (!product_fits(count, size))
        out_of_memory();
    void* p = std::calloc(count == 0 ? 1 : count, size);
    if (!p)
        out_of_memory();
    return p;
}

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

mxArray* new_header(ClassId id, bool sparse, bool complex, std::size_t m, std::size_t n)
{
    auto* a = new (std::nothrow)
        mxArray_tag{id, sparse, complex, false, m, n, 0, nullptr, nullptr, nullptr, nullptr, {}};
    if (!a)
        out_of_memory();
    return a;
}

// Registers a finished array; inside a call it becomes the call's.
void enroll(mxArray* a)
{
    State& s = state();
    // Listed before it is registered: should emplace throw, the handler takes it off again,
    // because filled and make_dense_view then delete the header and the end of the call must not
    // find it in created.
    if (current_frame)
        current_frame->created.push_back(a);
    const std::lock_guard<std::mutex> hold(s.lock);
    try {
        // emplace leaves an existing entry as it is, so the entry of a freed address has to be
        // gone before that address is used again; release and Module::call erase it before
        // deleting the header.
        s.registry.emplace(a, current_frame ? Owner::Call : Owner::Caller);
    } catch (...) {
        if (current_frame)
            current_frame->created.pop_back();
        throw;
    }
    ++s.live;
}

// Frees a registered live array completely; the registry is locked.
void release(mxArray* a) noexcept
{
    State& s = state();
    s.registry.erase(a);
    free_data(a);
    delete a;
    --s.live;
}

// The well-formedness rules of compressed-column storage, shared by
// make_sparse (on the caller's vectors) and sparse_fault (on an array). The
// column starts are checked first so that the rows are read only in range.
std::string starts_fault(std::size_t n, const std::size_t* jc, std::size_t nzmax)
{
    // jc must have n + 1 entries. Starting at 0, not descending and ending within nzmax together
    // put each start in range: for n = 2, {0, 2, 2} passes with column 1 empty, and {0, 2, 1}
    // fails.
    if (jc[0] != 0)
        return "column starts begin at " + std::to_string(jc[0]) + ", not 0";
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
            // The first entry of a column has no neighbour to compare with: for jc {0, 1, 2} and
            // ir {4, 1}, row 1 opens column 1 and passes. Within a column, equal rows fail as well
            // as descending ones.
            if (k > jc[j] && ir[k] <= ir[k - 1])
                return "row indices are not strictly ascending in column " + std::to_string(j);
        }
    }
    return {};
}

// Checks the caller's compressed-column vectors and returns the capacity to use.
std::size_t check_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                         const std::vector<std::size_t>& ir, std::size_t value_count, std::size_t capacity)
{
    // Without the SIZE_MAX test, n + 1 would wrap to 0 and let an empty jc through to
    // starts_fault, which reads jc[0].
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
    return capacity == 0 ? std::max<std::size_t>(1, jc[n]) : capacity;
}

// How many values to read: a sparse array may have room for more than it stores, and jc[n] is the
// part in use.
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

// Loads libmx and libmex into the process before any module, as the real
// host has them: a module's own references to them then bind to this very
// core.
void load_gateway()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a load that throws is not tried again by the next Module.
    done = true;
    for (const char* file : platform::gateway_files) {
        if (platform::is_loaded(file))
            continue;
        if (const std::string path = platform::beside_core(file); !path.empty())
            platform::load_gateway_file(path);
    }
}

using Gateway = void (*)(int, mxArray**, int, const mxArray**);
using ApiVersion = void (*)(unsigned*, unsigned*);

// The outputs a finished call hands back, checked against what it created.
std::vector<mxArray*> collect_outputs(int nlhs, const std::vector<mxArray*>& plhs)
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    std::vector<mxArray*> out;
    // A call asking for no outputs may still return one, so slot 0 is looked at even then;
    // Module::call makes plhs at least one long for this. With nlhs = 0 an empty slot 0 gives no
    // outputs, while with nlhs = 2 an empty slot is an error.
    const std::size_t wanted = nlhs == 0 ? 1 : static_cast<std::size_t>(nlhs);
    for (std::size_t i = 0; i < wanted; ++i) {
        mxArray* a = plhs[i];
        const std::string which = "host: output argument " + std::to_string(i + 1);
        if (!a) {
            if (nlhs == 0)
                break;
            detail::fail("host: one or more output arguments not assigned.");
        }
        // Looked up by address and not dereferenced, so a pointer the host does not know is
        // reported and not followed. An input handed back as an output is owned by Caller and
        // fails the second test.
        auto it = s.registry.find(a);
        if (it != s.registry.end() && it->second == Owner::Gone)
            detail::fail(which + " was destroyed by the module.");
        if (it == s.registry.end() || it->second != Owner::Call)
            detail::fail(which + " is not an array created in the call.");
        // Each output becomes an Array of its own, and two of them over one header would both
        // claim it.
        if (std::find(out.begin(), out.end(), a) != out.end())
            detail::fail(which + " is the same array as an earlier one.");
        out.push_back(a);
    }
    return out;
}

// Gives the new header a its storage and registers it; if either fails,
// nothing of a is left behind.
template <class Fill>
mxArray* filled(mxArray* a, Fill fill)
{
    try {
        fill(a);
        enroll(a);
    } catch (...) {
        free_data(a);
        delete a;
        throw;
    }
    return a;
}

}  // namespace

namespace detail {

void fail(const std::string& message) { fail_with_id("", message); }

void fail_with_id(const std::string& identifier, const std::string& message)
{
    // fail passes an empty identifier, which skips this test, so reporting a malformed one does
    // not come back here.
    if (!identifier.empty() && !well_formed_identifier(identifier))
        fail("host: mexErrMsgIdAndTxt: malformed identifier \"" + identifier + "\".");
    // Abort unwinds through the module to Module::call. With no call on this thread, the caller
    // gets a runtime_error and the identifier is dropped.
    if (current_frame)
        throw Abort{identifier, message};
    throw std::runtime_error(message);
}

mxArray* create_dense(ClassId id, std::size_t m, std::size_t n, bool complex)
{
    const std::size_t dims[2] = {m, n};
    return create_array(id, dims, 2, complex);
}

mxArray* create_array(ClassId id, const std::size_t* dims, std::size_t ndim, bool complex)
{
    // Drops trailing ones: {4, 5, 1} is stored as 4×5. The dimensions past the first are folded
    // into columns, so {2, 3, 4} has m = 2 and n = 12 while dims keeps all three.
    while (ndim > 2 && dims[ndim - 1] == 1)
        --ndim;
    const std::size_t m = ndim > 0 ? dims[0] : 1;
    // An empty dimension makes an empty array, however large the others.
    std::size_t n = 1;
    for (std::size_t d = 1; d < ndim; ++d)
        n = dims[d] == 0 ? 0 : n;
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
    if (n == SIZE_MAX)
        out_of_memory();
    return filled(new_header(id, true, complex, m, n), [&](mxArray* a) {
        a->dims = {m, n};
        // At least one slot, so an array with no entries has a capacity of 1. The zeroed jc below
        // already says that each column is empty.
        a->nzmax = std::max<std::size_t>(1, nzmax);
        a->pr = zeroed(a->nzmax, element_size(id));
        if (complex)
            a->pi = zeroed(a->nzmax, element_size(id));
        a->ir = static_cast<std::size_t*>(zeroed(a->nzmax, sizeof(std::size_t)));
        a->jc = static_cast<std::size_t*>(zeroed(n + 1, sizeof(std::size_t)));
    });
}

void destroy(mxArray* a)
{
    if (!a)
        return;  // as the real host: destroying nothing is harmless
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.registry.find(a);
    // With no call running on this thread, the header can go at once. Inside a call it has to
    // stay, and inputs, which belong to Caller, are refused. The exceptions leave while hold has
    // the lock, which it gives up as the stack unwinds.
    if (!current_frame) {
        if (it == s.registry.end() || it->second == Owner::Gone)
            throw std::invalid_argument("mxDestroyArray: not a live array");
        release(a);
        return;
    }
    if (it == s.registry.end())
        fail("host: mxDestroyArray: not an array of the host.");
    if (it->second == Owner::Gone)
        fail("host: mxDestroyArray: array already destroyed.");
    if (it->second == Owner::Caller)
        fail("host: mxDestroyArray: array not owned by the module.");
    // The storage is freed now, the header and its registry entry when Module::call finishes. live
    // drops here, so that cleanup does not count it down again.
    free_data(a);
    it->second = Owner::Gone;
    --s.live;
}

bool is_live(const mxArray* a)
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.registry.find(a);
    return it != s.registry.end() && it->second != Owner::Gone;
}

}  // namespace detail

void ArrayDeleter::operator()(mxArray* a) const noexcept
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    // An array that is no longer registered, or that is not the caller's, is left alone; the
    // deleter of an Array whose array went through destroy outside a call finds no entry and does
    // nothing.
    auto it = s.registry.find(a);
    if (it != s.registry.end() && it->second == Owner::Caller)
        release(a);
}

Array make_dense(std::size_t m, std::size_t n, const std::vector<double>& values)
{
    // product_fits comes first so that m * n is not compared after wrapping. No values at all
    // means zeros, whatever the shape.
    if (!values.empty() && (!product_fits(m, n) || values.size() != m * n))
        throw std::invalid_argument("make_dense: values need m*n entries");
    Array a = Array(detail::create_dense(ClassId::Double, m, n, false));
    if (!values.empty())
        std::memcpy(a->pr, values.data(), values.size() * sizeof(double));
    return a;
}

Array make_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                  const std::vector<std::size_t>& ir, const std::vector<double>& pr, std::size_t capacity)
{
    // check_sparse has matched the lengths of ir and pr to jc[n] and returned at least that much
    // capacity, so the copies below stay within the new storage.
    std::size_t cap = check_sparse(m, n, jc, ir, pr.size(), capacity);
    Array a = Array(detail::create_sparse(ClassId::Double, m, n, cap, false));
    std::copy(jc.begin(), jc.end(), a->jc);
    std::copy(ir.begin(), ir.end(), a->ir);
    std::copy(pr.begin(), pr.end(), static_cast<double*>(a->pr));
    return a;
}

Array make_complex(std::size_t m, std::size_t n, const std::vector<double>& re, const std::vector<double>& im)
{
    // Either part may be left out and stays at the zeros of create_dense, as copying an empty
    // vector writes nothing.
    for (const auto* part : {&re, &im})
        if (!part->empty() && (!product_fits(m, n) || part->size() != m * n))
            throw std::invalid_argument("make_complex: each part needs m*n entries or none");
    Array a = Array(detail::create_dense(ClassId::Double, m, n, true));
    std::copy(re.begin(), re.end(), static_cast<double*>(a->pr));
    std::copy(im.begin(), im.end(), static_cast<double*>(a->pi));
    return a;
}

Array make_complex_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                          const std::vector<std::size_t>& ir, const std::vector<double>& re,
                          const std::vector<double>& im)
{
    std::size_t cap = check_sparse(m, n, jc, ir, re.size(), 0);
    // re was checked against jc[n], so matching im to it gives both parts one value per stored
    // entry.
    if (im.size() != re.size())
        throw std::invalid_argument("make_complex_sparse: re and im differ in length");
    Array a = Array(detail::create_sparse(ClassId::Double, m, n, cap, true));
    std::copy(jc.begin(), jc.end(), a->jc);
    std::copy(ir.begin(), ir.end(), a->ir);
    std::copy(re.begin(), re.end(), static_cast<double*>(a->pr));
    std::copy(im.begin(), im.end(), static_cast<double*>(a->pi));
    return a;
}

Array make_numeric(ClassId id, std::size_t m, std::size_t n)
{
    return Array(detail::create_dense(id, m, n, false));
}

Array make_sparse_logical(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                          const std::vector<std::size_t>& ir)
{
    std::size_t cap = check_sparse(m, n, jc, ir, ir.size(), 0);
    Array a = Array(detail::create_sparse(ClassId::Logical, m, n, cap, false));
    std::copy(jc.begin(), jc.end(), a->jc);
    std::copy(ir.begin(), ir.end(), a->ir);
    // A logical takes one byte, so the entry count is also the byte count, and each stored entry
    // reads as 1.
    std::memset(a->pr, 1, ir.size());
    return a;
}

Array make_nd(const std::vector<std::size_t>& dims, const std::vector<double>& values)
{
    if (dims.size() < 2)
        throw std::invalid_argument("make_nd: at least two dimensions");
    Array a = Array(detail::create_array(ClassId::Double, dims.data(), dims.size(), false));
    if (!values.empty()) {
        // Counted after creation, when create_array has already shown that m * n fits. For {2, 3,
        // 4} it is 2 * 12 = 24 values.
        if (values.size() != a->m * a->n)
            throw std::invalid_argument("make_nd: values need one entry per element");
        std::memcpy(a->pr, values.data(), values.size() * sizeof(double));
    }
    return a;
}

Array make_single(const std::vector<std::size_t>& dims, const std::vector<float>& values)
{
    if (dims.size() < 2)
        throw std::invalid_argument("make_single: at least two dimensions");
    Array a = Array(detail::create_array(ClassId::Single, dims.data(), dims.size(), false));
    if (!values.empty()) {
        if (values.size() != a->m * a->n)
            throw std::invalid_argument("make_single: values need one entry per element");
        std::memcpy(a->pr, values.data(), values.size() * sizeof(float));
    }
    return a;
}

Array make_dense_view(std::size_t m, std::size_t n, const double* data)
{
    if (!product_fits(m, n))
        throw std::invalid_argument("make_dense_view: m*n overflows");
    mxArray* a = new_header(ClassId::Double, false, false, m, n);
    // borrowed keeps free_data off the caller's memory. Apart from dims the header owns nothing,
    // so deleting it is enough when enroll fails.
    a->borrowed = true;
    a->pr = const_cast<double*>(data);
    try {
        a->dims = {m, n};
        enroll(a);
    } catch (...) {
        delete a;
        throw;
    }
    return Array(a);
}

Array make_unreadable(std::size_t m, std::size_t n)
{
    // Reserved at the first call and shared by the arrays made here; a null result is kept as
    // well, so later calls fail the same way.
    static const void* const page = platform::unreadable_page();
    if (!page)
        throw std::bad_alloc();
    return make_dense_view(m, n, static_cast<const double*>(page));
}

Array make_unreadable(const std::vector<std::size_t>& dims, ClassId id)
{
    if (dims.size() < 2)
        throw std::invalid_argument("make_unreadable: at least two dimensions");
    // The dimensions past the first are folded into columns: {4, 5, 6} becomes a 4×30 view, whose
    // dims are then put back to the three listed.
    std::size_t n = 1;
    for (std::size_t d = 1; d < dims.size(); ++d) {
        if (!product_fits(n, dims[d]))
            throw std::invalid_argument("make_unreadable: too many elements");
        n *= dims[d];
    }
    Array a = make_unreadable(dims[0], n);
    std::size_t ndim = dims.size();
    while (ndim > 2 && dims[ndim - 1] == 1)
        --ndim;
    if (ndim > 2)
        a->dims.assign(dims.begin(), dims.begin() + static_cast<std::ptrdiff_t>(ndim));
    // The view was made as Double. The class can be changed afterwards because no storage was
    // sized by it.
    a->cls = id;
    return a;
}

// These read the header directly, without the registry or its lock, so a must be a live array.
// cols is the product of the dimensions past the first, 12 for 2×3×4.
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

std::vector<float> single_values(const mxArray* a)
{
    if (a->cls != ClassId::Single || a->sparse)
        return {};
    const float* p = static_cast<const float*>(a->pr);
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
    // rows_fault runs after the starts pass against the array's own nzmax, since it takes its
    // range of ir from them.
    std::string fault = starts_fault(a->n, a->jc, a->nzmax);
    return fault.empty() ? rows_fault(a->m, a->n, a->jc, a->ir) : fault;
}

std::size_t live_arrays()
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    return s.live;
}

Module::Module(const std::string& path) : path_(path)
{
    load_gateway();
    std::string reason;
    handle_ = platform::open_module(path, reason);
    if (!handle_)
        throw LoadError("cannot load module: " + reason);
    entry_ = platform::symbol(handle_, "mexFunction");
    if (!entry_) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        platform::close(handle_);
        handle_ = nullptr;
        throw LoadError(path + ": not a module (no mexFunction)");
    }
    if (void* v = platform::symbol(handle_, "mexfilerequiredapiversion")) {
        reinterpret_cast<ApiVersion>(v)(&api_release_, &api_version_);
        has_api_version_ = true;
    }
}

Module::~Module()
{
    if (handle_)
        platform::close(handle_);
}

CallResult Module::call(int nlhs, const std::vector<const mxArray*>& inputs) const
{
    State& s = state();
    // There is one frame pointer per thread, so a nested call would overwrite the outer one.
    if (current_frame)
        throw std::logic_error("Module::call: a call is already running");
    if (nlhs < 0)
        throw std::invalid_argument("Module::call: negative output count");
    // Inputs are checked before the module's function runs. The lock is given up before that call,
    // as the module's own creates and destroys take it and std::mutex is not recursive.
    std::unique_lock<std::mutex> hold(s.lock);
    for (const mxArray* a : inputs) {
        auto it = s.registry.find(a);
        if (it == s.registry.end() || it->second != Owner::Caller)
            throw std::invalid_argument("Module::call: an input is not a live array");
    }
    hold.unlock();
    // At least one slot, which the module may fill even when nlhs is 0. prhs is a copy because the
    // gateway takes a pointer to non-const elements.
    std::vector<mxArray*> plhs(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
    std::vector<const mxArray*> prhs(inputs);
    Frame frame{function_of(path_), {}};
    CallResult result;
    std::vector<mxArray*> returned;
    // From here until it is cleared, enroll gives new arrays to this call and fail throws Abort.
    // The handlers below take in exceptions of every type, so that the pointer to this local frame
    // is cleared before the frame goes.
    current_frame = &frame;
    try {
        reinterpret_cast<Gateway>(entry_)(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
        returned = collect_outputs(nlhs, plhs);
        // Room is made while a failure can still be reported as the call's error; the hand-over at
        // the end then needs no reallocation.
        result.outputs.reserve(returned.size());
    } catch (const Abort& e) {
        result.identifier = e.identifier;
        result.error = e.message;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, the base of bad_alloc,
        // which would otherwise take the error and word it differently.
        const Abort e = out_of_memory_in(frame);
        result.identifier = e.identifier;
        result.error = e.message;
    } catch (const std::exception& e) {
        result.error = std::string("host: ") + e.what();
    } catch (...) {
        result.error = "host: the module raised an unknown exception.";
    }
    current_frame = nullptr;
    // The reserve above can fail after returned was filled; emptying it makes the loop below
    // release those arrays with the rest.
    if (!result.ok())
        returned.clear();

    hold.lock();
    // Settles the arrays made in the call. If A was destroyed, B returned and C left over, A's
    // header is deleted, B passes to Caller, and C is released and counted, so freed_by_host is 1.
    // A destroy inside the call marks its entry and does not erase it, so find still has A.
    for (mxArray* a : frame.created) {
        auto it = s.registry.find(a);
        if (it->second == Owner::Gone) {
            s.registry.erase(it);
            delete a;
        } else if (std::find(returned.begin(), returned.end(), a) != returned.end()) {
            it->second = Owner::Caller;
        } else {
            release(a);
            ++result.freed_by_host;
        }
    }
    hold.unlock();
    for (mxArray* a : returned)
        result.outputs.emplace_back(a);
    return result;
}

}  // namespace standin
