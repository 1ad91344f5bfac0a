// The start of the .COM program and its two interrupt handlers.
//
// MS-DOS loads the program at offset 100h of one segment, with CS, DS, ES
// and SS all naming it and SP at FFFEh, whatever the size of the memory
// block it gave the program. The start-up, in this order:
//
// 1. puts SP at the top of the memory block (the prefix's word at 02h),
//    before anything is pushed, so the stack lies inside the block;
// 2. makes sure the processor is a 386 or later (the code uses 32-bit
//    registers). This test comes first, in 8086 instructions and asking
//    nothing of the system; on an older processor it shows its message and
//    ends through interrupt 20h, which every version of MS-DOS takes;
// 3. sets the upper half of ESP to zero and calls CheckStart
//    (start_checks.cpp): the version of the system, then the memory the
//    program needs against the block;
// 4. clears the BSS, runs the static constructors from .init_array and
//    calls main, which ends the process itself.
//
// The critical-error handler (interrupt 24h) hands AH, DI and the device's
// attribute word to AnswerCriticalError (critical_error.cpp) and gives its
// answer back in AL. The break handler (interrupt 23h) returns at once, so
// Ctrl-C never ends the run.
asm(R"(
        .section .startup, "ax"
        .globl _start
_start:
        cld
        mov     0x02, %ax
        mov     %cs, %bx
        sub     %bx, %ax
        jbe     .Lstack_placed
        cmp     $0x1000, %ax
        jae     .Lstack_placed
        mov     $4, %cl
        shl     %cl, %ax
        mov     %ax, %sp
.Lstack_placed:
        # An 8086 or 80186 keeps bits 12 to 15 of FLAGS set; an 80286 in
        # real mode keeps them clear.
        pushf
        pop     %ax
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      .Lnot_386
        pushf
        pop     %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax
        jz      .Lnot_386
        movzwl  %sp, %esp
        calll   CheckStart
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     $__init_array_start, %si
.Lconstructors:
        cmp     $__init_array_end, %si
        jae     .Lmain
        calll   *(%si)
        add     $4, %si
        jmp     .Lconstructors
.Lmain:
        # main(0, nullptr): a freestanding compiler gives main a C++ name.
        pushl   $0
        pushl   $0
        calll   _Z4mainiPPc
        mov     $0x4C, %ah
        int     $0x21
.Lnot_386:
        mov     $.Lnot_386_text, %dx
        mov     $0x09, %ah
        int     $0x21
        int     $0x20
.Lnot_386_text:
        .ascii  "\r\nGongwise needs a 386 or later.\r\n$"

        .text
        .globl  CriticalErrorEntry
CriticalErrorEntry:
        push    %ds
        push    %es
        push    %bx
        push    %cx
        push    %dx
        push    %si
        push    %di
        push    %bp
        cld
        mov     %bp, %es
        mov     %es:4(%si), %bx
        push    %cs
        pop     %ds
        push    %cs
        pop     %es
        movzwl  %sp, %esp
        movzwl  %bx, %ebx
        pushl   %ebx
        movzwl  %di, %edi
        pushl   %edi
        movzbl  %ah, %eax
        pushl   %eax
        calll   AnswerCriticalError
        add     $12, %sp
        pop     %bp
        pop     %di
        pop     %si
        pop     %dx
        pop     %cx
        pop     %bx
        pop     %es
        pop     %ds
        iret

        .globl  BreakEntry
BreakEntry:
        iret
)");
