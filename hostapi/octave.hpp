// The host interface for GNU Octave, chosen by HOSTAPI_OCTAVE, after
// hostapi/host_api.hpp has declared Octave's own.
//
// Octave declares the MEX interface with its own types: sizes and sparse
// indices are signed 64-bit (mwSize and mwIndex are int64_t), and the
// functions carry their plain names. The names the modules call that Octave
// lacks are defined here as inline functions over Octave's own.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include <dNDArray.h>
#include <dSparse.h>
#include <fNDArray.h>
#include <ov.h>
#include <quit.h>

inline std::size_t mxGetNumberOfDimensions_730(const mxArray* a)
{
    return static_cast<std::size_t>(mxGetNumberOfDimensions(a));
}
inline const mwSize* mxGetDimensions_730(const mxArray* a) { return mxGetDimensions(a); }
inline mwIndex* mxGetIr_730(const mxArray* a) { return mxGetIr(a); }
inline mwIndex* mxGetJc_730(const mxArray* a) { return mxGetJc(a); }

namespace hostapi {

namespace octave {

// The part of s after prefix, or nullptr when s does not start with it.
inline const char* after(const char* s, const char* prefix)
{
    for (; *prefix != '\0'; ++s, ++prefix)
        if (*s != *prefix)
            return nullptr;
    return s;
}

// Octave's error exit puts "<function name>: " before the message, and
// leaves the call by throwing through the module.
[[noreturn]] inline void fail(const char* identifier, const char* text)
{
    mexErrMsgIdAndTxt(identifier, "%s", text);
    std::abort();
}

// Whatever Octave cannot allocate reads the same way for every array a
// call makes, under Octave's own identifier for it.
[[noreturn]] inline void out_of_memory() { fail("Octave:bad-alloc", "out of memory."); }

// Octave converts an array that a MEX function made with its creators into
// one of its own values by copying it when the call returns it: for a large
// result that copy costs about as much as all the module's own work. An
// array that holds an Octave value is returned as that value, without a
// copy. So every array a call makes is an Octave value from the start: a new
// one, which nothing else can hold, wrapped as an mxArray.
//
// Octave frees at the end of a call only the arrays its creators made, so
// each wrapper is handed to a 1×1 cell array made by a creator: the cell
// owns its element and frees it with itself, after Octave has taken the
// value of a returned one. The cell is the array to destroy to free the
// wrapper before then.
struct adopted {
    mxArray* owner;
    mxArray* array;
};

inline adopted adopt(const octave_value& value)
{
    mxArray* owner = mxCreateCellMatrix(1, 1);
    mxArray* array = new mxArray(MX_HAS_INTERLEAVED_COMPLEX != 0, value);
    mxSetCell(owner, 0, array);
    return {owner, array};
}

inline dim_vector dimensions(mwSize ndim, const mwSize* dims)
{
    dim_vector dv;
    dv.resize(static_cast<int>(ndim));
    for (mwSize d = 0; d < ndim; ++d)
        dv(static_cast<int>(d)) = dims[d];
    return dv;
}

// Octave's arrays are zero-filled when made.
inline adopted new_sparse(mwSize m, mwSize n, mwSize nzmax)
{
    try {
        return adopt(octave_value(SparseMatrix(m, n, nzmax)));
    } catch (const std::bad_alloc&) {
        out_of_memory();
    }
}

// A complex array cannot be an Octave value that the module fills: Octave's
// keep their parts interleaved, and these modules write them apart, as
// Octave's MEX arrays keep them. So a complex array is made by Octave's own
// creator, and copied when it is returned. Its failure to allocate, which
// Octave reports as an error of its own, reads as every other array's.
template <class Create>
mxArray* complex_array(Create create)
{
    try {
        return create();
    } catch (const ::octave::execution_exception&) {
        out_of_memory();
    }
}

}  // namespace octave

[[noreturn]] inline void fail(const message& m)
{
    // The modules' messages start with the function's name already, which
    // Octave's error exit would put there again.
    const char* text = octave::after(m.text, mexFunctionName());
    text = text != nullptr ? octave::after(text, ": ") : nullptr;
    octave::fail(m.identifier, text != nullptr ? text : m.text);
}

inline mxArray* create_result_array(mwSize ndim, const mwSize* dims, mxClassID classid, bool complex)
{
    if (complex)
        return octave::complex_array([&] { return mxCreateNumericArray(ndim, dims, classid, mxCOMPLEX); });
    try {
        const dim_vector dv = octave::dimensions(ndim, dims);
        if (classid == mxSINGLE_CLASS)
            return octave::adopt(octave_value(FloatNDArray(dv))).array;
        return octave::adopt(octave_value(NDArray(dv))).array;
    } catch (const std::bad_alloc&) {
        octave::out_of_memory();
    }
}

inline mxArray* create_result_sparse(mwSize m, mwSize n, mwSize nzmax, bool complex)
{
    if (complex)
        return octave::complex_array([&] { return mxCreateSparse(m, n, nzmax, mxCOMPLEX); });
    return octave::new_sparse(m, n, nzmax).array;
}

inline scratch create_scratch(mwSize counters, mwSize pairs, bool complex)
{
    const mwSize room = pairs > 0 ? pairs : 1;
    if (complex) {
        mxArray* a = octave::complex_array([&] { return mxCreateSparse(pairs, counters, room, mxCOMPLEX); });
        return {a, mxGetJc(a), mxGetPr(a), mxGetIr(a), mxGetPi(a)};
    }
    const octave::adopted a = octave::new_sparse(pairs, counters, room);
    return {a.owner, mxGetJc(a.array), mxGetPr(a.array), mxGetIr(a.array), nullptr};
}

}  // namespace hostapi
