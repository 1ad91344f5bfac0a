# Wine for the scripts that run Windows programs (scripts/check-windows,
# scripts/check-dist); sourced, with the caller's `set -eu`.
#
#   . scripts/wine-prefix.sh
#   start_wine PREFIX LOG [win64|win32]
#                            makes or updates the prefix, starts its server;
#                            win32 (else win64) makes a pure 32-bit prefix,
#                            run by 32-bit wine (wine32)
#   stop_wine                stops that server (safe to call twice)
#
# start_wine sets $wine to the program that runs a Windows program. One
# persistent server is started before any Windows program and serves the
# prefix for the whole run, so the background programs that the boot
# starts (services, devices) are its own: started by a short-lived server,
# or by the first Windows program instead, they would keep that program's
# output pipes open and whoever reads them would wait until they end.
#
# A boot that fails is shown (the end of its log, the room left on its
# disk) and tried again on a new prefix, at most three times in all.

find_wine_tool() {
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
    if [ -x "/usr/lib/wine/$candidate" ]; then
      echo "/usr/lib/wine/$candidate"
      return 0
    fi
  done
  echo "wine-prefix: none of $* is installed" >&2
  exit 2
}

# boot_wine_prefix PREFIX: every step says how it failed, as the caller
# runs it where `set -e` does not stop at a failing step.
boot_wine_prefix() {
  mkdir -p "$1" || return 1
  "$wineserver" -p || {
    echo "wine-prefix: wineserver -p exited with $?"
    return 1
  }
  # The boot's own errors go to its log, should it fail.
  WINEDEBUG=-all,err+all "$wine" wineboot -i || {
    echo "wine-prefix: wineboot -i exited with $?"
    return 1
  }
}

# stop_wine_server: the prefix's server, if any, stopped and waited for.
stop_wine_server() {
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1 || true
}

start_wine() {
  if [ "${3:-win64}" = win32 ]; then
    # wine32's own loader: the command wine falls back to wine64 without it.
    wine=$(find_wine_tool /usr/lib/wine/wine wine)
    export WINEARCH=win32
  else
    wine=$(find_wine_tool wine64 wine)
  fi
  wineserver=$(find_wine_tool wineserver64 wineserver)
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  # No installer of wine's .NET or HTML engines is asked for.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  # A server left serving this prefix by an earlier run is stopped first.
  stop_wine_server
  mkdir -p "$(dirname "$2")"
  attempt=1
  until boot_wine_prefix "$1" >"$2" 2>&1 </dev/null; do
    echo "wine-prefix: booting $1 failed (attempt $attempt of 3); the end of $2:" >&2
    tail -n 60 "$2" | sed 's/^/  /' >&2
    df -h "$(dirname "$1")" >&2 || true
    stop_wine_server
    if [ "$attempt" -ge 3 ]; then
      return 1
    fi
    rm -rf "$1"
    attempt=$((attempt + 1))
  done
}

stop_wine() {
  if [ -n "${wineserver:-}" ]; then "$wineserver" -k 2>/dev/null || true; fi
}
