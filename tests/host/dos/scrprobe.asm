; SCRPROBE.COM: sets up and reads back what a DOS batch around a run of
; GONGWISE.COM needs to see (tests/table/behaviour_table_test.cpp). One verb a run:
;
;   SCRPROBE M mode      sets the text mode: 1 (40x25), 3 (80x25), 7
;                        (monochrome 80x25) or 50 (80x50: mode 3 with the
;                        8x8 font)
;   SCRPROBE P row col   paints the text screen (every row but the last:
;                        the character 'A' + (row + column) mod 26 in
;                        attribute 1Fh; the last row: the digits of the
;                        column in attribute 4Eh) and puts the cursor at
;                        row, col (from 1)
;   SCRPROBE B           switches break checking on (int 21h 3301h)
;   SCRPROBE W n         waits until n keys stand in the BIOS keyboard
;                        buffer, without taking any of them
;   SCRPROBE X n file prog tail  runs the program (a full path) with
;                        the tail and ends with its error level; when n is
;                        not 0, in a memory block of exactly n paragraphs:
;                        the probe shrinks its own block, leaves a hole for
;                        the program's copy of the environment, a
;                        paragraph kept, a hole of n paragraphs and keeps
;                        all memory above it, so the hole of n paragraphs
;                        is the largest block free when DOS loads the
;                        program (4B00h). Meanwhile it counts the
;                        program's requests for the extended error (int
;                        21h with AH 59h) and writes the count (2 bytes,
;                        low byte first) to the file afterwards, then a
;                        byte: 1 when the run wrote in the memory kept
;                        above the block up to the last paragraph of the
;                        program's 64 KiB segment (filled with A55Ah words before
;                        it: a stack put outside the block lands there),
;                        else 0
;   SCRPROBE R n file prog tail  as X, and the program's first write to a
;                        handle above the standard five raises a critical
;                        error as MS-DOS does for a character device that
;                        is not ready: the program's int 24h handler is
;                        called with AH B9h (a character device, a write;
;                        fail, retry and ignore allowed), DI 0002h (not
;                        ready) and BP:SI naming a device header whose
;                        attribute word (at 4) says character device; its
;                        answer "fail" fails the write (carry, AX 83),
;                        "ignore" lets it go on
;   SCRPROBE D file      writes the state to the file (created or emptied):
;                          1 byte      the columns of the mode (40:4Ah)
;                          1 byte      its rows (40:84h + 1 on an EGA or
;                                      later, else 25)
;                          columns x rows x 2 bytes  the screen from
;                                      B800:0000 (B000:0000 in mode 7),
;                                      character and attribute of each
;                                      cell, row by row
;                          1 byte      the cursor row, from 0 (int 10h 03h)
;                          1 byte      the cursor column, from 0
;                          1 byte      the break setting (int 21h 3300h)
;                          2 bytes     the paragraphs of this program's
;                                      memory block (PSP word 02h minus the
;                                      PSP's segment), low byte first
;                          1 byte      FFh when a key waits for standard
;                                      input (int 21h 0Bh), else 0
;                          8 bytes     vectors 23h and 24h, offset and
;                                      segment of each (int 21h 35h)
;
; The program's name has eight letters, as GONGWISE's has: DOS gives both
; the same environment block, so the block that D reports is the block
; that GONGWISE.COM gets in the same place.

        cpu     8086
        org     100h

SCREEN_SEGMENT  equ     0B800h
MONO_SEGMENT    equ     0B000h
ENV_HOLE        equ     64              ; paragraphs for the environment's copy
PAINT_ATTRIBUTE equ     1Fh
LAST_ROW_ATTRIBUTE equ  4Eh
BIOS_DATA       equ     40h

start:
        cld
        mov     si, 81h
        call    skip_blanks
        lodsb
        and     al, 0DFh                ; upper case
        cmp     al, 'P'
        je      paint
        cmp     al, 'B'
        je      break_on
        cmp     al, 'W'
        je      wait_for_keys
        cmp     al, 'D'
        je      dump
        cmp     al, 'M'
        je      set_mode
        cmp     al, 'X'
        je      run_in_block
        cmp     al, 'R'
        jne     .not_raise
        mov     byte [raise_armed], 1
        jmp     run_in_block
.not_raise:
        mov     dx, usage_text
        jmp     fail

;--- P row col ---------------------------------------------------------
paint:
        call    read_number
        mov     [cursor_row], al
        call    read_number
        mov     [cursor_column], al
        call    measure_screen
        mov     es, [screen_segment]
        xor     di, di
        xor     bx, bx                  ; bh: row, bl: column
.cell:
        mov     al, [rows]
        dec     al
        cmp     bh, al
        jae     .last_row
        mov     al, bh
        add     al, bl
        xor     ah, ah
        mov     cl, 26
        div     cl                      ; ah: (row + column) mod 26
        mov     al, ah
        add     al, 'A'
        mov     ah, PAINT_ATTRIBUTE
        jmp     .store
.last_row:
        mov     al, bl
        xor     ah, ah
        mov     cl, 10
        div     cl
        mov     al, ah
        add     al, '0'
        mov     ah, LAST_ROW_ATTRIBUTE
.store:
        stosw
        inc     bl
        cmp     bl, [columns]
        jb      .cell
        xor     bl, bl
        inc     bh
        cmp     bh, [rows]
        jb      .cell
        mov     dh, [cursor_row]
        dec     dh
        mov     dl, [cursor_column]
        dec     dl
        xor     bh, bh
        mov     ah, 02h
        int     10h
        jmp     done

; The columns, rows and screen segment of the mode, as the BIOS keeps them.
measure_screen:
        push    es
        mov     ax, BIOS_DATA
        mov     es, ax
        mov     al, [es:4Ah]
        mov     [columns], al
        mov     byte [rows], 25
        mov     word [screen_segment], SCREEN_SEGMENT
        cmp     byte [es:49h], 7
        jne     .ega
        mov     word [screen_segment], MONO_SEGMENT
.ega:
        mov     ah, 12h
        mov     bl, 10h
        int     10h
        cmp     bl, 10h
        je      .measured               ; no EGA: 25 rows
        mov     al, [es:84h]
        inc     al
        mov     [rows], al
.measured:
        pop     es
        ret

; --- M mode ------------------------------------------------------------
set_mode:
        call    read_number
        mov     [cursor_row], al
        cmp     al, 50
        jne     .plain
        mov     al, 3
.plain:
        xor     ah, ah
        int     10h
        cmp     byte [cursor_row], 50
        jne     done
        mov     ax, 1112h               ; the 8x8 font: 50 rows
        xor     bl, bl
        int     10h
        jmp     done

; --- X n program tail --------------------------------------------------
run_in_block:
        call    read_number             ; ax: the paragraphs
        mov     [block_wanted], ax
        call    skip_blanks
        mov     [count_file], si
.file:
        lodsb
        cmp     al, ' '
        jne     .file
        mov     byte [si - 1], 0
        call    skip_blanks
        mov     [program_name], si
.name:
        lodsb
        cmp     al, ' '
        je      .named
        cmp     al, 0Dh
        jne     .name
        dec     si
.named:
        mov     byte [si - 1], 0
        ; The tail: a count, the rest of this tail up to its 0Dh.
        mov     di, exec_tail + 1
        xor     cx, cx
.copy:
        lodsb
        cmp     al, 0Dh
        je      .copied
        mov     [di], al
        inc     di
        inc     cx
        jmp     .copy
.copied:
        mov     byte [di], 0Dh
        mov     [exec_tail], cl
        ; Keep what this program needs: its code and data and a stack.
        mov     sp, stack_top
        mov     bx, (program_end - $$ + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h
        jc      cannot_place
        cmp     word [block_wanted], 0
        je      .placed
        ; Each hole is the largest free block taken whole and shrunk:
        ; the rest of it is then the largest free block again, right
        ; behind it, whatever strategy DOS allocates with.
        mov     bx, ENV_HOLE
        call    take_shrunk
        mov     [hole_segment], ax
        mov     bx, 1
        call    take_shrunk             ; the paragraph kept between the holes
        mov     bx, [block_wanted]
        call    take_shrunk
        mov     [block_segment], ax
        call    take_largest            ; all memory above the block's hole
        jc      cannot_place
        mov     [above_segment], ax
        dec     ax
        mov     es, ax
        mov     ax, [es:3]              ; its size, from its memory control block
        ; Only the part below the last paragraph of the program's 64 KiB
        ; segment, where a stack left at its top would grow: DOSBox puts
        ; the word 0 at FFFEh of a .COM program's segment whatever its
        ; block.
        mov     bx, [block_segment]
        add     bx, 0FFFh
        sub     bx, [above_segment]
        jbe     .no_sentinel
        cmp     ax, bx
        jbe     .sized
        mov     ax, bx
.sized:
        mov     [above_paragraphs], ax
.no_sentinel:
        mov     byte [above_checking], 0
        call    sentinel_above
        mov     es, [block_segment]
        mov     ah, 49h
        int     21h
        mov     es, [hole_segment]
        mov     ah, 49h
        int     21h
.placed:
        ; Int 21h through the counter while the program runs.
        mov     ax, 3521h
        int     21h
        mov     [old_int21], bx
        mov     [old_int21 + 2], es
        mov     dx, count_requests
        mov     ax, 2521h
        int     21h
        ; EXEC, with this program's environment and the tail.
        push    cs
        pop     es
        mov     word [exec_block], 0
        mov     word [exec_block + 2], exec_tail
        mov     [exec_block + 4], cs
        mov     word [exec_block + 6], 5Ch
        mov     [exec_block + 8], cs
        mov     word [exec_block + 10], 6Ch
        mov     [exec_block + 12], cs
        mov     dx, [program_name]
        mov     bx, exec_block
        mov     ax, 4B00h
        int     21h
        ; MS-DOS 2 keeps no register but CS and IP over an EXEC.
        mov     bx, cs
        cli
        mov     ss, bx
        mov     sp, stack_top
        sti
        mov     ds, bx
        mov     es, bx
        pushf
        push    ds
        mov     dx, [old_int21]
        mov     ds, [old_int21 + 2]
        mov     ax, 2521h
        int     21h
        pop     ds
        popf
        jc      cannot_run
        cmp     word [block_wanted], 0
        je      .counted
        mov     byte [above_checking], 1
        call    sentinel_above
.counted:
        mov     dx, [count_file]
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      cannot_write
        mov     [handle], ax
        mov     dx, extended_requests
        mov     cx, 3                   ; the count and above_written
        call    write_all
        mov     ah, 3Eh
        mov     bx, [handle]
        int     21h
        mov     ah, 4Dh
        int     21h                     ; the program's error level
        mov     ah, 4Ch
        int     21h

; The int 21h of the program run by X: counts AH 59h, then goes on to the
; system's own; armed by R, the first write to a handle above 4 meets a
; critical error of a character device instead.
count_requests:
        cmp     ah, 59h
        jne     .not_counted
        inc     word [cs:extended_requests]
.not_counted:
        cmp     byte [cs:raise_armed], 1
        jne     .chain
        cmp     ah, 40h
        jne     .chain
        cmp     bx, 5
        jb      .chain
        mov     byte [cs:raise_armed], 0
        push    bx
        push    cx
        push    dx
        push    si
        push    di
        push    bp
        push    ds
        push    es
        mov     ax, cs
        mov     bp, ax                  ; BP:SI the device header
        mov     si, device_header
        mov     di, 0002h               ; not ready
        mov     ah, 0B9h
        xor     bx, bx
        mov     es, bx
        pushf
        call    far [es:24h * 4]        ; as an interrupt: it ends with IRET
        pop     es
        pop     ds
        pop     bp
        pop     di
        pop     si
        pop     dx
        pop     cx
        pop     bx
        cmp     al, 3
        je      .failed
        mov     ax, cx                  ; ignored: as if all was written
        push    bp
        mov     bp, sp
        and     word [bp + 6], 0FFFEh   ; the caller's carry cleared
        pop     bp
        iret
.failed:
        mov     ax, 83                  ; fail on int 24h
        push    bp
        mov     bp, sp
        or      word [bp + 6], 1        ; the caller's carry set
        pop     bp
        iret
.chain:
        jmp     far [cs:old_int21]
; Fills the memory kept above the block with the sentinel, or (when
; above_checking is 1) sets above_written where it no longer holds it.
SENTINEL        equ     0A55Ah
CHUNK           equ     800h            ; paragraphs a pass: 32 KiB
sentinel_above:
        mov     bx, [above_segment]
        mov     dx, [above_paragraphs]
.chunk:
        test    dx, dx
        jz      .done
        mov     cx, dx
        cmp     cx, CHUNK
        jbe     .sized
        mov     cx, CHUNK
.sized:
        sub     dx, cx
        mov     es, bx
        add     bx, cx
        shl     cx, 1
        shl     cx, 1
        shl     cx, 1                   ; words
        xor     di, di
        mov     ax, SENTINEL
        cmp     byte [above_checking], 1
        je      .check
        rep     stosw
        jmp     .chunk
.check:
        repe    scasw
        je      .chunk
        mov     byte [above_written], 1
.done:
        ret

; Allocates the largest free block and shrinks it to BX paragraphs: its
; segment in AX.
take_shrunk:
        push    bx
        call    take_largest
        pop     bx
        jc      cannot_place
        push    ax
        mov     es, ax
        mov     ah, 4Ah
        int     21h
        pop     ax
        jc      cannot_place
        ret

; Allocates the largest free block: its segment in AX, carry when none.
take_largest:
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h
        test    bx, bx
        stc
        jz      .none
        mov     ah, 48h
        int     21h
.none:
        ret

cannot_place:
        mov     dx, cannot_place_text
        jmp     fail
cannot_run:
        mov     dx, cannot_run_text
        jmp     fail

; --- B -----------------------------------------------------------------
break_on:
        mov     ax, 3301h
        mov     dl, 1
        int     21h
        jmp     done

; --- W n ---------------------------------------------------------------
wait_for_keys:
        call    read_number
        mov     cl, al
        mov     ax, BIOS_DATA
        mov     es, ax
.again:
        mov     ax, [es:1Ch]            ; tail
        sub     ax, [es:1Ah]            ; head
        jae     .counted
        add     ax, [es:82h]            ; the buffer wrapped: add its size
        sub     ax, [es:80h]
.counted:
        shr     ax, 1
        cmp     al, cl
        jae     done
        sti
        hlt                             ; until the next interrupt
        jmp     .again

; --- D file ------------------------------------------------------------
dump:
        call    skip_blanks
        mov     dx, si
.name:
        lodsb
        cmp     al, ' '
        je      .named
        cmp     al, 0Dh
        jne     .name
.named:
        mov     byte [si - 1], 0
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      cannot_write
        mov     [handle], ax

        mov     ah, 03h
        xor     bh, bh
        int     10h
        mov     [state_cursor_row], dh
        mov     [state_cursor_column], dl
        mov     ax, 3300h
        int     21h
        mov     [state_break], dl
        mov     ax, [2]
        mov     bx, cs
        sub     ax, bx
        mov     [state_block], ax
        mov     ah, 0Bh
        int     21h
        mov     [state_key], al
        push    es
        mov     ax, 3523h
        int     21h
        mov     [state_vectors], bx
        mov     [state_vectors + 2], es
        mov     ax, 3524h
        int     21h
        mov     [state_vectors + 4], bx
        mov     [state_vectors + 6], es
        pop     es

        call    measure_screen
        mov     dx, columns
        mov     cx, 2
        call    write_all
        mov     al, [columns]
        mul     byte [rows]
        shl     ax, 1
        mov     cx, ax
        push    ds
        mov     ds, [screen_segment]
        xor     dx, dx
        call    write_all
        pop     ds
        mov     dx, state
        mov     cx, state_end - state
        call    write_all
        mov     ah, 3Eh
        mov     bx, [cs:handle]
        int     21h
        jmp     done

; Writes CX bytes from DS:DX to the dump file, all of them or fails.
write_all:
        mov     ah, 40h
        mov     bx, [cs:handle]
        push    cx
        int     21h
        pop     cx
        jc      .short
        cmp     ax, cx
        jne     .short
        ret
.short:
        push    cs
        pop     ds
cannot_write:
        mov     dx, cannot_write_text
fail:
        mov     ah, 09h
        int     21h
        mov     ax, 4C01h
        int     21h

done:
        mov     ax, 4C00h
        int     21h

; --- the command tail ---------------------------------------------------
%include "command_tail.inc"

usage_text      db      'SCRPROBE M mode | P row col | B | W keys | X n prog tail | D file', 0Dh, 0Ah, '$'
cannot_write_text db    'SCRPROBE: cannot write the file', 0Dh, 0Ah, '$'
cannot_place_text db    'SCRPROBE: cannot make the block', 0Dh, 0Ah, '$'
cannot_run_text db      'SCRPROBE: cannot run the program', 0Dh, 0Ah, '$'

cursor_row      db      0
cursor_column   db      0
handle          dw      0
state:
state_cursor_row    db  0
state_cursor_column db  0
state_break         db  0
state_block         dw  0
state_key           db  0
state_vectors       dw  0, 0, 0, 0
state_end:
columns         db      80              ; written before the screen, with rows
rows            db      25
screen_segment  dw      SCREEN_SEGMENT
block_wanted    dw      0
count_file      dw      0
old_int21       dw      0, 0
extended_requests dw    0
above_written   db      0               ; written right after the count
above_checking  db      0
above_segment   dw      0
above_paragraphs dw     0
raise_armed     db      0
; A device header as the critical-error handler finds it at BP:SI: the
; next header, the attribute word (bit 15: a character device), the
; strategy and interrupt entries, the name. Bit 15 is set in the
; attribute word alone (the next header is one in the system's chain, as
; for all devices but the last), so a handler that takes another word for
; it takes the device for a disk.
device_header   dw      0, 70h
                dw      8000h
                dw      0, 0
                db      'NOTREADY'

program_name    dw      0
hole_segment    dw      0
block_segment   dw      0
exec_block      times 14 db 0
exec_tail       times 130 db 0
                times 256 db 0
stack_top:
program_end:
