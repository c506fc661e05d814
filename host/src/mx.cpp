// libmx: the matrix library modules link against. It only reads the array
// layout and forwards creation and destruction to the core, which keeps the
// books.
#include "core.hpp"
#include "hostapi/host_api.hpp"

#include <string>

using standin::ClassId;
namespace detail = standin::detail;

extern "C" {

std::size_t mxGetM(const mxArray* a) { return a->m; }
std::size_t mxGetN(const mxArray* a) { return a->n; }
std::size_t mxGetNumberOfDimensions_730(const mxArray* a) { return a->dims.size(); }
const std::size_t* mxGetDimensions_730(const mxArray* a) { return a->dims.data(); }
double* mxGetPr(const mxArray* a) { return static_cast<double*>(a->pr); }
// A real array has no imaginary part: null, as the host gives.
double* mxGetPi(const mxArray* a) { return static_cast<double*>(a->pi); }
void* mxGetData(const mxArray* a) { return a->pr; }
void* mxGetImagData(const mxArray* a) { return a->pi; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsDouble(const mxArray* a) { return a->cls == ClassId::Double; }
bool mxIsSingle(const mxArray* a) { return a->cls == ClassId::Single; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
std::size_t* mxGetIr_730(const mxArray* a) { return a->ir; }
std::size_t* mxGetJc_730(const mxArray* a) { return a->jc; }

mxArray* mxCreateDoubleMatrix_730(std::size_t m, std::size_t n, int complexity)
{
    return detail::create_dense(ClassId::Double, m, n, complexity == mxCOMPLEX);
}

mxArray* mxCreateSparse_730(std::size_t m, std::size_t n, std::size_t nzmax, int complexity)
{
    return detail::create_sparse(ClassId::Double, m, n, nzmax, complexity == mxCOMPLEX);
}

// The numeric classes by the host's numbers; the stand-in makes these four.
mxArray* mxCreateNumericArray_730(std::size_t ndim, const std::size_t* dims, mxClassID classid,
                                  int complexity)
{
    ClassId id = ClassId::Double;
    switch (static_cast<int>(classid)) {
        case 6: id = ClassId::Double; break;
        case 7: id = ClassId::Single; break;
        case 8: id = ClassId::Int8; break;
        case 12: id = ClassId::Int32; break;
        default:
            detail::fail("host: mxCreateNumericArray: class " + std::to_string(static_cast<int>(classid)) +
                         " is not numeric.");
    }
    return detail::create_array(id, dims, ndim, complexity == mxCOMPLEX);
}

void mxDestroyArray(mxArray* a) { detail::destroy(a); }

}  // extern "C"
