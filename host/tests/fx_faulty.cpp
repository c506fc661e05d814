// A module that breaks the host's rules in the ways tests ask for, built
// like the real modules: no exceptions, no standard library.
#include "fx_modes.hpp"
#include "hostapi/host_api.hpp"

extern "C" {
// Counts code run after an error exit; the host must keep it at zero.
int fx_steps_after_error = 0;
}

namespace {

mxArray* scalar(double v)
{
    mxArray* a = mxCreateDoubleMatrix_730(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
}

// Calls a host function with one operand, or with two when b is given. The casts only fit the
// callback's non-const parameter. If the host refuses the call, its error passes through here and
// nothing is returned.
mxArray* call1(const char* name, const mxArray* a, const mxArray* b = nullptr)
{
    mxArray* in[2] = {const_cast<mxArray*>(a), const_cast<mxArray*>(b)};
    mxArray* out[1] = {nullptr};
    mexCallMATLABWithObject(1, out, b ? 2 : 1, in, name);
    return out[0];
}

std::size_t length(const mxArray* a) { return mxGetM(a) * mxGetN(a); }

// Builds a sparse array from dense double inputs without checking them, so that malformed layouts
// reach the host. The column count comes from the length of jc and the capacity from the length of
// ir, not from the last column start, so the two may disagree. The values are 1, 2, 3 and so on.
// jc needs at least one element, or n wraps around.
mxArray* build_sparse(const mxArray* m, const mxArray* jc, const mxArray* ir)
{
    const std::size_t n = length(jc) - 1, nz = length(ir);
    mxArray* s = mxCreateSparse_730(static_cast<std::size_t>(mxGetPr(m)[0]), n, nz, mxREAL);
    for (std::size_t j = 0; j <= n; ++j)
        mxGetJc_730(s)[j] = static_cast<std::size_t>(mxGetPr(jc)[j]);
    for (std::size_t k = 0; k < nz; ++k) {
        mxGetIr_730(s)[k] = static_cast<std::size_t>(mxGetPr(ir)[k]);
        mxGetPr(s)[k] = static_cast<double>(k + 1);
    }
    return s;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    (void)nlhs;
    if (nrhs < 1)
        mexErrMsgTxt("fx_faulty: the first input chooses what to do.");
    const std::size_t big = ~std::size_t{0};
    switch (static_cast<int>(mxGetPr(prhs[0])[0])) {
        case DestroyTwice: {
            mxArray* a = scalar(1);
            mxDestroyArray(a);
            // The header outlives the first destroy, marked Gone, which is how the host recognises
            // the second.
            mxDestroyArray(a);
            break;
        }
        case DestroyInput: mxDestroyArray(const_cast<mxArray*>(prhs[0])); break;
        case DestroyStranger: {
            double local = 0;
            // The host looks the address up in its registry before touching what it points to, so
            // the local is never read as an array.
            mxDestroyArray(reinterpret_cast<mxArray*>(&local));
            break;
        }
        case LeaveSlotEmpty: plhs[0] = scalar(1); break;
        case LeakIntermediate: {
            mxArray* kept = scalar(1);
            mxDestroyArray(scalar(2));
            // Neither returned nor destroyed, so settling the call frees it and counts it.
            scalar(3);
            plhs[0] = kept;
            break;
        }
        case ReturnInput: plhs[0] = const_cast<mxArray*>(prhs[0]); break;
        case ReturnDestroyed: {
            mxArray* a = scalar(1);
            mxDestroyArray(a);
            plhs[0] = a;
            break;
        }
        // Needs a call with two outputs, since the slot vector has no second element otherwise.
        case ReturnTwice: plhs[0] = plhs[1] = scalar(1); break;
        case ErrorAfterCreating: {
            scalar(1);
            mxCreateSparse_730(5, 5, 3, mxREAL);
            // The result is dropped on purpose: with the scalar and the sparse array it makes
            // three arrays for the host to free.
            call1("ctranspose", prhs[0]);
            // Through a plain pointer, so that the compiler keeps the code
            // after it and a host that returns from the error exit shows.
            void (*volatile stop)(const char*) = mexErrMsgTxt;
            stop(FX_STOP_MESSAGE);
            ++fx_steps_after_error;
            plhs[0] = scalar(1);
            break;
        }
        case UnknownFunction: plhs[0] = call1("foo", prhs[0]); break;
        case TransposeTwoOutputs: {
            mxArray* in[1] = {const_cast<mxArray*>(prhs[0])};
            mxArray* out[2] = {nullptr, nullptr};
            mexCallMATLABWithObject(2, out, 1, in, "ctranspose");
            plhs[0] = out[0];
            break;
        }
        case Transpose: plhs[0] = call1("ctranspose", prhs[1]); break;
        case Sum: plhs[0] = call1("+", prhs[1], prhs[2]); break;
        case SymmetricFromLower: {
            mxArray* t = call1("ctranspose", prhs[1]);
            plhs[0] = call1("+", prhs[1], t);
            mxDestroyArray(t);
            break;
        }
        case OverflowDense:
            // The element count is 2^64, which wraps to 0 in a 64-bit size_t, so an unchecked
            // product would look like an empty array.
            plhs[0] = mxCreateDoubleMatrix_730(std::size_t{1} << 32, std::size_t{1} << 32, mxREAL);
            break;
        case HugeDense:
            // 2^60 elements of 8 bytes are 2^63 bytes, which a 64-bit size_t still holds, so here
            // the allocation itself has to fail.
            plhs[0] = mxCreateDoubleMatrix_730(std::size_t{1} << 30, std::size_t{1} << 30, mxREAL);
            break;
        // With n at the largest size_t, the n + 1 column starts wrap to 0.
        case OverflowSparseColumns: plhs[0] = mxCreateSparse_730(1, big, 1, mxREAL); break;
        case OverflowSparseCapacity: plhs[0] = mxCreateSparse_730(1, 1, big / 2, mxREAL); break;
        case BuildSparse: plhs[0] = build_sparse(prhs[1], prhs[2], prhs[3]); break;
        // No break is needed here or below, because the error exits throw. The doubled percent
        // sign prints as one, giving "stopped at 50%."
        case ErrorWithIdentifier: mexErrMsgIdAndTxt(FX_IDENTIFIER, "fx_faulty: %s %d%%.", "stopped at", 50);
        case ErrorWithBadIdentifier: mexErrMsgIdAndTxt("stopped", "fx_faulty: stopped.");
        default: mexErrMsgTxt("fx_faulty: unknown mode.");
    }
}
