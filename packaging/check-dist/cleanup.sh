#!/bin/sh
# After every section: the work directory removed.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
rm -rf "$shared"
echo "check-dist cleanup: passed"
