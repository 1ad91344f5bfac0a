#!/bin/sh
# The fixture unpack: the reference notices, which every other program's
# must equal, from the amd64 package's program on its examples.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
echo "== the reference notices: $amd64 unpacked, its program on its examples"
dpkg-deb -x "$dist/$amd64" "$work/amd64"
scripts/run-on-examples "$work/amd64/$examples" "$work/reference" "$work/amd64/usr/bin/gongwise" \
  >"$work/reference.log" || { cat "$work/reference.log"; fail "the amd64 program's notices"; }
cat "$work/reference.log"
echo "check-dist unpack: passed"
