#!/bin/sh
# The DOS manual's examples as they stand under FreeDOS in qemu
# (GONGWISE_FREEDOS_IMAGE, a FreeDOS boot diskette), the program and
# PAGEBELL.BAT in C:\BBS, node 2's record on D:, both drives the host's
# directories (qemu's vvfat), without status records: each report goes to
# the log, and nothing waits for a key; the boot diskette's AUTOEXEC.BAT
# ends the machine when both are done.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
[ "$have_dos" = yes ] || skip_section "no DOS build in this tree (no cmake/toolchain-dos.cmake)"
[ -n "${GONGWISE_FREEDOS_IMAGE:-}" ] && [ -f "$GONGWISE_FREEDOS_IMAGE" ] ||
  skip_section "no FreeDOS boot diskette (GONGWISE_FREEDOS_IMAGE)"
command -v qemu-system-i386 >/dev/null || skip_section "no qemu-system-i386 (qemu-system-x86)"
echo "== the DOS manual's examples under FreeDOS, without status records"
c=$work/c
mkdir -p "$work/archive" "$c/BBS/TEXT/NODE2" "$work/d/NODE2"
unzip -q "$dist/$dos" -d "$work/archive"
cp "$work/archive/GONGWISE.COM" "$work/archive/PAGEBELL.BAT" "$c/BBS/"
examples_block "$work/archive/GONGWISE.TXT" "The same for node 2" "DIAGNOSTICS" | sed 's/$/\r/' >"$c/NODE2.BAT"
grep -q GONGWISE "$c/NODE2.BAT" || fail "no node 2 example in GONGWISE.TXT"
cp "$GONGWISE_FREEDOS_IMAGE" "$work/a.img"
# QEXIT.COM: mov dx,0F4h; mov al,0; out dx,al, which ends qemu (isa-debug-exit).
printf '\272\364\000\260\000\356' >"$work/QEXIT.COM"
printf '@ECHO OFF\r\nCALL C:\\BBS\\PAGEBELL.BAT\r\nCALL C:\\NODE2.BAT\r\nA:\\QEXIT.COM\r\n' >"$work/AUTOEXEC.BAT"
mcopy -o -i "$work/a.img" "$work/QEXIT.COM" ::QEXIT.COM
mcopy -o -i "$work/a.img" "$work/AUTOEXEC.BAT" ::AUTOEXEC.BAT
status=0
timeout 60 qemu-system-i386 -drive file="$work/a.img",if=floppy,index=0,format=raw -boot a -m 4 \
  -display none -device isa-debug-exit,iobase=0xf4,iosize=0x04 \
  -drive file=fat:rw:"$c",format=raw,if=ide,index=0 -drive file=fat:rw:"$work/d",format=raw,if=ide,index=1 \
  >"$work/qemu.log" 2>&1 </dev/null || status=$?
# The debug exit's status is (value << 1) | 1; a timeout is 124.
[ "$status" -eq 1 ] || { cat "$work/qemu.log"; fail "FreeDOS did not end (status $status): an example waits for a key"; }
log=$(find "$c/BBS" -maxdepth 1 -iname GONGWISE.LOG)
[ -n "$log" ] || fail "the examples under FreeDOS wrote no C:\\BBS\\GONGWISE.LOG"
reports=$(tr -d '\r' <"$log" | grep -c "^File not found in module GONGWISE at address 0020:0010$") || true
[ "$reports" -eq 2 ] || fail "PAGEBELL.BAT and node 2 under FreeDOS logged: $(tr -d '\r' <"$log")"
echo "PAGEBELL.BAT and the node 2 example under FreeDOS without status records: ended by themselves, both reports in C:\\BBS\\GONGWISE.LOG"
echo "check-dist freedos-examples: passed"
