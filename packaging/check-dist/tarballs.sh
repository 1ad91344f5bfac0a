#!/bin/sh
# The static programs for Linux (gongwise-VERSION-linux-ARCH.tar.gz), each
# installed as docs/install-linux.md says, into a /usr/local of its own:
# one top folder, its members, the files it puts there, /usr/local/bin's
# mode and group kept, its program the package's for that machine, its
# manual naming /usr/local, its changelog, its MANIFEST exactly its files,
# the program run on its examples (arm64 and armhf under qemu-user), and
# removed again from its MANIFEST as the document says, leaving nothing.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
for arch in x86_64 aarch64 armhf i686; do
  case $arch in
    x86_64) tarball=$linux_x86_64 machine_expected="Advanced Micro Devices X86-64" runner="" ;;
    i686) tarball=$linux_i686 machine_expected="Intel 80386" runner="" ;;
    aarch64) tarball=$linux_aarch64 machine_expected=AArch64 runner="qemu-aarch64-static" ;;
    armhf) tarball=$linux_armhf machine_expected=ARM runner="qemu-arm-static -cpu cortex-a7" ;;
  esac
  echo "== $tarball installed into a /usr/local of its own"
  top=gongwise-$version-linux-$arch
  mkdir -p "$work/$top-unpacked"
  tar -xzf "$dist/$tarball" -C "$work/$top-unpacked"
  check_archive "$dist/$tarball" "$work/$top-unpacked"
  tar -tzf "$dist/$tarball" | grep -v "^$top/" && fail "$tarball has members outside $top/"
  local=$work/$arch-usr-local
  # A /usr/local/bin that the group staff may write, as Debian makes it:
  # installing as the install document says keeps it so.
  mkdir -p "$local/bin"
  ! getent group staff >/dev/null || chgrp staff "$local/bin"
  chmod 2775 "$local/bin"
  kept=$(stat -c '%a %G' "$local/bin")
  tar -C "$local" --strip-components=1 --no-overwrite-dir -xzf "$dist/$tarball"
  [ "$(stat -c '%a %G' "$local/bin")" = "$kept" ] ||
    fail "installing $tarball made /usr/local/bin $(stat -c '%a %G' "$local/bin"), not $kept"
  for path in bin/gongwise share/man/man1/gongwise.1.gz share/doc/gongwise/README.md.gz \
    share/doc/gongwise/copyright share/doc/gongwise/examples/bell-on.dat; do
    [ -f "$local/$path" ] || fail "$tarball puts no $path under /usr/local"
  done
  [ ! -e "$local/share/lintian" ] || fail "$tarball holds Debian's lintian override"
  machine=$(readelf -h "$local/bin/gongwise" | sed -n 's/^ *Machine: *//p')
  [ "$machine" = "$machine_expected" ] || fail "bin/gongwise of $tarball is for $machine"
  case $arch in x86_64) deb_arch=amd64 ;; aarch64) deb_arch=arm64 ;; armhf) deb_arch=armhf ;; i686) deb_arch=i386 ;; esac
  dpkg-deb --fsys-tarfile "$dist/gongwise_${version}_$deb_arch.deb" | tar -xOf - ./usr/bin/gongwise |
    cmp -s - "$local/bin/gongwise" ||
    fail "bin/gongwise of $tarball is not the program of the $deb_arch package"
  [ "$(MANPATH="$local/share/man" man -w gongwise)" = "$local/share/man/man1/gongwise.1.gz" ] ||
    fail "man finds no gongwise.1.gz under $local/share/man"
  grep -q "^ExecStart=.*(/usr/local/bin/gongwise " "$local/lib/systemd/system/gongwise@.service" ||
    fail "the service of $tarball does not run /usr/local/bin/gongwise"
  echo "$tarball: one top folder $top/, bin/ and share/ for /usr/local, the $deb_arch package's program"
  check_installed_manual /usr/local "$local"
  zcat "$local/share/doc/gongwise/changelog.gz" | head -n 1 | grep -q "^gongwise ($version) " ||
    fail "the first line of $tarball's changelog.gz does not name $version"
  # Its list of files names exactly the files it holds, itself included.
  (cd "$local" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/tarball-files"
  cmp -s "$work/tarball-files" "$local/share/doc/gongwise/MANIFEST" ||
    { diff -u "$local/share/doc/gongwise/MANIFEST" "$work/tarball-files" >&2 || true; fail "$tarball: MANIFEST is not its list of files"; }
  # shellcheck disable=SC2086 # the runner and its processor, or nothing
  scripts/run-on-examples --same-as "$ref/reference" "$local/share/doc/gongwise/examples" \
    "$work/linux-$arch-run" $runner "$local/bin/gongwise"
  # Removed as the install document says, from its list alone: no file stays,
  # and /usr/local/bin is as it was.
  removal=$(sed -n 's/^      cd \/usr\/local && \(sudo xargs rm -f .*\)$/\1/p' "$local/share/doc/gongwise/docs/install-linux.md")
  [ -n "$removal" ] || fail "docs/install-linux.md says not how to remove the tarball from its MANIFEST"
  (cd "$local" && sh -c "$(echo "$removal" | sed 's/sudo //g')") || fail "removing $tarball: $removal"
  left=$(find "$local" -type f)
  [ -z "$left" ] || fail "removing $tarball as docs/install-linux.md says left $left"
  [ "$(stat -c '%a %G' "$local/bin")" = "$kept" ] || fail "removing $tarball changed /usr/local/bin"
  echo "$tarball: its manual names /usr/local, changelog.gz gives $version, MANIFEST lists its files and removes them all, /usr/local/bin kept $kept"
done
echo "check-dist tarballs: passed"
