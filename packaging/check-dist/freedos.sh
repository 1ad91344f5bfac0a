#!/bin/sh
# The FreeDOS package: its layout (APPINFO, BIN, DOC, SOURCE, a member for
# each directory, DOS attributes), 8 + 3 names in capitals, the DOS
# archive's files, its description APPINFO/GONGWISE.LSM as FreeDOS reads
# it, SOURCES.ZIP the source archive's files, and BIN\GONGWISE.COM run
# under DOSBox from the unpacked package on its examples.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
[ "$have_dos" = yes ] || skip_section "no DOS build in this tree (no cmake/toolchain-dos.cmake)"
echo "== $freedos (FreeDOS package) under DOSBox"
# The DOS archive, whose files the package must hold.
c=$work/dos/c
mkdir -p "$c"
unzip -q "$dist/$dos" -d "$c"
check_members "$dist/$freedos" "APPINFO/ APPINFO/GONGWISE.LSM BIN/ BIN/GONGWISE.COM DOC/ DOC/GONGWISE/
  DOC/GONGWISE/GONGWISE.TXT DOC/GONGWISE/INSTALL.TXT DOC/GONGWISE/LICENSE.TXT DOC/GONGWISE/PAGEBELL.BAT
  DOC/GONGWISE/BELL-ON.DAT DOC/GONGWISE/BELL-OFF.DAT SOURCE/ SOURCE/GONGWISE/ SOURCE/GONGWISE/SOURCES.ZIP"
# Every part of every name: 8 + 3 capitals, digits and - _.
unzip -Z1 "$dist/$freedos" | tr '/' '\n' | grep -v '^$' |
  LC_ALL=C grep -vxE '[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?' &&
  fail "$freedos has a name that is not 8 + 3 in capitals"
f=$work/freedos/c
mkdir -p "$f"
unzip -q "$dist/$freedos" -d "$f"
check_archive "$dist/$freedos" "$f"
for text in APPINFO/GONGWISE.LSM DOC/GONGWISE/GONGWISE.TXT DOC/GONGWISE/LICENSE.TXT \
  DOC/GONGWISE/INSTALL.TXT DOC/GONGWISE/PAGEBELL.BAT; do
  check_crlf "$f/$text"
done
for text in GONGWISE.COM:BIN/GONGWISE.COM GONGWISE.TXT:DOC/GONGWISE/GONGWISE.TXT \
  LICENSE.TXT:DOC/GONGWISE/LICENSE.TXT PAGEBELL.BAT:DOC/GONGWISE/PAGEBELL.BAT \
  INSTALL.TXT:DOC/GONGWISE/INSTALL.TXT \
  BELL-ON.DAT:DOC/GONGWISE/BELL-ON.DAT BELL-OFF.DAT:DOC/GONGWISE/BELL-OFF.DAT; do
  cmp -s "$c/${text%%:*}" "$f/${text#*:}" || fail "${text#*:} is not the DOS archive's ${text%%:*}"
done
echo "$freedos: 8 + 3 names in capitals; the DOS archive's program, manual, licence, batch file and examples"
# The description: Begin3, each field once and not empty, End.
tr -d '\r' <"$f/APPINFO/GONGWISE.LSM" >"$work/lsm"
[ "$(head -n 1 "$work/lsm")" = Begin3 ] || fail "GONGWISE.LSM does not begin with Begin3"
[ "$(tail -n 1 "$work/lsm")" = End ] || fail "GONGWISE.LSM does not end with End"
for field in Title Version Entered-date Description Summary Keywords Author Maintained-by \
  Primary-site Platforms Copying-policy; do
  [ "$(grep -c "^$field:" "$work/lsm")" -eq 1 ] || fail "GONGWISE.LSM has no single $field line"
  grep -qE "^$field: *[^ ]" "$work/lsm" || fail "GONGWISE.LSM: $field is empty"
done
awk 'length > 79 { print "GONGWISE.LSM line " NR " is wider than 79 columns"; bad = 1 } END { exit bad }' \
  "$work/lsm" || fail "GONGWISE.LSM has a line wider than 79 columns"
# Description: is one line; only Summary: goes on, on lines indented
# under its text.
awk '/^[A-Za-z-]+:/ { field = $1 } /^ / && field != "Summary:" { print "GONGWISE.LSM: " field " goes on over line " NR; bad = 1 }
  END { exit bad }' "$work/lsm" || fail "GONGWISE.LSM: a field other than Summary: runs over more lines"
[ "$(sed -n 's/^Version: *//p' "$work/lsm")" = "$version" ] || fail "GONGWISE.LSM: not version $version"
sed -n 's/^Entered-date: *//p' "$work/lsm" | grep -qxE '[0-9]{4}-[0-9]{2}-[0-9]{2}' ||
  fail "GONGWISE.LSM: Entered-date is not YYYY-MM-DD"
grep -qx 'Platforms: *DOS' "$work/lsm" || fail "GONGWISE.LSM: Platforms is not DOS"
echo "APPINFO/GONGWISE.LSM: Begin3 ... End, every field, version $version, $(grep '^Entered-date:' "$work/lsm"), a one-line Description:, at most 79 columns"
# The source as a zip: the source archive's files, the same bytes.
unzip -q "$f/SOURCE/GONGWISE/SOURCES.ZIP" -d "$work/freedos/source"
mkdir -p "$work/freedos/tar"
tar -xzf "$dist/$source" -C "$work/freedos/tar"
diff -r "$work/freedos/tar" "$work/freedos/source" >&2 || fail "SOURCES.ZIP is not the source archive"
echo "SOURCE/GONGWISE/SOURCES.ZIP: the files of $source"
# Installed as the package manager does it, under C:\ of its own: the
# program run from C:\BIN on the examples of C:\DOC\GONGWISE.
mkdir "$f/ON" "$f/OFF" "$work/freedos/home"
check_dos_runs "$f" "$work/freedos/home" "$work/freedos/dosbox.log" "mount c $f" "c:" "PATH C:\\BIN" \
  "cd \\ON" "GONGWISE C:\\DOC\\GONGWISE\\BELL-ON.DAT PAGE > REPORT.TXT" \
  "cd \\OFF" "C:\\BIN\\GONGWISE.COM ..\\DOC\\GONGWISE\\BELL-OFF.DAT PAGE > REPORT.TXT" exit
echo "check-dist freedos: passed"
