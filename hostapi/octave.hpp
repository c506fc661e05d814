// The host interface for GNU Octave, chosen by HOSTAPI_OCTAVE.
//
// Octave's mex.h declares the interface with Octave's own types: sizes and
// sparse indices are signed 64-bit (mwSize and mwIndex are int64_t), and the
// functions carry their plain names. The names the modules call that Octave
// lacks are defined here as inline functions over Octave's own; the one name
// Octave has with another meaning, mexErrMsgTxt, is the one macro.
//
// No string header is included: glibc's declares a global index(), which
// would clash with the name many numerical codes give their index variables.
#pragma once

#include <cstddef>
#include <cstdlib>

#include <mex.h>

#define MEX_EXPORT __attribute__((visibility("default")))

extern "C" {
MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
MEX_EXPORT void mexfilerequiredapiversion(unsigned int* release, unsigned int* version);
}

namespace hostapi::octave {

// The part of s after prefix, or nullptr when s does not start with it.
inline const char* after(const char* s, const char* prefix)
{
    for (; *prefix != '\0'; ++s, ++prefix)
        if (*s != *prefix)
            return nullptr;
    return s;
}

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

// The built-in function `name` applied to the arguments, whatever functions
// of that name the user's path holds: `builtin` finds Octave's own. The
// arguments stay the caller's; the result, or nullptr, is the caller's too.
inline mxArray* call_builtin(const char* name, int nrhs, mxArray* const prhs[])
{
    mxArray* args[5] = {mxCreateString(name)};
    for (int k = 0; k < nrhs; ++k)
        args[k + 1] = prhs[k];
    mxArray* result = nullptr;
    const int status = mexCallMATLAB(1, &result, nrhs + 1, args, "builtin");
    mxDestroyArray(args[0]);
    return status == 0 ? result : nullptr;
}

// Octave copies every array a module made when the call returns it, which for
// a large result costs about as much as all the module's own work. An array
// that Octave made itself and handed over through a callback stays Octave's
// value, which the module fills in place and returns without that copy. So a
// result of at least uncopied_result_elements elements is made by Octave's
// built-in zeros or spalloc, zero-filled like the creator it stands in for. A
// small one is made as usual: there the callback would cost more than the
// copy.
inline constexpr double uncopied_result_elements = 65536;

// The array that the built-in `function` made, or nullptr if what came back
// is not a real double m×n array of the wanted kind with room for nzmax
// entries.
inline mxArray* made_by_builtin(const char* function, mwSize m, mwSize n, mwSize nzmax, bool sparse)
{
    mxArray* dims[3] = {mxCreateDoubleScalar(static_cast<double>(m)),
                        mxCreateDoubleScalar(static_cast<double>(n)),
                        mxCreateDoubleScalar(static_cast<double>(nzmax))};
    mxArray* made = call_builtin(function, sparse ? 3 : 2, dims);
    for (mxArray* d : dims)
        mxDestroyArray(d);
    if (made != nullptr && mxIsDouble(made) && !mxIsComplex(made) && mxIsSparse(made) == sparse &&
        static_cast<mwSize>(mxGetM(made)) == m && static_cast<mwSize>(mxGetN(made)) == n &&
        (!sparse || mxGetNzmax(made) >= nzmax))
        return made;
    if (made != nullptr)
        mxDestroyArray(made);
    return nullptr;
}

// The dimensions as Octave keeps them: no trailing singletons past the
// second.
inline mwSize significant_dimensions(mwSize ndim, const mwSize* dims)
{
    while (ndim > 2 && dims[ndim - 1] == 1)
        --ndim;
    return ndim;
}

// The array that the built-in zeros made, or nullptr if what came back is
// not a real dense array of the class and the ndim dimensions dims.
inline mxArray* zeros_by_builtin(mwSize ndim, const mwSize* dims, mxClassID classid)
{
    ndim = significant_dimensions(ndim, dims);
    mxArray* args[2] = {mxCreateDoubleMatrix(1, ndim, mxREAL),
                        mxCreateString(classid == mxSINGLE_CLASS ? "single" : "double")};
    double* sizes = mxGetPr(args[0]);
    for (mwSize d = 0; d < ndim; ++d)
        sizes[d] = static_cast<double>(dims[d]);
    mxArray* made = call_builtin("zeros", 2, args);
    for (mxArray* a : args)
        mxDestroyArray(a);
    bool fits = made != nullptr && mxGetClassID(made) == classid && !mxIsComplex(made) && !mxIsSparse(made) &&
                mxGetNumberOfDimensions(made) == ndim;
    for (mwSize d = 0; fits && d < ndim; ++d)
        fits = mxGetDimensions(made)[d] == dims[d];
    if (fits)
        return made;
    if (made != nullptr)
        mxDestroyArray(made);
    return nullptr;
}

}  // namespace hostapi::octave

#define mexErrMsgTxt hostapi::octave::error_exit

inline std::size_t mxGetNumberOfDimensions_730(const mxArray* a)
{
    return static_cast<std::size_t>(mxGetNumberOfDimensions(a));
}
inline const mwSize* mxGetDimensions_730(const mxArray* a) { return mxGetDimensions(a); }
inline mwIndex* mxGetIr_730(const mxArray* a) { return mxGetIr(a); }
inline mwIndex* mxGetJc_730(const mxArray* a) { return mxGetJc(a); }

inline mxArray* mxCreateDoubleMatrix_730(mwSize m, mwSize n, int complexity)
{
    return mxCreateDoubleMatrix(m, n, static_cast<mxComplexity>(complexity));
}

inline mxArray* mxCreateSparse_730(mwSize m, mwSize n, mwSize nzmax, int complexity)
{
    return mxCreateSparse(m, n, nzmax, static_cast<mxComplexity>(complexity));
}

inline mxArray* mxCreateNumericArray_730(mwSize ndim, const mwSize* dims, mxClassID classid, int complexity)
{
    return mxCreateNumericArray(ndim, dims, classid, static_cast<mxComplexity>(complexity));
}

namespace hostapi {

inline mxArray* create_result_matrix(mwSize m, mwSize n)
{
    const double count = static_cast<double>(m) * static_cast<double>(n);
    mxArray* made = count >= octave::uncopied_result_elements
                        ? octave::made_by_builtin("zeros", m, n, 0, false)
                        : nullptr;
    return made != nullptr ? made : mxCreateDoubleMatrix(m, n, mxREAL);
}

inline mxArray* create_result_array(mwSize ndim, const mwSize* dims, mxClassID classid)
{
    double count = 1;
    for (mwSize d = 0; d < ndim; ++d)
        count *= static_cast<double>(dims[d]);
    mxArray* made =
        count >= octave::uncopied_result_elements ? octave::zeros_by_builtin(ndim, dims, classid) : nullptr;
    return made != nullptr ? made : mxCreateNumericArray(ndim, dims, classid, mxREAL);
}

inline mxArray* create_result_sparse(mwSize m, mwSize n, mwSize nzmax)
{
    const double count = static_cast<double>(nzmax) + static_cast<double>(n);
    mxArray* made = count >= octave::uncopied_result_elements
                        ? octave::made_by_builtin("spalloc", m, n, nzmax, true)
                        : nullptr;
    return made != nullptr ? made : mxCreateSparse(m, n, nzmax, mxREAL);
}

}  // namespace hostapi
