#!/bin/sh
# Writes the example status records bell-on.dat and bell-off.dat in the
# directory DIR, the current directory when none is given (never next to
# the script, which may lie in a read-only place such as /usr/share/doc):
# 118 bytes each, the page-bell flag at byte positions 115 and 116 (00 01
# when the bell is on).
#
#   make-status-records.sh [DIR]
set -eu
cd "${1:-.}"

# 114 bytes that the program does not interpret: a node name, padded.
head_bytes() {
  printf 'NODE 1 - Quillfen BBS'
  i=21
  while [ "$i" -lt 114 ]; do printf '\000'; i=$((i + 1)); done
}

{ head_bytes; printf '\000\001\000\000'; } > bell-on.dat
{ head_bytes; printf '\000\000\000\000'; } > bell-off.dat
