// What fx_faulty does, chosen by the value of its first input.
#pragma once

enum FxMode : int {
    DestroyTwice = 1,
    DestroyInput,
    DestroyStranger,   // destroys the address of a local variable
    LeaveSlotEmpty,    // fills slot 0 only
    LeakIntermediate,  // creates three arrays, destroys one, returns one
    ReturnInput,
    ReturnDestroyed,
    ReturnTwice,             // one array in slots 0 and 1
    ErrorAfterCreating,      // creates arrays, calls back, then mexErrMsgTxt
    UnknownFunction,         // calls back 'foo'
    TransposeTwoOutputs,     // asks ctranspose for two outputs
    Transpose,               // ctranspose of input 2
    Sum,                     // input 2 + input 3
    SymmetricFromLower,      // input 2 + its ctranspose, the transpose destroyed
    OverflowDense,           // m·n beyond size_t
    HugeDense,               // m·n·8 fits in size_t but no memory holds it
    OverflowSparseColumns,   // n + 1 beyond size_t
    OverflowSparseCapacity,  // nzmax·8 beyond size_t
    BuildSparse,             // m = input 2, jc = input 3, ir = input 4, unchecked
    ErrorWithIdentifier,     // mexErrMsgIdAndTxt with FX_IDENTIFIER and a format
    ErrorWithBadIdentifier,  // mexErrMsgIdAndTxt with an identifier of one part
};

// The message ErrorAfterCreating ends with.
#define FX_STOP_MESSAGE "fx_faulty: stopped on purpose."
#define FX_IDENTIFIER "fx_faulty:stopped_1"
