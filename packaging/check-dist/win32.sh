#!/bin/sh
# The 32-bit Windows archive (XP SP3 and later): the files of the 64-bit
# one but for its program, whose version resource names the release and
# whose imports are all in Windows XP SP3 (scripts/check-imports), run
# under 32-bit wine in a pure 32-bit prefix on its examples.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
. scripts/wine-prefix.sh
trap stop_wine EXIT
echo "== $win32 under 32-bit wine"
top=gongwise-$version-win64
top32=gongwise-$version-win32
unzip -Z1 "$dist/$win64" | sed "s|^$top/|$top32/|" >"$work/win32.expected"
check_members "$dist/$win32" "$(cat "$work/win32.expected")"
unzip -q "$dist/$win64" -d "$work/win64"
unzip -q "$dist/$win32" -d "$work/win32"
check_archive "$dist/$win32" "$work/win32"
diff -r -x gongwise.exe "$work/win64/$top" "$work/win32/$top32" >&2 ||
  fail "$win32 holds other files than $win64 beside its program"
echo "$win32: the files of $win64 but for gongwise.exe"
check_version_resource "$work/win32/$top32/gongwise.exe"
scripts/check-imports "$work/win32/$top32/gongwise.exe" packaging/xp-sp3-imports.txt ||
  fail "the program of $win32 imports what Windows XP SP3 lacks"
# The 32-bit prefix: the 32-bit Windows build's, made by check-win32, else
# one of the work directory's own.
prefix=$root/build-win32/wineprefix
[ -d "$prefix" ] || prefix=$shared/wineprefix32
start_wine "$prefix" "$work/wineboot32.log" win32
scripts/run-on-examples --same-as "$ref/reference" "$work/win32/$top32/examples" "$work/win32-run" \
  "$wine" "$work/win32/$top32/gongwise.exe"
stop_wine

echo "check-dist win32: passed"
