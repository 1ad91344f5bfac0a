#!/bin/sh
# Writes the example status records: 118 bytes each, the page-bell flag at
# byte positions 115 and 116 (00 01 when the bell is on).
set -eu
cd "$(dirname "$0")"

# 114 bytes that the program does not interpret: a node name, padded.
head_bytes() {
  printf 'NODE 1 - Quillfen BBS'
  i=21
  while [ "$i" -lt 114 ]; do printf '\000'; i=$((i + 1)); done
}

{ head_bytes; printf '\000\001\000\000'; } > bell-on.dat
{ head_bytes; printf '\000\000\000\000'; } > bell-off.dat
