#!/bin/sh
# The source archive: its members, LICENSE and CMakeLists.txt in it, its
# README's links, unpacked, built and unit-tested in a directory of its
# own as the version its VERSION names, its program run on its examples;
# then cmake --install under a prefix of its own: no lintian override, a
# manual naming that prefix, and the manual's crontab line run as cron
# runs it (PATH=/usr/bin:/bin, no terminal), with and without a status
# record.
# shellcheck source=packaging/check-dist/lib.sh
. "$(dirname "$0")/lib.sh"
echo "== $source unpacked, built and unit-tested"
mkdir "$work/source"
tar -xzf "$dist/$source" -C "$work/source"
check_archive "$dist/$source" "$work/source"
tree=$work/source/gongwise-$version
for file in LICENSE CMakeLists.txt; do
  [ -f "$tree/$file" ] || fail "$source has no gongwise-$version/$file"
done
echo "$source: $(tar -tzf "$dist/$source" | wc -l) entries under gongwise-$version/, LICENSE among them"
check_links "$tree/README.md" "$source"
if ! { cmake -S "$tree" -B "$work/source/build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$work/source/build" -j "$jobs"; } >"$work/source.log" 2>&1; then
  tail -n 40 "$work/source.log"
  fail "building $source"
fi
echo "built in $work/source/build"
"$work/source/build/tests/unit_tests" --gtest_brief=1 || fail "the unit tests of $source"
scripts/run-on-examples --same-as "$ref/reference" "$tree/examples" "$work/source-run" \
  "$work/source/build/gongwise"
[ "$(cat "$tree/VERSION")" = "$version" ] || fail "$source: VERSION is not $version"
[ "$(cat "$work/source/build/gongwise-version.txt")" = "$version" ] ||
  fail "$source built as version $(cat "$work/source/build/gongwise-version.txt"), not $version"
echo "$source: VERSION $version, and built from it as that version"
# cmake --install under a prefix of its own: its manual names the program
# and the documents there, it brings no lintian override, and the manual's
# crontab line, as it stands, runs under cron's path, /usr/bin:/bin.
prefix=$work/source-prefix
cmake --install "$work/source/build" --prefix "$prefix" >"$work/source-install.log" 2>&1 ||
  { cat "$work/source-install.log"; fail "cmake --install --prefix $prefix"; }
[ ! -e "$prefix/share/lintian" ] || fail "cmake --install --prefix $prefix installs the lintian override"
check_installed_manual "$prefix"
cron_line=$(examples_block "$work/installed.txt" "the program in full" "Looking at the notices" |
  sed 's/^[^ ]* [^ ]* [^ ]* [^ ]* [^ ]* //')
case $cron_line in *"$prefix/bin/gongwise "*) ;; *) fail "the crontab line does not name $prefix/bin/gongwise: $cron_line" ;; esac
bbs=$work/cron-bbs
mkdir -p "$bbs/data" "$bbs/text"
cp "$tree/examples/bell-on.dat" "$bbs/data/status.dat"
out=$(env -i PATH=/usr/bin:/bin HOME="$bbs" SHELL=/bin/sh sh -c "$(echo "$cron_line" | sed "s|/srv/bbs|$bbs|g")" </dev/null 2>&1) ||
  fail "the manual's crontab line under cron's path: $out"
[ -z "$out" ] || fail "the manual's crontab line under cron's path printed: $out"
scripts/check-notices on "$bbs/text" "$ref/reference/on" >/dev/null
rm "$bbs/data/status.dat"
out=$(env -i PATH=/usr/bin:/bin HOME="$bbs" SHELL=/bin/sh timeout 10 setsid -w sh -c "$(echo "$cron_line" | sed "s|/srv/bbs|$bbs|g")" </dev/null 2>&1) ||
  fail "the manual's crontab line without a status record, under cron's path and without a terminal: $out"
case $out in *"File not found in module GONGWISE at address 0020:0010"*) ;; *) fail "the crontab line without a status record printed: $out" ;; esac
echo "the manual's crontab line under PATH=/usr/bin:/bin (cmake --install --prefix): notices written, nothing printed; without a status record its report for cron's mail, and no wait"
echo "check-dist source: passed"
