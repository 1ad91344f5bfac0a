# Wine for the scripts that run Windows programs (scripts/check-win64,
# scripts/check-dist); sourced, with the caller's `set -eu`.
#
#   . scripts/wine-prefix.sh
#   start_wine PREFIX LOG    makes or updates the prefix, starts its server
#   stop_wine                stops that server (safe to call twice)
#
# start_wine sets $wine to the program that runs a Windows program. The
# prefix is booted and then served by one persistent server for the whole
# run, whose background programs (services, devices) start here: started
# by the first Windows program instead, they would keep that program's
# output pipes open and whoever reads them would wait until they end.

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

start_wine() {
  wine=$(find_wine_tool wine64 wine)
  wineserver=$(find_wine_tool wineserver64 wineserver)
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  # No installer of wine's .NET or HTML engines is asked for.
  export WINEDLLOVERRIDES="mscoree=;mshtml="
  {
    "$wine" wineboot -i
    "$wineserver" -w
    "$wineserver" -p
    "$wine" wineboot
  } >"$2" 2>&1 </dev/null
}

stop_wine() {
  if [ -n "${wineserver:-}" ]; then "$wineserver" -k 2>/dev/null || true; fi
}
