; SCRPROBE.COM: sets up and reads back what a DOS batch around a run of
; GONGWISE.COM needs to see (tests/dos_e2e_test.cpp). One verb a run:
;
;   SCRPROBE P row col   paints the 80x25 text screen (rows 1 to 24: the
;                        character 'A' + (row + column) mod 26 in attribute
;                        1Fh; row 25: the digits of the column in attribute
;                        4Eh) and puts the cursor at row, col (from 1)
;   SCRPROBE B           switches break checking on (int 21h 3301h)
;   SCRPROBE W n         waits until n keys stand in the BIOS keyboard
;                        buffer, without taking any of them
;   SCRPROBE D file      writes the state to the file (created or emptied):
;                          4000 bytes  the screen from B800:0000, character
;                                      and attribute of each cell, row by row
;                          1 byte      the cursor row, from 0 (int 10h 03h)
;                          1 byte      the cursor column, from 0
;                          1 byte      the break setting (int 21h 3300h)
;                          2 bytes     the paragraphs of this program's
;                                      memory block (PSP word 02h minus the
;                                      PSP's segment), low byte first
;                          1 byte      FFh when a key waits for standard
;                                      input (int 21h 0Bh), else 0
;
; The program's name has eight letters, as GONGWISE's has: DOS gives both
; the same environment block, so the block that D reports is the block
; that GONGWISE.COM gets in the same place.

        cpu     8086
        org     100h

SCREEN_SEGMENT  equ     0B800h
COLUMNS         equ     80
TEXT_ROWS       equ     24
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
        mov     dx, usage_text
        jmp     fail

; --- P row col ---------------------------------------------------------
paint:
        call    read_number
        mov     [cursor_row], al
        call    read_number
        mov     [cursor_column], al
        mov     ax, SCREEN_SEGMENT
        mov     es, ax
        xor     di, di
        xor     bx, bx                  ; bh: row, bl: column
.cell:
        cmp     bh, TEXT_ROWS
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
        cmp     bl, COLUMNS
        jb      .cell
        xor     bl, bl
        inc     bh
        cmp     bh, TEXT_ROWS + 1
        jb      .cell
        mov     dh, [cursor_row]
        dec     dh
        mov     dl, [cursor_column]
        dec     dl
        xor     bh, bh
        mov     ah, 02h
        int     10h
        jmp     done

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

        push    ds
        mov     ax, SCREEN_SEGMENT
        mov     ds, ax
        xor     dx, dx
        mov     cx, COLUMNS * (TEXT_ROWS + 1) * 2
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
skip_blanks:
        cmp     byte [si], ' '
        jne     .end
        inc     si
        jmp     skip_blanks
.end:
        ret

; A decimal number after blanks, in AL.
read_number:
        call    skip_blanks
        xor     ax, ax
.digit:
        mov     dl, [si]
        sub     dl, '0'
        cmp     dl, 9
        ja      .end
        mov     dh, 10
        mul     dh
        add     al, dl
        inc     si
        jmp     .digit
.end:
        ret

usage_text      db      'SCRPROBE P row col | B | W keys | D file', 0Dh, 0Ah, '$'
cannot_write_text db    'SCRPROBE: cannot write the file', 0Dh, 0Ah, '$'

cursor_row      db      0
cursor_column   db      0
handle          dw      0
state:
state_cursor_row    db  0
state_cursor_column db  0
state_break         db  0
state_block         dw  0
state_key           db  0
state_end:
