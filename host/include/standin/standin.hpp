// The stand-in host as tests and tools use it: make arrays, load a module by
// its file name and call it the way the host does, and inspect the results.
//
// Modules never see this header; they talk to libmx and libmex only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

typedef struct mxArray_tag mxArray;

namespace standin {

// The array classes the stand-in host can make.
enum class ClassId { Double, Single, Int8, Int32, Logical, Char };

struct ArrayDeleter {
    void operator()(mxArray* a) const noexcept;
};
// An array owned by the caller (a test input, or a result handed back).
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

// Dense real double m×n; values in column-major order, m·n of them, or none
// for all zeros.
Array make_dense(std::size_t m, std::size_t n, const std::vector<double>& values = {});

// Sparse real double m×n from compressed-column arrays (jc has n + 1 entries,
// ir and pr jc[n] each). capacity 0 means max(1, jc[n]). Throws
// std::invalid_argument unless the arrays are well formed.
Array make_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                  const std::vector<std::size_t>& ir, const std::vector<double>& pr,
                  std::size_t capacity = 0);

// Complex double, dense (re and im m·n each, or empty) or sparse.
Array make_complex(std::size_t m, std::size_t n, const std::vector<double>& re = {},
                   const std::vector<double>& im = {});
Array make_complex_sparse(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                          const std::vector<std::size_t>& ir, const std::vector<double>& re,
                          const std::vector<double>& im);

// A dense zero-filled array of any class (Double gives a real double matrix).
Array make_numeric(ClassId id, std::size_t m, std::size_t n);

// A sparse logical array (all stored entries true).
Array make_sparse_logical(std::size_t m, std::size_t n, const std::vector<std::size_t>& jc,
                          const std::vector<std::size_t>& ir);

// Dense real double array of the given dimensions (at least two), its
// values in column-major order, one per element, or none for all zeros.
// Trailing singleton dimensions past the second are dropped, as the host
// drops them; the host reports dims[0] rows and the product of the rest as
// columns.
Array make_nd(const std::vector<std::size_t>& dims, const std::vector<double>& values = {});

// Dense real single array of the given dimensions, as make_nd.
Array make_single(const std::vector<std::size_t>& dims, const std::vector<float>& values = {});

// Dense complex double or single arrays of the given dimensions, as make_nd:
// re and im one per element each, or empty for zeros.
Array make_complex_nd(const std::vector<std::size_t>& dims, const std::vector<double>& re = {},
                      const std::vector<double>& im = {});
Array make_complex_single(const std::vector<std::size_t>& dims, const std::vector<float>& re = {},
                          const std::vector<float>& im = {});

// Dense real double m×n over memory the caller keeps alive and owns; the
// host never frees it. For inputs too large to copy (a read-only mapping).
Array make_dense_view(std::size_t m, std::size_t n, const double* data);

// Dense real double m×n whose data starts on reserved memory that faults on
// any read: an input of a shape far too large to back, which a module must
// turn down before it looks at a single element. Throws
// std::invalid_argument when m·n overflows.
Array make_unreadable(std::size_t m, std::size_t n);
// The same of any dimensions (at least two) and class.
Array make_unreadable(const std::vector<std::size_t>& dims, ClassId id);

// Replaces the host function `name` (one a module calls back by name) for
// every later call, as a user's own function of that name would: it gets the
// inputs and returns the first output, a new array made with the functions
// above (released from its Array), one of its inputs, or nullptr for none.
// An empty function puts the host's own back.
using HostFunction = std::function<mxArray*(int nrhs, mxArray* prhs[])>;
void shadow_function(const std::string& name, HostFunction function);

// What the host's "+" does with the entries of a sparse sum that come out
// zero (±0): by default it keeps them, so that the result's pattern is the
// union of the operands' patterns; a real host drops them. Holds for every
// later sum.
enum class SparseSum { KeepsZeros, DropsZeros };
void set_sparse_sum(SparseSum mode);

ClassId class_of(const mxArray* a);
std::size_t dimensions(const mxArray* a);
std::vector<std::size_t> dimension_sizes(const mxArray* a);  // dimensions(a) of them
bool is_sparse(const mxArray* a);
bool is_complex(const mxArray* a);
std::size_t rows(const mxArray* a);
std::size_t cols(const mxArray* a);
std::size_t capacity(const mxArray* a);  // nzmax of a sparse array; m·n of a dense one

// Copies of an array's contents. Dense: all m·n values. Sparse: the jc[n]
// stored values and row indices, and the n + 1 column starts.
std::vector<double> values(const mxArray* a);
std::vector<double> imag_values(const mxArray* a);
// A dense single array's values as they are stored, and the imaginary
// parts of a complex one; empty for any other.
std::vector<float> single_values(const mxArray* a);
std::vector<float> single_imag_values(const mxArray* a);
std::vector<std::size_t> row_indices(const mxArray* a);
std::vector<std::size_t> column_starts(const mxArray* a);

// Empty when a sparse array is well formed (column starts ascending from 0,
// at most its capacity, rows strictly ascending within each column and below
// m); otherwise what is wrong. Dense arrays are always well formed.
std::string sparse_fault(const mxArray* a);

// Arrays alive in the host right now, whoever owns them.
std::size_t live_arrays();

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct CallResult {
    // Empty when the call succeeded; otherwise the message it ended with,
    // and its identifier (empty for an error exit without one).
    std::string error;
    std::string identifier;
    // On success, slot 0 and up to the requested count (at least slot 0
    // when the module filled it, even with no output requested).
    std::vector<Array> outputs;
    // Arrays created during the call that the host freed afterwards because
    // the module neither returned nor destroyed them.
    std::size_t freed_by_host = 0;

    bool ok() const { return error.empty(); }
};

// A module loaded by file name, as the host loads it.
class Module {
public:
    // Throws LoadError when the file cannot be loaded or has no mexFunction.
    explicit Module(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const std::string& path() const { return path_; }
    // The two values the module's mexfilerequiredapiversion stores, or
    // false when it has none.
    bool has_api_version() const { return has_api_version_; }
    unsigned api_release() const { return api_release_; }
    unsigned api_version() const { return api_version_; }

    // One call of the host function: nlhs requested outputs, the inputs in
    // order (owned by the caller, read only to the module).
    CallResult call(int nlhs, const std::vector<const mxArray*>& inputs) const;

private:
    std::string path_;
    void* handle_ = nullptr;
    void* entry_ = nullptr;
    bool has_api_version_ = false;
    unsigned api_release_ = 0;
    unsigned api_version_ = 0;
};

}  // namespace standin
