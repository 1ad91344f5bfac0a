; QEXIT.COM: ends qemu, whose isa-debug-exit device at port F4h takes the
; byte written there (tests/host/dos/qemu_machine.h).
        cpu     8086
        org     100h

        mov     dx, 0F4h
        xor     al, al
        out     dx, al
