#!/bin/sh
# The fixture dosbox: DOSBox starts without a display and ends by itself.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
[ "$have_dos" = yes ] || skip_section "no DOS build in this tree (no cmake/toolchain-dos.cmake)"
echo "== DOSBox, headless"
status=0
run_dosbox "$work" "$work/dosbox.log" 60 exit || status=$?
[ "$status" -eq 0 ] || { tail -n 20 "$work/dosbox.log"; fail "DOSBox does not start and end here (exit code $status)"; }
echo "check-dist dosbox: passed"
