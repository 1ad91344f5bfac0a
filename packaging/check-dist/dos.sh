#!/bin/sh
# The DOS archive: its members, each an 8 + 3 name that INSTALL.TXT names
# among the files to carry; its texts as DOS text (code page 437, CR LF,
# at most 79 columns); its manual (the DOS one, its foot); and under
# DOSBox its program on the examples, with one name (the usage
# complaint), its event batch file on a BBS laid out as it expects and the
# manual's node 2 example as it stands, then both again without status
# records, which must log their reports and wait for no key.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
[ "$have_dos" = yes ] || skip_section "no DOS build in this tree (no cmake/toolchain-dos.cmake)"
echo "== $dos under DOSBox"
check_members "$dist/$dos" "GONGWISE.COM GONGWISE.TXT INSTALL.TXT PAGEBELL.BAT LICENSE.TXT BELL-ON.DAT
  BELL-OFF.DAT"
c=$work/dos/c
mkdir -p "$c"
unzip -q "$dist/$dos" -d "$c"
check_archive "$dist/$dos" "$c"
for text in GONGWISE.TXT INSTALL.TXT PAGEBELL.BAT LICENSE.TXT; do
  check_crlf "$c/$text"
  # Printable ASCII is code page 437's lower half and shows the same on
  # any DOS screen.
  ! LC_ALL=C grep -q "[^ -~$(printf '\r')]" "$c/$text" || fail "$text holds a byte that is not printable text"
  awk 'length > 80 { exit 1 }' "$c/$text" || fail "$text has a line wider than 79 columns"
done
echo "GONGWISE.TXT, INSTALL.TXT, PAGEBELL.BAT, LICENSE.TXT: code page 437 text, CR LF, at most 79 columns"
check_manual "$c/GONGWISE.TXT" dos
# Carried to DOS as INSTALL.TXT says, member by member: each an 8 + 3
# name in capitals, and each named there.
unzip -Z1 "$dist/$dos" >"$work/carried"
while IFS= read -r member; do
  echo "$member" | LC_ALL=C grep -qxE '[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?' ||
    fail "$dos holds $member, which DOS cannot store"
  grep -qw "$member" "$c/INSTALL.TXT" || fail "INSTALL.TXT does not name $member among the files to carry"
done <"$work/carried"
echo "$dos: every member an 8 + 3 name, each named in INSTALL.TXT"
# C: is the unpacked archive. The program runs on the examples in \ON and
# \OFF and with one name in \, and the event batch file on a BBS laid out
# as it expects: C:\BBS\STATUS.DAT (the bell on) and C:\BBS\TEXT.
# Then the manual's node 2 example as it stands, its status record on a
# drive D: of its own.
mkdir "$c/ON" "$c/OFF" "$c/BBS" "$c/BBS/TEXT" "$c/BBS/TEXT/NODE2" "$work/dos/home"
cp "$c/GONGWISE.COM" "$c/BBS/GONGWISE.COM"
cp "$c/BELL-ON.DAT" "$c/BBS/STATUS.DAT"
mkdir -p "$work/dos/d/NODE2"
cp "$c/BELL-OFF.DAT" "$work/dos/d/NODE2/STATUS.DAT"
examples_block "$c/GONGWISE.TXT" "The same for node 2" "DIAGNOSTICS" | sed 's/$/\r/' >"$c/NODE2.BAT"
grep -q GONGWISE "$c/NODE2.BAT" || fail "no node 2 example in GONGWISE.TXT"
# DOSBox 0.74-3 runs at most eleven -c commands (a twelfth is never run),
# so the two batch files are called from one.
printf 'CALL C:\\PAGEBELL.BAT\r\nCALL C:\\NODE2.BAT\r\n' >"$c/EXAMPLES.BAT"
check_dos_runs "$c" "$work/dos/home" "$work/dosbox.log" "mount c $c" "mount d $work/dos/d" "c:" \
  "cd \\ON" "C:\\GONGWISE.COM C:\\BELL-ON.DAT PAGE > REPORT.TXT" \
  "cd \\OFF" "C:\\GONGWISE.COM C:\\BELL-OFF.DAT PAGE > REPORT.TXT" \
  "cd \\" "GONGWISE.COM ONLYONE > COMPLAIN.TXT" "CALL C:\\EXAMPLES.BAT" exit
complaint=$(tr -d '\r' <"$c/COMPLAIN.TXT")
[ "$complaint" = "Must specify both files for processing, separated by a single space!" ] ||
  fail "usage complaint: $complaint"
echo "usage complaint: $complaint"
[ -f "$c/BBS/GONGWISE.LOG" ] || fail "PAGEBELL.BAT wrote no C:\\BBS\\GONGWISE.LOG"
[ ! -s "$c/BBS/GONGWISE.LOG" ] || fail "PAGEBELL.BAT logged: $(tr -d '\r' <"$c/BBS/GONGWISE.LOG")"
echo "PAGEBELL.BAT: C:\\BBS\\GONGWISE.LOG empty, and in C:\\BBS\\TEXT:"
scripts/check-notices on "$c/BBS/TEXT" "$ref/reference/on"
echo "the manual's node 2 example, in C:\\BBS\\TEXT\\NODE2:"
scripts/check-notices off "$c/BBS/TEXT/NODE2" "$ref/reference/off"
# The same examples with no status records: each report goes to the log,
# and nothing waits for a key (DOSBox would stay at the pause prompt).
rm "$c/BBS/STATUS.DAT" "$work/dos/d/NODE2/STATUS.DAT" "$c/BBS/GONGWISE.LOG"
status=0
run_dosbox "$work/dos/home" "$work/dosbox.log" 60 "mount c $c" "mount d $work/dos/d" "c:" \
  "CALL C:\\EXAMPLES.BAT" exit || status=$?
[ "$status" -eq 0 ] ||
  { tail -n 20 "$work/dosbox.log"; fail "the manual's DOS examples without status records did not end (status $status): one waits for a key"; }
reports=$(tr -d '\r' <"$c/BBS/GONGWISE.LOG" | grep -c "^File not found in module GONGWISE at address 0020:0010$") || true
[ "$reports" -eq 2 ] || fail "PAGEBELL.BAT and node 2 without status records logged: $(tr -d '\r' <"$c/BBS/GONGWISE.LOG")"
echo "PAGEBELL.BAT and the node 2 example without status records: ended by themselves, both reports in C:\\BBS\\GONGWISE.LOG"
check_foot "$c/GONGWISE.TXT"

echo "check-dist dos: passed"
