// The host interface every module of this project is compiled against.
//
// The modules include this header and nothing else from a host, so that the
// same sources build for every host:
//
//  - MATLAB's own build (its mex command, or CMake's matlab_add_mex, both of
//    which define MATLAB_MEX_FILE): the host's headers, used as they are.
//  - GNU Octave (mkoctfile --mex, or any build that puts Octave's include
//    directory on the path): Octave's mex.h, plus the adapters below for the
//    few places where Octave differs.
//  - Otherwise, the stand-in host: the matrix library (libmx) and the gateway
//    library (libmex) with the binary interface of their 64-bit-index
//    variant: sizes and sparse indices are unsigned 64-bit, and the functions
//    whose meaning differs between index widths carry the suffix _730.
//    mxArray is opaque.
#pragma once

#if defined(MATLAB_MEX_FILE)

#include <mex.h>

extern "C" void mexfilerequiredapiversion(unsigned int* release, unsigned int* version);

#elif __has_include(<mexproto.h>)

// Octave. Its mex.h declares the interface with Octave's own types: sizes and
// sparse indices are signed 64-bit (mwSize and mwIndex are int64_t), and the
// functions carry their plain names. What a module calls under a name Octave
// lacks, or with a meaning Octave gives differently, is adapted here.
//
// No string header is included: glibc's declares a global index(), which
// would clash with the modules' name for their index type.
#include <cstdlib>

#include <mex.h>

#define MEX_EXPORT __attribute__((visibility("default")))

extern "C" {
MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
MEX_EXPORT void mexfilerequiredapiversion(unsigned int* release, unsigned int* version);
}

namespace hostapi {

// The part of s after prefix, or nullptr when s does not start with it.
inline const char* after(const char* s, const char* prefix)
{
    for (; *prefix != '\0'; ++s, ++prefix)
        if (*s != *prefix)
            return nullptr;
    return s;
}

// Octave gives the shape as size_t but counts in its signed mwSize.
inline mwSize get_m(const mxArray* a) { return static_cast<mwSize>(mxGetM(a)); }

inline mwSize get_n(const mxArray* a) { return static_cast<mwSize>(mxGetN(a)); }

// Octave's error exit puts "<function name>: " before the message. The
// modules' messages start with that already, so it is taken off here once.
// Octave leaves the call by throwing through the module and never returns.
[[noreturn]] inline void error_exit(const char* message)
{
    const char* rest = after(message, mexFunctionName());
    if (rest != nullptr && (rest = after(rest, ": ")) != nullptr)
        message = rest;
    mexErrMsgTxt(message);
    std::abort();
}

// Octave finds an operator's function by its name only.
inline int call_host(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name)
{
    static constexpr const char* named[][2] = {
        {"+", "plus"},   {"-", "minus"},      {".*", "times"},
        {"*", "mtimes"}, {".'", "transpose"}, {"'", "ctranspose"},
    };
    for (const auto& [op, function] : named)
        if (const char* rest = after(name, op); rest != nullptr && *rest == '\0')
            return mexCallMATLAB(nlhs, plhs, nrhs, prhs, function);
    return mexCallMATLAB(nlhs, plhs, nrhs, prhs, name);
}

// Octave copies every array a module made when the call returns it, which for
// a large result costs about as much as all the module's own work. An array
// that Octave made itself and handed over through a callback stays Octave's
// value, which the module fills in place and returns without that copy. So a
// large result is made that way, by the built-in function whatever the path
// holds, zero-filled like the creator it stands in for. A small one is made
// as usual: there the callback would cost more than the copy.
inline constexpr double made_by_host_from = 65536;  // elements

// The array the built-in function made, or nullptr if what came back is not
// a real double m×n array of the wanted kind with room for nzmax entries.
inline mxArray* made_by_host(const char* function, mwSize m, mwSize n, mwSize nzmax, bool sparse)
{
    mxArray* args[4] = {mxCreateString(function), mxCreateDoubleScalar(static_cast<double>(m)),
                        mxCreateDoubleScalar(static_cast<double>(n)),
                        mxCreateDoubleScalar(static_cast<double>(nzmax))};
    mxArray* made = nullptr;
    mexCallMATLAB(1, &made, sparse ? 4 : 3, args, "builtin");
    for (mxArray* arg : args)
        mxDestroyArray(arg);
    if (made != nullptr && mxIsDouble(made) && !mxIsComplex(made) && mxIsSparse(made) == sparse &&
        static_cast<mwSize>(mxGetM(made)) == m && static_cast<mwSize>(mxGetN(made)) == n &&
        (!sparse || mxGetNzmax(made) >= nzmax))
        return made;
    if (made != nullptr)
        mxDestroyArray(made);
    return nullptr;
}

inline mxArray* create_dense(mwSize m, mwSize n, int complexity)
{
    const double count = static_cast<double>(m) * static_cast<double>(n);
    mxArray* made = nullptr;
    if (complexity == mxREAL && count >= made_by_host_from)
        made = made_by_host("zeros", m, n, 0, false);
    return made != nullptr ? made : mxCreateDoubleMatrix(m, n, static_cast<mxComplexity>(complexity));
}

inline mxArray* create_sparse(mwSize m, mwSize n, mwSize nzmax, int complexity)
{
    const double count = static_cast<double>(nzmax) + static_cast<double>(n);
    mxArray* made = nullptr;
    if (complexity == mxREAL && count >= made_by_host_from)
        made = made_by_host("spalloc", m, n, nzmax, true);
    return made != nullptr ? made : mxCreateSparse(m, n, nzmax, static_cast<mxComplexity>(complexity));
}

}  // namespace hostapi

#define mxGetM hostapi::get_m
#define mxGetN hostapi::get_n
#define mxGetIr_730 mxGetIr
#define mxGetJc_730 mxGetJc
#define mxCreateDoubleMatrix_730 hostapi::create_dense
#define mxCreateSparse_730 hostapi::create_sparse
#define mexErrMsgTxt hostapi::error_exit
#define mexCallMATLABWithObject hostapi::call_host

#else

#include <cstddef>

typedef struct mxArray_tag mxArray;

// Sizes and compressed-column indices as the host stores them.
typedef std::size_t mwSize;
typedef std::size_t mwIndex;

enum { mxREAL = 0, mxCOMPLEX = 1 };

extern "C" {

// libmx: shape, storage, class, creation and destruction.
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
double* mxGetPr(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsComplex(const mxArray* a);
std::size_t* mxGetIr_730(const mxArray* a);
std::size_t* mxGetJc_730(const mxArray* a);
mxArray* mxCreateDoubleMatrix_730(std::size_t m, std::size_t n, int complexity);
mxArray* mxCreateSparse_730(std::size_t m, std::size_t n, std::size_t nzmax, int complexity);
void mxDestroyArray(mxArray* a);

// libmex: the error exit, which ends the call and never returns, and calls
// back into the host by function name.
[[noreturn]] void mexErrMsgTxt(const char* message);
int mexCallMATLABWithObject(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);

// What a module exports; everything else in a module stays local to it.
#if defined(_WIN32)
#define MEX_EXPORT __declspec(dllexport)
#else
#define MEX_EXPORT __attribute__((visibility("default")))
#endif
MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
MEX_EXPORT void mexfilerequiredapiversion(unsigned int* release, unsigned int* version);

}  // extern "C"

#endif
