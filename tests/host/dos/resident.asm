; RESIDENT.COM: another program for a DOS batch around a run of
; GONGWISE.COM (tests/table/): it stays resident, so what it sets up
; lasts for the rest of the batch. One verb a run:
;
;   RESIDENT V major minor   function 30h answers this version (AL major,
;                            AH minor, the rest as DOS gives it), as a
;                            version table of DOS's own would; every other
;                            call goes on to DOS unchanged
;   RESIDENT H file          holds the file open, read and write, denying
;                            all others (3Dh, mode 12h): with SHARE loaded,
;                            any other open of it is a sharing violation
;   RESIDENT L file from n   holds the file open, read and write, in
;                            compatibility mode (3Dh, mode 02h), and locks
;                            its bytes from..from+n-1 (5C00h): with SHARE
;                            loaded, another program's read or write of
;                            them is a lock violation
;   RESIDENT E               function 59h answers as DOS gives it, then
;                            changes every register its documentation lets
;                            it change (CX, DX, SI, DI, BP, DS and ES), as
;                            a DOS may: DS and ES name the BIOS's ROM
;
; It prints nothing when it went well, and ends with error level 1 and a
; line saying why otherwise. Numbers are decimal.

        cpu     8086
        org     100h

start:
        cld
        mov     si, 81h
        call    skip_blanks
        lodsb
        and     al, 0DFh                ; upper case
        cmp     al, 'V'
        je      set_version
        cmp     al, 'H'
        je      hold
        cmp     al, 'L'
        je      lock_region
        cmp     al, 'E'
        je      spoil_extended_error
        mov     dx, usage_text
        jmp     fail

;--- V major minor ------------------------------------------------------
set_version:
        call    read_number
        mov     [version], al
        call    read_number
        mov     [version + 1], al
        mov     dx, answer_version
        call    take_int21
        jmp     stay

; The int 21h while V is resident.
answer_version:
        cmp     ah, 30h
        jne     .chain
        pushf
        call    far [cs:old_int21]
        mov     ax, [cs:version]
        iret
.chain:
        jmp     far [cs:old_int21]

;--- E -----------------------------------------------------------------
spoil_extended_error:
        mov     dx, answer_extended_error
        call    take_int21
        jmp     stay

; The int 21h while E is resident.
answer_extended_error:
        cmp     ah, 59h
        jne     .chain
        pushf
        call    far [cs:old_int21]
        mov     cx, 0DEADh
        mov     dx, 0BEEFh
        mov     si, 5A5Ah
        mov     di, 0A5A5h
        mov     bp, 1234h
        push    ax
        mov     ax, 0F000h
        mov     ds, ax
        mov     es, ax
        pop     ax
        iret
.chain:
        jmp     far [cs:old_int21]

;--- H file -------------------------------------------------------------
hold:
        call    read_name
        mov     ax, 3D12h
        int     21h
        jc      cannot_open
        jmp     stay

;--- L file from n ------------------------------------------------------
lock_region:
        call    read_name
        push    si
        mov     ax, 3D02h
        int     21h
        pop     si
        jc      cannot_open
        mov     [handle], ax
        call    read_number
        mov     [lock_from], ax
        call    read_number
        mov     di, ax                  ; the length's low word
        mov     bx, [handle]
        xor     cx, cx
        mov     dx, [lock_from]
        xor     si, si
        mov     ax, 5C00h
        int     21h
        jc      cannot_lock
        jmp     stay

; Puts the handler at DX into the int 21h vector, the old one kept.
take_int21:
        push    dx
        mov     ax, 3521h
        int     21h
        mov     [old_int21], bx
        mov     [old_int21 + 2], es
        pop     dx
        mov     ax, 2521h
        int     21h
        ret

; Stays resident with all of this program (its handles with it), its copy
; of the environment given back.
stay:
        mov     es, [2Ch]
        mov     ah, 49h
        int     21h
        mov     dx, (program_end - $$ + 100h + 15) / 16
        mov     ax, 3100h
        int     21h

cannot_open:
        mov     dx, cannot_open_text
        jmp     fail
cannot_lock:
        mov     dx, cannot_lock_text
fail:
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

; --- the command tail ---------------------------------------------------
%include "command_tail.inc"

; The name after blanks, made ASCIIZ in place: DX points to it, SI after it.
read_name:
        call    skip_blanks
        mov     dx, si
.char:
        lodsb
        cmp     al, ' '
        je      .end
        cmp     al, 0Dh
        jne     .char
.end:
        mov     byte [si - 1], 0
        ret

usage_text      db      'RESIDENT V major minor | H file | L file from n | E', 0Dh, 0Ah, '$'
cannot_open_text db     'RESIDENT: cannot open the file', 0Dh, 0Ah, '$'
cannot_lock_text db     'RESIDENT: cannot lock the region', 0Dh, 0Ah, '$'

version         db      0, 0
old_int21       dw      0, 0
handle          dw      0
lock_from       dw      0
program_end:
