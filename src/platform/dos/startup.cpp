// The start of the .COM program and its two interrupt handlers.
//
// MS-DOS loads the program at offset 100h of one segment, with CS, DS, ES
// and SS all naming it and SP at its top. The start-up makes sure the
// processor is a 386 or later (the code uses 32-bit registers), sets the
// upper half of ESP to zero, clears the BSS, runs the static constructors
// from .init_array and calls main, which ends the process itself.
//
// The critical-error handler (interrupt 24h) notes the condition, whether
// the device is a character device, and answers "fail" where the system
// allows it (from MS-DOS 3.1 on), else "ignore": either way the request
// comes back to the program, which reports the noted condition. The break
// handler (interrupt 23h) returns at once, so Ctrl-C never ends the run.
#include <cstdint>

extern "C" {
volatile std::uint8_t critical_error_met = 0;
volatile std::uint8_t critical_error_code = 0;    // low byte of DI: the condition
volatile std::uint8_t critical_error_kind = 0;    // AH: bit 7 set when not a disk
volatile std::uint8_t critical_error_device = 0;  // high byte of the device attributes
}

asm(R"(
        .section .startup, "ax"
        .globl _start
_start:
        cld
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
        # The stack must lie above the program's data.
        mov     $__stack_floor, %ax
        cmp     %ax, %sp
        jb      .Lno_memory
        movzwl  %sp, %esp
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
        jmp     .Lsay_and_end
.Lno_memory:
        mov     $.Lno_memory_text, %dx
.Lsay_and_end:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4C00, %ax
        int     $0x21
.Lnot_386_text:
        .ascii  "Gongwise needs a 386 or later.\r\n$"
.Lno_memory_text:
        .ascii  "Out of memory\r\n$"

        .text
        .globl  CriticalErrorEntry
CriticalErrorEntry:
        push    %ds
        push    %es
        push    %bx
        push    %cs
        pop     %ds
        movb    %ah, critical_error_kind
        mov     %di, %bx
        movb    %bl, critical_error_code
        mov     %bp, %es
        mov     %es:4(%si), %bx
        movb    %bh, critical_error_device
        movb    $1, critical_error_met
        movb    $3, %al
        test    $0x08, %ah
        jnz     1f
        movb    $0, %al
1:
        pop     %bx
        pop     %es
        pop     %ds
        iret

        .globl  BreakEntry
BreakEntry:
        iret
)");
