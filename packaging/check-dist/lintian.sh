#!/bin/sh
# lintian on the four Debian packages: no error and no warning, the one
# override (the static program's) in use, and each package's Built-Using:
# naming the source packages of the libraries built into its static
# program, each at its version.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
echo "== lintian --fail-on error,warning"
for deb in $amd64 $arm64 $armhf $i386; do
  echo "lintian --fail-on error,warning --display-info $deb"
  lintian --fail-on error,warning --display-info "$dist/$deb" || fail "lintian $deb"
  # Shown again with the overrides, which --fail-on would count as failures.
  lintian --fail-on none --show-overrides "$dist/$deb" >"$work/lintian" 2>&1
  grep -q '^O: gongwise: statically-linked-binary \[usr/bin/gongwise\]' "$work/lintian" ||
    { cat "$work/lintian"; fail "lintian $deb: the override of statically-linked-binary is not in use"; }
  grep '^[NO]:' "$work/lintian"
  echo "lintian $deb: no errors, no warnings; statically-linked-binary overridden with its reason"
  # The C library and GCC's: at least two source packages, each "NAME (= VERSION)".
  built_using=$(dpkg-deb -f "$dist/$deb" Built-Using)
  [ -n "$built_using" ] || fail "$deb has no Built-Using: for the libraries in its static program"
  echo "$built_using" | tr ',' '\n' | sed 's/^ *//' >"$work/built-using"
  ! grep -vxE '[a-z0-9][a-z0-9.+-]+ \(= [0-9A-Za-z.+~:-]+\)' "$work/built-using" ||
    fail "$deb: Built-Using: names a source package without its version: $built_using"
  [ "$(wc -l <"$work/built-using")" -ge 2 ] || fail "$deb: Built-Using: names one source package only: $built_using"
  echo "$deb: Built-Using: $built_using"
done
echo "check-dist lintian: passed"
