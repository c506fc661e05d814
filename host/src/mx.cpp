// libmx: the matrix library modules link against. It only reads the array
// layout and forwards creation and destruction to the core, which keeps the
// books.
#include "core.hpp"
#include "hostapi/host_api.hpp"

using standin::ClassId;
namespace detail = standin::detail;

extern "C" {

std::size_t mxGetM(const mxArray* a) { return a->m; }
std::size_t mxGetN(const mxArray* a) { return a->n; }
std::size_t mxGetNumberOfDimensions_730(const mxArray* a) { return a->ndim; }
double* mxGetPr(const mxArray* a) { return static_cast<double*>(a->pr); }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsDouble(const mxArray* a) { return a->cls == ClassId::Double; }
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

void mxDestroyArray(mxArray* a) { detail::destroy(a); }

}  // extern "C"
