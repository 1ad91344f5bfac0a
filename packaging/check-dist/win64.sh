#!/bin/sh
# The 64-bit Windows archive: its members, its texts as CR LF text, its
# licence and the toolchain's, its README's links, its manual (the
# Windows one, its foot), its program's version resource, the program run
# under wine on its examples, and the manual's examples as they stand in
# the layout they name (the archive as C:\GONGWISE, pagebell.bat in
# C:\BBS, node 2 on a drive D:), then pagebell.bat without its program,
# whose complaint must reach the log.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
. scripts/wine-prefix.sh
wine_layout=""
cleanup() {
  # shellcheck disable=SC2086 # one path a word
  [ -z "$wine_layout" ] || rm -rf $wine_layout
  stop_wine
}
trap cleanup EXIT
# The prefix that the fixture wine-prefix booted.
prefix=$root/build-win64/wineprefix
[ -d "$prefix" ] || prefix=$shared/wineprefix
echo "== $win64 under wine"
top=gongwise-$version-win64
check_members "$dist/$win64" "$top/gongwise.exe $top/README.md $top/LICENSE.txt $top/NEWS.md
  $top/gongwise.txt $top/docs/call-sites.md $top/docs/install-windows.md $top/docs/notice-on.png
  $top/docs/notice-off.png $top/docs/licences/gcc.txt $top/docs/licences/mingw-w64.txt
  $top/examples/bell-on.dat $top/examples/bell-off.dat
  $top/examples/make-status-records.sh $top/examples/pagebell.bat"
unzip -q "$dist/$win64" -d "$work/win64"
check_archive "$dist/$win64" "$work/win64"
for text in README.md LICENSE.txt NEWS.md gongwise.txt docs/call-sites.md docs/install-windows.md \
  docs/licences/gcc.txt docs/licences/mingw-w64.txt examples/pagebell.bat; do
  check_crlf "$work/win64/$top/$text"
done
tr -d '\r' <"$work/win64/$top/LICENSE.txt" | cmp -s - LICENSE || fail "LICENSE.txt is not LICENSE"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$work/win64/$top/docs/licences/gcc.txt" ||
  fail "docs/licences/gcc.txt has not the licence of libstdc++ and libgcc"
grep -q "winpthreads" "$work/win64/$top/docs/licences/mingw-w64.txt" ||
  fail "docs/licences/mingw-w64.txt has not the licence of winpthreads"
echo "README.md, LICENSE.txt (the licence), NEWS.md, gongwise.txt, docs/, docs/licences/ (GCC's and mingw-w64's), examples/pagebell.bat: CR LF text"
check_links "$work/win64/$top/README.md" "$win64"
check_manual "$work/win64/$top/gongwise.txt" win32
check_version_resource "$work/win64/$top/gongwise.exe"
check_foot "$work/win64/$top/gongwise.txt"
echo "gongwise.exe: a version resource, ProductVersion and FileVersion $version, numbers $want; gongwise.txt names it too"
start_wine "$prefix" "$work/wineboot.log"
scripts/run-on-examples --same-as "$ref/reference" "$work/win64/$top/examples" "$work/win64-run" \
  "$wine" "$work/win64/$top/gongwise.exe"
# The manual's examples as they stand, in the layout they name: the
# archive's folder as C:\GONGWISE, its examples\pagebell.bat (the first
# example, line for line) in C:\BBS, and the node 2 lines on a drive D: of
# their own; then pagebell.bat without the program, whose complaint must
# reach the log.
manual=$work/win64/$top/gongwise.txt
tr -d '\r' <"$work/win64/$top/examples/pagebell.bat" | grep -v '^REM' >"$work/pagebell.lines"
examples_block "$manual" "An event of the BBS host" "The same for node 2" | cmp -s - "$work/pagebell.lines" ||
  fail "the manual's first example is not examples\\pagebell.bat"
drive_c=$WINEPREFIX/drive_c
drive_d=$work/win64-d
for path in "$drive_c/GONGWISE" "$drive_c/BBS" "$WINEPREFIX/dosdevices/d:"; do
  if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is there already"; fi
done
wine_layout="$drive_c/GONGWISE $drive_c/BBS $WINEPREFIX/dosdevices/d:"
cp -r "$work/win64/$top" "$drive_c/GONGWISE"
mkdir -p "$drive_c/BBS/TEXT" "$drive_d/BBS/NODE2/TEXT"
cp "$work/win64/$top/examples/bell-on.dat" "$drive_c/BBS/STATUS.DAT"
cp "$work/win64/$top/examples/bell-off.dat" "$drive_d/BBS/NODE2/STATUS.DAT"
cp "$work/win64/$top/examples/pagebell.bat" "$drive_c/BBS/pagebell.bat"
ln -s "$drive_d" "$WINEPREFIX/dosdevices/d:"
examples_block "$manual" "The same for node 2" "From the Task Scheduler" | sed 's/$/\r/' >"$drive_d/NODE2.BAT"
[ -s "$drive_d/NODE2.BAT" ] || fail "no node 2 example in gongwise.txt"
"$wine" cmd /c 'C:\BBS\pagebell.bat' </dev/null >"$work/wine-examples.log" 2>&1 ||
  { cat "$work/wine-examples.log"; fail "wine cmd /c C:\\BBS\\pagebell.bat"; }
"$wine" cmd /c 'D:\NODE2.BAT' </dev/null >>"$work/wine-examples.log" 2>&1 ||
  { cat "$work/wine-examples.log"; fail "wine cmd /c D:\\NODE2.BAT"; }
for log in "$drive_c/BBS/GONGWISE.LOG" "$drive_d/BBS/NODE2/GONGWISE.LOG"; do
  [ -f "$log" ] || fail "the example wrote no $log"
  [ ! -s "$log" ] || fail "the example logged: $(tr -d '\r' <"$log")"
done
echo "the manual's examples under wine: pagebell.bat in C:\\BBS and node 2 on D:, both logs empty"
scripts/check-notices on "$drive_c/BBS/TEXT" "$ref/reference/on"
scripts/check-notices off "$drive_d/BBS/NODE2/TEXT" "$ref/reference/off"
mv "$drive_c/GONGWISE/gongwise.exe" "$drive_c/GONGWISE/moved.exe"
"$wine" cmd /c 'C:\BBS\pagebell.bat' </dev/null >>"$work/wine-examples.log" 2>&1 || true
[ -s "$drive_c/BBS/GONGWISE.LOG" ] || fail "pagebell.bat without its program logged nothing"
echo "pagebell.bat without its program logged: $(tr -d '\r' <"$drive_c/BBS/GONGWISE.LOG" | head -n 1)"
# shellcheck disable=SC2086 # one path a word
rm -rf $wine_layout
wine_layout=""
stop_wine

echo "check-dist win64: passed"
