// The host interface every module of this project is compiled against.
//
// The modules include this header and nothing else from a host, so that the
// same sources build for every host:
//
//  - MATLAB's own build (its mex command, or CMake's matlab_add_mex, both of
//    which define MATLAB_MEX_FILE): the host's headers, used as they are.
//  - GNU Octave, when the build defines HOSTAPI_OCTAVE (octave/CMakeLists.txt
//    and the build scripts do): Octave's interface through
//    hostapi/octave.hpp, which adapts the few places where Octave differs.
//  - Otherwise, the stand-in host: the matrix library (libmx) and the gateway
//    library (libmex) with the binary interface of their 64-bit-index
//    variant: sizes and sparse indices are unsigned 64-bit, and the functions
//    whose meaning differs between index widths carry the suffix _730.
//    mxArray is opaque.
//
// Every host also gets, in namespace hostapi, what the modules ask of a host
// beyond its plain functions: the error exit with an identifier, the arrays a
// call returns (zero-filled, real or complex with the parts apart, made
// however suits that host best) and the working space a call needs beside
// them.
#pragma once

#include "hostapi/message.hpp"

// A function that never returns, for a redeclaration of a host function
// whose first declaration, in the host's own header, does not say so:
// the standard attribute is allowed only on a first declaration.
#if defined(_MSC_VER)
#define HOSTAPI_NORETURN __declspec(noreturn)
#else
#define HOSTAPI_NORETURN __attribute__((noreturn))
#endif

#if defined(HOSTAPI_OCTAVE)

// Octave's interface from the headers its MEX implementation is written
// against, which declare mxArray as the class that can hold one of Octave's
// own values (hostapi/octave.hpp says why), rather than from mex.h, which
// hides it.
// clang-format off
#include <mxarray.h>
#include <mexproto.h>
// clang-format on

#elif defined(MATLAB_MEX_FILE)

#include <mex.h>

// The host documents that its error exit does not return; said here too, so
// that the modules' code after each check is the same on every host.
extern "C" HOSTAPI_NORETURN void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);

#else

#include <cstddef>

typedef struct mxArray_tag mxArray;

// Sizes and compressed-column indices as the host stores them.
typedef std::size_t mwSize;
typedef std::size_t mwIndex;

enum { mxREAL = 0, mxCOMPLEX = 1 };

// The numeric classes the modules make, by the host's numbers.
typedef enum { mxDOUBLE_CLASS = 6, mxSINGLE_CLASS = 7 } mxClassID;

extern "C" {

// libmx: shape, storage, class, creation and destruction.
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfDimensions_730(const mxArray* a);
const std::size_t* mxGetDimensions_730(const mxArray* a);
double* mxGetPr(const mxArray* a);
double* mxGetPi(const mxArray* a);
void* mxGetData(const mxArray* a);
void* mxGetImagData(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsSingle(const mxArray* a);
bool mxIsComplex(const mxArray* a);
std::size_t* mxGetIr_730(const mxArray* a);
std::size_t* mxGetJc_730(const mxArray* a);
mxArray* mxCreateDoubleMatrix_730(std::size_t m, std::size_t n, int complexity);
mxArray* mxCreateSparse_730(std::size_t m, std::size_t n, std::size_t nzmax, int complexity);
mxArray* mxCreateNumericArray_730(std::size_t ndim, const std::size_t* dims, mxClassID classid,
                                  int complexity);
void mxDestroyArray(mxArray* a);

// libmex: the error exits, which end the call and never return (the one with
// an identifier formats its message as printf does), and calls back into
// the host by function name (which the modules make none of).
[[noreturn]] void mexErrMsgTxt(const char* message);
[[noreturn]] void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);
int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

}  // extern "C"

#endif

// What a module exports; everything else in a module stays local to it.
#if defined(_WIN32)
#define MEX_EXPORT __declspec(dllexport)
#else
#define MEX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
MEX_EXPORT void mexfilerequiredapiversion(unsigned int* release, unsigned int* version);
}

namespace hostapi {

// Working space beside the result: `counters` zeroed indices and room for
// `pairs` values (with imaginary parts, when complex) with an index each.
// The host makes it, as an empty sparse array, so that it goes with the call
// however the call ends.
struct scratch {
    mxArray* holder;
    mwIndex* counters;
    double* values;
    mwIndex* indices;
    double* imag;
};

inline void release(const scratch& s) { mxDestroyArray(s.holder); }

}  // namespace hostapi

#if defined(HOSTAPI_OCTAVE)

#include "hostapi/octave.hpp"

#else

namespace hostapi {

// Ends the call with m. The text goes in as the argument of a "%s", so that
// nothing in it is ever read as a format.
[[noreturn]] inline void fail(const message& m) { mexErrMsgIdAndTxt(m.identifier, "%s", m.text); }

// A dense array of the class and the ndim dimensions dims, real or complex.
// A 2-D double one comes from the host's 2-D creator, which a host serves
// without the dimension vector of its own that the N-d creator allocates
// and frees with each array.
inline mxArray* create_result_array(mwSize ndim, const mwSize* dims, mxClassID classid, bool complex)
{
    if (ndim == 2 && classid == mxDOUBLE_CLASS)
        return mxCreateDoubleMatrix_730(dims[0], dims[1], complex ? mxCOMPLEX : mxREAL);
    return mxCreateNumericArray_730(ndim, dims, classid, complex ? mxCOMPLEX : mxREAL);
}

inline mxArray* create_result_sparse(mwSize m, mwSize n, mwSize nzmax, bool complex)
{
    return mxCreateSparse_730(m, n, nzmax, complex ? mxCOMPLEX : mxREAL);
}

inline scratch create_scratch(mwSize counters, mwSize pairs, bool complex)
{
    mxArray* a = mxCreateSparse_730(pairs, counters, pairs > 0 ? pairs : 1, complex ? mxCOMPLEX : mxREAL);
    return {a, mxGetJc_730(a), mxGetPr(a), mxGetIr_730(a), complex ? mxGetPi(a) : nullptr};
}

}  // namespace hostapi

#endif
