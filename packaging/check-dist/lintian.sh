#!/bin/sh
# lintian on the four Debian packages: no error and no warning, and the
# one override (the static program's) in use.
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
done
echo "check-dist lintian: passed"
