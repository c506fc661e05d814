// ___chkstk_ms, which the compiler calls before it opens a stack frame of a
// page or more, for a module that links no runtime to take it from.
//
// Windows commits a thread's stack a page at a time as it is touched: each
// touch of the guard page below the committed part commits it and moves the
// guard down. A frame that reached past the guard page would fault, so this
// touches every page of the new frame in turn, nearest first. The size comes
// in rax; the caller moves rsp itself afterwards. No register changes but
// the flags.
asm(R"(
    .text
    .globl ___chkstk_ms
    .def ___chkstk_ms; .scl 2; .type 32; .endef
    .seh_proc ___chkstk_ms
___chkstk_ms:
    pushq %rcx
    .seh_pushreg %rcx
    pushq %rax
    .seh_pushreg %rax
    .seh_endprologue
    leaq 24(%rsp), %rcx        # the caller's stack pointer
1:  cmpq $0x1000, %rax
    jb 2f
    subq $0x1000, %rcx
    orq $0, (%rcx)
    subq $0x1000, %rax
    jmp 1b
2:  subq %rax, %rcx
    orq $0, (%rcx)
    popq %rax
    popq %rcx
    ret
    .seh_endproc
)");
