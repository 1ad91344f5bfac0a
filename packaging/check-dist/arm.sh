#!/bin/sh
# The arm64, armhf and i386 packages: each for its architecture, holding
# the files of the amd64 package, its members as check_archive wants them,
# and its program, for that machine, run on its examples (arm64 and armhf
# under qemu-user, i386 as it is) with the reference notices.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
archive_members "$dist/$amd64" | cut -f 4- >"$work/amd64.contents"
for arch in arm64 armhf i386; do
  case $arch in
    arm64) deb=$arm64 machine_expected=AArch64 qemu_names="qemu-aarch64-static qemu-aarch64" cpu="" ;;
    armhf) deb=$armhf machine_expected=ARM qemu_names="qemu-arm-static qemu-arm" cpu="-cpu cortex-a7" ;;
    i386) deb=$i386 machine_expected="Intel 80386" qemu_names="" cpu="" ;;
  esac
  if [ -n "$qemu_names" ]; then echo "== $deb under qemu-user"; else echo "== $deb"; fi
  [ "$(dpkg-deb -f "$dist/$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  archive_members "$dist/$deb" | cut -f 4- >"$work/$arch.contents"
  diff -u "$work/amd64.contents" "$work/$arch.contents" >&2 || fail "$deb holds other files than $amd64"
  dpkg-deb -x "$dist/$deb" "$work/$arch"
  check_archive "$dist/$deb" "$work/$arch"
  machine=$(readelf -h "$work/$arch/usr/bin/gongwise" | sed -n 's/^ *Machine: *//p')
  [ "$machine" = "$machine_expected" ] || fail "usr/bin/gongwise of $deb is for $machine"
  echo "Architecture $arch, the same files as $amd64, usr/bin/gongwise for $machine"
  qemu=""
  for name in $qemu_names; do
    qemu=$(command -v "$name") && break
  done
  [ -n "$qemu" ] || [ -z "$qemu_names" ] || fail "no $qemu_names"
  # shellcheck disable=SC2086 # no emulator or processor named is no argument
  scripts/run-on-examples --same-as "$ref/reference" "$work/$arch/$examples" "$work/$arch-run" \
    $qemu $cpu "$work/$arch/usr/bin/gongwise"
done

echo "check-dist arm: passed"
