#!/bin/sh
# The fixture wine-prefix: the wine prefix booted once, for the Windows
# sections: the Windows build's (made by check-win64), else one of the
# work directory's own.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
. scripts/wine-prefix.sh
trap stop_wine EXIT
prefix=$root/build-win64/wineprefix
[ -d "$prefix" ] || prefix=$shared/wineprefix
echo "== the wine prefix $prefix"
start_wine "$prefix" "$work/wineboot.log"
stop_wine
echo "check-dist wine-prefix: passed"
