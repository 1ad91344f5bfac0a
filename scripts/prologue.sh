# The start that the release and check scripts share; sourced right after
# their `set -eu`:
#
#   . "$(dirname "$0")/prologue.sh"
#
# It goes to the top of the tree and sets root to it, jobs to the build's
# parallelism (JOBS, else the processor count), and defines fail MESSAGE,
# which prints "SCRIPT: FAILED: MESSAGE" on standard error and ends the
# script with status 1.
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
script_name=$(basename "$0")

fail() {
  echo "$script_name: FAILED: $*" >&2
  exit 1
}
