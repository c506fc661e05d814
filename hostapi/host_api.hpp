// The host interface every module of this project is compiled against.
//
// The modules include this header and nothing else from a host. It declares
// the matrix library (libmx) and the gateway library (libmex) with the binary
// interface of their 64-bit-index variant: sizes and sparse indices are
// unsigned 64-bit, and the functions whose meaning differs between index
// widths carry the suffix _730. mxArray is opaque.
#pragma once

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
#define MEX_EXPORT __attribute__((visibility("default")))
MEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
MEX_EXPORT void mexfilerequiredapiversion(unsigned int* release, unsigned int* version);

}  // extern "C"
