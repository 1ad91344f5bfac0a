#!/bin/sh
# The amd64 package as a sysop meets it: installed, run on its examples,
# its manual page found and removed again (scripts/check-package); its
# members (check_archive), its README's links, its manual (the Linux one,
# its foot, its examples at a terminal of their own, its BBS event's log
# with util-linux's tools and with busybox's, the paths it names); its
# systemd template units checked by systemd-analyze verify and security
# and their command run; and make-status-records.sh run where it may not
# write.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"

# The systemd template units in DIR (lib/systemd/system) as an instance,
# node1, runs them: the service rated "SAFE" or better by systemd-analyze
# security (0.4 or below), started by the path unit when its watch starts,
# and its ExecStart= naming the program at INSTALLED, its command run (with
# systemd's quoting undone and PROGRAM in place of INSTALLED) in a node's
# directory laid out as the units expect: a good run ends 0 and prints
# nothing, a report is printed without its CR and empty lines and ends 1, a
# missing program ends non-zero; EXAMPLES holds bell-on.dat: DIR INSTALLED
# PROGRAM EXAMPLES.
check_units() {
  instance=$work/node1-units
  mkdir -p "$instance"
  sed 's/%i/node1/g' "$1/gongwise@.service" >"$instance/gongwise@node1.service"
  sed 's/%i/node1/g' "$1/gongwise@.path" >"$instance/gongwise@node1.path"
  set -- "$instance" "$2" "$3" "$4"
  security=$(systemd-analyze security --offline=yes "$1/gongwise@node1.service" 2>&1) ||
    { echo "$security"; fail "systemd-analyze security --offline=yes gongwise@node1.service"; }
  exposure=$(echo "$security" | sed -n 's/^.*Overall exposure level for gongwise@node1.service: \([0-9.]*\) .*/\1/p')
  [ -n "$exposure" ] || { echo "$security"; fail "systemd-analyze security gave no exposure level"; }
  awk -v e="$exposure" 'BEGIN { exit !(e <= 0.4) }' ||
    { echo "$security" | grep '✗'; fail "gongwise@node1.service is exposed $exposure, over 0.4"; }
  for setting in PrivateNetwork=yes RestrictAddressFamilies=none IPAddressDeny=any; do
    grep -qx "$setting" "$1/gongwise@node1.service" || fail "gongwise@.service has a network: no $setting"
  done
  grep -qx "ReadWritePaths=/srv/bbs/node1/text" "$1/gongwise@node1.service" ||
    fail "gongwise@.service may write elsewhere than the notices' directory"
  grep -qx "ProtectSystem=strict" "$1/gongwise@node1.service" ||
    fail "gongwise@.service does not make the rest of the system read-only"
  echo "gongwise@node1.service: exposure $exposure (systemd-analyze security --offline=yes), writes only in /srv/bbs/node1/text"
  # PathChanged= fires only at a change: the watch starts the service once
  # itself, so that the notices are written from the start.
  grep -qx "Wants=gongwise@node1.service" "$1/gongwise@node1.path" ||
    fail "gongwise@.path does not run its node's service when the watch starts"
  echo "gongwise@node1.path: runs gongwise@node1.service when the watch starts (Wants=)"
  command=$(sed -n "s/^ExecStart=\/bin\/sh -c '\(.*\)'\$/\1/p" "$1/gongwise@node1.service")
  case $command in *"$2 "*) ;; *) fail "gongwise@.service does not run $2: $command" ;; esac
  command=$(printf '%s\n' "$command" | sed 's/\$\$/$/g; s/%%/%/g; s/\\\\/\\/g' | sed "s|$2 |$3 |")
  bbs=$work/units
  mkdir -p "$bbs/data" "$bbs/text"
  cp "$4/bell-on.dat" "$bbs/data/status.dat"
  out=$(cd "$bbs" && sh -c "$command" 2>&1) || fail "the service's command failed on a good run: $out"
  [ -z "$out" ] || fail "the service's command printed on a good run: $out"
  scripts/check-notices on "$bbs/text" "$ref/reference/on" >/dev/null
  rm "$bbs/data/status.dat"
  status=0
  out=$(cd "$bbs" && sh -c "$command" 2>&1) || status=$?
  [ "$status" -eq 1 ] || fail "the service's command ended $status after a report, not 1"
  [ "$out" = "File not found in module GONGWISE at address 0020:0010" ] ||
    fail "the service's command logged: $out"
  status=0
  missing=$(printf '%s\n' "$command" | sed "s|$3 |$bbs/no-such-program |")
  (cd "$bbs" && sh -c "$missing") >/dev/null 2>&1 || status=$?
  [ "$status" -ne 0 ] || fail "the service's command ended 0 without its program"
  echo "gongwise@.service's command: a good run silent and 0, a report logged and 1, no program $status"
  rm -rf "$bbs" "$instance"
}

# The release's epoch, which every member of every archive carries: the
# source archive's SOURCE_DATE_EPOCH.
epoch=$(tar -xzOf "$dist/$source" "gongwise-$version/SOURCE_DATE_EPOCH") ||
  fail "$source has no gongwise-$version/SOURCE_DATE_EPOCH"
case $epoch in '' | *[!0-9]*) fail "$source: SOURCE_DATE_EPOCH is not a number of seconds: $epoch" ;; esac

# Runs the shell command COMMAND in DIR at a terminal of its own
# (script(1)) whose keyboard is never pressed and never ends: the command
# must end by itself within 10 seconds, as an unattended event must. Its
# output is left in $work/terminal.log: DIR COMMAND.
ends_unattended() {
  rm -f "$work/keys"
  mkfifo "$work/keys"
  exec 3<>"$work/keys"
  status=0
  (cd "$1" && timeout -k 2 10 script -qefc "$2" /dev/null <"$work/keys") >"$work/terminal.log" 2>&1 || status=$?
  exec 3>&-
  [ "$status" -ne 124 ] && [ "$status" -ne 137 ] ||
    { cat "$work/terminal.log"; fail "waits for a key at a terminal: $2"; }
}

# The manual's examples for Linux (the manual page MANUAL as text) that a
# sysop or a BBS host runs at a terminal, as they stand, each in the BBS
# directory DIR (for /srv/bbs) without a status record, so that each makes
# a report, with PROGRAM first on the path: none may wait for a key (the
# crontab line, which cron runs without a terminal, is run as cron runs it
# in source.sh): MANUAL DIR PROGRAM.
check_linux_examples() {
  mkdir -p "$2/data" "$2/text"
  examples_block "$1" "A BBS event" "The same for node 2" | sed "s|/srv/bbs|$2|g" >"$2/event.sh"
  grep -q gongwise "$2/event.sh" || fail "no BBS event in the manual"
  examples_block "$1" "The same for node 2" "every five minutes" >"$work/linux-examples"
  examples_block "$1" "Looking at the notices" "So that the notices" | sed -n 's/^\$ //p' >>"$work/linux-examples"
  [ "$(grep -c gongwise "$work/linux-examples")" -eq 2 ] ||
    { cat "$work/linux-examples"; fail "not the node 2 and the notices examples in the manual"; }
  echo "sh event.sh" >>"$work/linux-examples"
  count=0
  while IFS= read -r example; do
    command=$(printf '%s\n' "$example" | sed "s|/srv/bbs|$2|g")
    ends_unattended "$2" "PATH=$(dirname "$3"):\$PATH; $command"
    case $example in
      "sh event.sh" | *"text/PAGE."* | *iconv*) ;;
      *) grep -q " in module GONGWISE at address " "$work/terminal.log" ||
        { cat "$work/terminal.log"; fail "no report from the manual's example: $example"; } ;;
    esac
    count=$((count + 1))
  done <"$work/linux-examples"
  echo "the manual's $count Linux examples with no status record: each ended at a terminal with no key pressed"
}

# Runs the event script EVENT (which logs with logger) in a mount namespace of
# its own whose /dev/log is a socket of this check, the tools on the path
# from the directory TOOLS first: the messages it logged, one a line, in
# OUT: EVENT TOOLS OUT.
logged_by_event() {
  dev=$work/dev-for-log
  rm -rf "$dev"
  mkdir -p "$dev"
  touch "$dev/null"
  python3 -c '
import re, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
open(sys.argv[1] + ".ready", "w").close()
s.settimeout(1)
with open(sys.argv[2], "w") as out:
    try:
        while True:
            m = re.search(rb"gongwise(\[[0-9]+\])?: (.*)", s.recv(65536).rstrip(b"\0\n"), re.S)
            out.write((m.group(2).decode() if m else "?") + "\n")
    except socket.timeout:
        pass
' "$dev/log" "$3" &
  listener=$!
  while [ ! -e "$dev/log.ready" ]; do sleep 0.1; done
  unshare --mount sh -c 'mount --bind /dev/null "$1/null" && mount --rbind "$1" /dev && PATH=$2:$PATH sh "$3"' \
    sh "$dev" "$2" "$1" || { kill "$listener"; fail "the event script under $2"; }
  wait "$listener"
}

# The manual's BBS event, as check_linux_examples left it in the BBS
# directory DIR without a status record, logs its report as one message,
# with util-linux's tools and with busybox's (its shell, tr, sed and
# logger, as on Alpine), PROGRAM being the gongwise it runs: DIR PROGRAM.
check_event_log() {
  for tools in util-linux busybox; do
    mkdir -p "$work/$tools"
    ln -sf "$2" "$work/$tools/gongwise"
    if [ "$tools" = busybox ]; then
      busybox=$(command -v busybox) || fail "no busybox"
      for tool in sh tr sed logger; do ln -sf "$busybox" "$work/$tools/$tool"; done
    fi
    logged_by_event "$1/event.sh" "$work/$tools" "$work/$tools.log"
    [ "$(cat "$work/$tools.log")" = "File not found in module GONGWISE at address 0020:0010" ] ||
      fail "the manual's BBS event with $tools's tools logged: $(cat "$work/$tools.log")"
  done
  echo "the manual's BBS event without a status record: its report logged as one message, by util-linux's logger and by busybox's"
}

echo "== $amd64 installed (scripts/check-package)"
scripts/check-package "$dist/$amd64"
dpkg-deb -x "$dist/$amd64" "$work/amd64"
check_archive "$dist/$amd64" "$work/amd64"
zcat "$work/amd64/usr/share/doc/gongwise/README.md.gz" >"$work/amd64/usr/share/doc/gongwise/README.md"
check_links "$work/amd64/usr/share/doc/gongwise/README.md" "$amd64"
rm "$work/amd64/usr/share/doc/gongwise/README.md"
zcat "$work/amd64/usr/share/man/man1/gongwise.1.gz" >"$work/gongwise.1"
check_manual "$work/gongwise.1" posix
mandoc -T ascii "$work/gongwise.1" | sed 's/.\x08//g' >"$work/gongwise.txt"
check_foot "$work/gongwise.txt"
MANWIDTH=80 man -l "$work/gongwise.1" 2>/dev/null | sed 's/.\x08//g' >"$work/gongwise-man.txt"
check_foot "$work/gongwise-man.txt"
check_linux_examples "$work/gongwise.txt" "$work/manual-bbs" "$work/amd64/usr/bin/gongwise"
check_event_log "$work/manual-bbs" "$work/amd64/usr/bin/gongwise"
check_installed_manual /usr "$work/amd64/usr"
# The template units as systemd reads them: no error and no warning.
units=$work/amd64/usr/lib/systemd/system
# (--man=no: the package's manual page is not installed here; check-package
# finds it.)
verify=$(systemd-analyze verify --man=no "$units/gongwise@.path" "$units/gongwise@.service" 2>&1) ||
  { echo "$verify"; fail "systemd-analyze verify"; }
[ -z "$verify" ] || { echo "$verify"; fail "systemd-analyze verify warns"; }
echo "systemd-analyze verify gongwise@.path gongwise@.service: no error, no warning"
check_units "$units" /usr/bin/gongwise "$work/amd64/usr/bin/gongwise" "$work/amd64/$examples"
# make-status-records.sh writes where it is run, not beside itself.
mkdir "$work/records"
chmod a-w "$work/amd64/$examples"
(cd "$work/records" && "$work/amd64/$examples/make-status-records.sh") ||
  fail "make-status-records.sh in a directory of its own"
chmod u+w "$work/amd64/$examples"
for record in bell-on.dat bell-off.dat; do
  cmp -s "$work/records/$record" "$work/amd64/$examples/$record" || fail "make-status-records.sh wrote another $record"
done
echo "make-status-records.sh: the package's bell-on.dat and bell-off.dat, written in the current directory"

echo "check-dist package: passed"
