#!/bin/sh
# SHA256SUMS: every release file is there, sha256sum -c passes, the sums
# cover exactly the files of the release, and a sysop who downloads one
# file checks it as the install documents say (--ignore-missing).
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
echo "== sha256sum -c SHA256SUMS in $dist"
expected="$amd64 $arm64 $armhf $i386 $win64 $win32 $source $linux_x86_64 $linux_aarch64 $linux_armhf
  $linux_i686"
[ "$have_dos" = no ] || expected="$expected $dos $freedos"
for file in $expected; do
  [ -f "$dist/$file" ] || fail "$dist/$file is missing"
done
(cd "$dist" && sha256sum -c SHA256SUMS) || fail "sha256sum -c"
(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort) >"$work/files"
awk '{ print $2 }' "$dist/SHA256SUMS" | LC_ALL=C sort >"$work/summed"
cmp -s "$work/files" "$work/summed" || fail "SHA256SUMS does not cover exactly the files of $dist"
mkdir "$work/one-download"
cp "$dist/SHA256SUMS" "$dist/$linux_x86_64" "$work/one-download/"
(cd "$work/one-download" && sha256sum -c --ignore-missing SHA256SUMS) ||
  fail "sha256sum -c --ignore-missing SHA256SUMS with $linux_x86_64 alone"
echo "check-dist sums: passed"
