# What the sections of the release check share; sourced first by each
# section, packaging/check-dist/NAME.sh, which is run as
#
#   sh packaging/check-dist/NAME.sh WORK_DIR [DIST_DIR]
#
# (scripts/check-dist --section NAME --work WORK_DIR [DIST_DIR] runs it so).
# It goes to the top of the tree, reads the release's version from the
# names in DIST_DIR/SHA256SUMS and its epoch from the source archive, names
# the release's files ($amd64, $win64, $dos, $source, ...), and gives the
# section a scratch directory of its own made afresh, $work
# (WORK_DIR/NAME), beside the unpack fixture's reference notices,
# $ref/reference. A section fails with fail MESSAGE ("check-dist: FAILED:
# MESSAGE") and ends as CTest's skip with skip_section REASON.
set -eu
section=$(basename "$0" .sh)
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

fail() {
  echo "check-dist: FAILED: $*" >&2
  exit 1
}

# Ends a section that the release has nothing for, as CTest's skip.
skip_section() {
  echo "skipped: $*"
  exit 77
}

[ $# -ge 1 ] || { echo "usage: $0 WORK_DIR [DIST_DIR]" >&2; exit 2; }
shared=$1
dist=${2:-dist}
case $dist in /*) ;; *) dist=$root/$dist ;; esac
# The release's version, as its source archive is named in SHA256SUMS: this
# tree's version or a snapshot of it (scripts/project-version).
base=$(scripts/project-version --base)
version=$(sed -n 's/^[0-9a-f]*  gongwise-\([^-]*\)\.tar\.gz$/\1/p' "$dist/SHA256SUMS" 2>/dev/null) || true
case $version in
  "$base" | "$base"+[1-9]*.git[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9].[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]) ;;
  *) echo "check-dist: $dist/SHA256SUMS names no source archive of version $base or a snapshot of it" >&2; exit 2 ;;
esac

amd64=gongwise_${version}_amd64.deb
arm64=gongwise_${version}_arm64.deb
armhf=gongwise_${version}_armhf.deb
i386=gongwise_${version}_i386.deb
freedos=GONGWISE.ZIP
win64=gongwise-$version-win64.zip
win32=gongwise-$version-win32.zip
dos=gongwise-$version-dos.zip
source=gongwise-$version.tar.gz
linux_x86_64=gongwise-$version-linux-x86_64.tar.gz
linux_aarch64=gongwise-$version-linux-aarch64.tar.gz
linux_armhf=gongwise-$version-linux-armhf.tar.gz
linux_i686=gongwise-$version-linux-i686.tar.gz
have_dos=no
[ ! -f cmake/toolchain-dos.cmake ] || have_dos=yes
examples=usr/share/doc/gongwise/examples

work=$shared/$section
ref=$shared/unpack
rm -rf "$work"
mkdir -p "$work"
trap 'exit 1' INT TERM

# The release's epoch, which every member of every archive carries: the
# source archive's SOURCE_DATE_EPOCH.
epoch=$(tar -xzOf "$dist/$source" "gongwise-$version/SOURCE_DATE_EPOCH") ||
  fail "$source has no gongwise-$version/SOURCE_DATE_EPOCH"
case $epoch in '' | *[!0-9]*) fail "$source: SOURCE_DATE_EPOCH is not a number of seconds: $epoch" ;; esac

# Lines of the text file FILE that do not end in CR LF, or none when FILE
# is all CR LF text and ends in a line end: FILE.
bare_line_ends() {
  awk '!/\r$/ { print FILENAME ": line " NR " does not end in CR LF"; exit }' "$1"
  [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || echo "$1 does not end in a line end"
}

# Fails unless the text file FILE is all CR LF text: FILE.
check_crlf() {
  problem=$(bare_line_ends "$1")
  [ -z "$problem" ] || fail "$problem"
}

# The members of the zip ZIP, one a line in byte order, against the list
# EXPECTED (blank-separated): ZIP EXPECTED.
check_members() {
  unzip -Z1 "$1" | LC_ALL=C sort >"$work/members"
  # shellcheck disable=SC2086 # one member a word
  printf '%s\n' $2 | LC_ALL=C sort >"$work/expected"
  diff -u "$work/expected" "$work/members" >&2 || fail "$(basename "$1") holds other members than expected"
  echo "$(basename "$1"): $(wc -l <"$work/members") members as expected"
}

# The relative links of the README README (Markdown "](target)"), each of
# which must name a file beside it in its archive; prints them: README NAME.
check_links() {
  dir=$(dirname "$1")
  links=$(grep -o '](\([^)]*\))' "$1" | sed 's/^](//; s/)$//; s/#.*//' |
    grep -vE '^($|[a-z]+:)' | LC_ALL=C sort -u)
  for link in $links; do
    [ -f "$dir/$link" ] || fail "$2: README.md links $link, which is not in it"
  done
  echo "$2: README.md's relative links all name its files: $(echo $links)"
}

# The manual MANUAL (text or a page) describes the program of HOST: it holds
# that host's section and none of another host's: MANUAL HOST.
check_manual() {
  case $2 in
    posix) own="How DOS names map to the host" others="How names are found|What it needs" ;;
    win32) own="How names are found" others="How DOS names map to the host|What it needs" ;;
    dos) own="What it needs" others="How DOS names map to the host|How names are found" ;;
  esac
  grep -q "$own" "$1" || fail "$(basename "$1") is not the manual for $2: no \"$own\""
  ! grep -qE "$others" "$1" || fail "$(basename "$1") holds another host's section: $(grep -oE "$others" "$1" | head -n 1)"
  echo "$(basename "$1"): the manual for $2 (\"$own\"), no other host's sections"
}

# The members of the archive ARCHIVE (a gzip tarball, a .deb's data or a
# zip) as fields, one member a line, tab-separated, in the archive's order:
# the mode as ls shows it, the owner (UID/GID in a tarball, the system the
# zip entry was made on, unx or fat, in a zip), the date in seconds since
# the epoch (a zip's, in the UTC that make-release zips in) and the whole
# name (a directory's ending in /). A name holding a tab, a line end or
# another control character fails: ARCHIVE.
archive_members() {
  case $1 in
    *.deb) dpkg-deb --fsys-tarfile "$1" ;;
    *) cat "$1" ;;
  esac | python3 -c '
import calendar, stat, sys, tarfile, zipfile

def fields(mode, owner, seconds, name):
    if any(ord(c) < 32 or ord(c) == 127 for c in name):
        sys.exit("a member name holds a control character: %r" % name)
    print("%s\t%s\t%d\t%s" % (mode, owner, seconds, name))

if sys.argv[1].lower().endswith(".zip"):
    with zipfile.ZipFile(sys.argv[1]) as archive:
        for entry in archive.infolist():
            system = {0: "fat", 3: "unx"}.get(entry.create_system, str(entry.create_system))
            mode = stat.filemode(entry.external_attr >> 16) if system == "unx" else "?"
            fields(mode, system, calendar.timegm(entry.date_time + (0, 0, 0)), entry.filename)
else:
    kinds = {tarfile.DIRTYPE: stat.S_IFDIR, tarfile.SYMTYPE: stat.S_IFLNK}
    with tarfile.open(fileobj=sys.stdin.buffer, mode="r|*") as archive:
        for entry in archive:
            mode = stat.filemode(entry.mode | kinds.get(entry.type, stat.S_IFREG))
            if entry.islnk():
                mode = "h" + mode[1:]
            name = entry.name + ("/" if entry.isdir() else "")
            fields(mode, "%d/%d" % (entry.uid, entry.gid), entry.mtime, name)
' "$1"
}

# The mode that the member MEMBER, unpacked in DIR, must have: directories
# and programs (a name ending in .exe, .COM or .sh, a file in a bin/
# directory, or a script, which begins with #!) 0755, the rest 0644: DIR
# MEMBER.
wanted_mode() {
  case $2 in
    */) echo drwxr-xr-x ;;
    *.exe | *.COM | *.sh | bin/* | */bin/*) echo -rwxr-xr-x ;;
    *) if [ "$(head -c 2 "$1/$2")" = '#!' ]; then echo -rwxr-xr-x; else echo -rw-r--r--; fi ;;
  esac
}

# The members of ARCHIVE (a tarball, a .deb or a zip), unpacked in DIR as
# its names say (a .deb by dpkg-deb -x): in byte order of their whole names
# (a directory as NAME/), with the modes of wanted_mode, owned by 0/0
# (tarballs and packages), each dated at the epoch (a zip's rounded up to
# its two seconds); the FreeDOS package with DOS attributes and a member
# for each directory: ARCHIVE DIR.
check_archive() {
  name=$(basename "$1")
  archive_members "$1" >"$work/listing" || fail "$name: no listing of its members"
  [ -s "$work/listing" ] || fail "$name: no members"
  cut -f 4- "$work/listing" >"$work/names"
  LC_ALL=C sort -c "$work/names" 2>&1 | sed "s|^|$name: not in byte order: |" >&2
  LC_ALL=C sort -c "$work/names" 2>/dev/null || fail "$name: its members are not in byte order"
  case $name in
    *.zip | *.ZIP) when=$(((epoch + 1) / 2 * 2)) ;;
    *) when=$epoch ;;
  esac
  while IFS="$(printf '\t')" read -r mode owner date member; do
    [ "$date" = "$when" ] ||
      fail "$name: $member is dated $(date -u -d "@$date" +%FT%TZ), not at the epoch $(date -u -d "@$when" +%FT%TZ)"
    case $name in
      "$freedos")
        [ "$owner" = fat ] || fail "$name: $member is not stored with DOS attributes (zip -k): $owner"
        case $member in */) continue ;; esac
        parent=${member%/*}
        [ "$parent" = "$member" ] || grep -qxF "$parent/" "$work/names" ||
          fail "$name: no member for the directory $parent/"
        continue
        ;;
      *.zip) [ "$owner" = unx ] || fail "$name: $member is stored without its Unix mode: $owner" ;;
      *) [ "$owner" = 0/0 ] || fail "$name: $member is owned by $owner, not 0/0" ;;
    esac
    [ -e "$2/$member" ] || fail "$name: $member is not where the archive was unpacked, $2"
    want=$(wanted_mode "$2" "$member")
    [ "$mode" = "$want" ] || fail "$name: $member has mode $mode, not $want"
  done <"$work/listing"
  case $name in
    "$freedos") kept="DOS attributes, a member for each directory" ;;
    *) kept="modes 0755 and 0644 as they should be" ;;
  esac
  echo "$name: $(wc -l <"$work/names") members in byte order, $kept, dated $(date -u -d "@$when" +%FT%TZ)"
}

# The manual page of an install under PREFIX, whose files are under ROOT
# (PREFIX itself unless given), names the program and the documents where
# that install put them, and each of those paths is there; the page as text
# is left in $work/installed.txt: PREFIX [ROOT].
check_installed_manual() {
  set -- "$1" "${2:-$1}"
  zcat "$2/share/man/man1/gongwise.1.gz" | mandoc -T ascii | sed 's/.\x08//g' >"$work/installed.txt"
  if [ "$1" != /usr ] && grep -q '/usr/share/doc/gongwise\|/usr/bin/gongwise' "$work/installed.txt"; then
    fail "the manual installed under $1 names /usr: $(grep -m 1 '/usr/share/doc/gongwise\|/usr/bin/gongwise' "$work/installed.txt")"
  fi
  named=$(grep -oF "$1/" "$work/installed.txt" | wc -l)
  [ "$named" -ge 6 ] || fail "the manual installed under $1 names $1/ $named times"
  for path in $(grep -o "$1/[^ ,:]*" "$work/installed.txt" | sed 's/[.:]$//' | LC_ALL=C sort -u); do
    [ -e "$2${path#"$1"}" ] || fail "the manual installed under $1 names $path, which is not there"
  done
  echo "the manual installed under $1 names its paths $named times, each there"
}

# The foot of the manual as text TEXT, its last line: the version, the
# release's day and the version again, apart, in at most 78 columns (a
# snapshot's version too long for them would push the rest off): TEXT.
check_foot() {
  foot=$(tr -d '\r' <"$1" | sed '/^$/d' | tail -n 1)
  foot_day=$(sed -n 's/^## [0-9][0-9.]* (\([0-9-]*\))$/\1/p' NEWS.md | head -n 1)
  foot_day=$(LC_ALL=C date -u -d "$foot_day" '+%B %-d, %Y')
  [ "$(echo "$foot" | sed 's/   */|/g')" = "$version|$foot_day|$version" ] && [ "${#foot}" -le 78 ] ||
    fail "$(basename "$1"): its foot is not \"$version  $foot_day  $version\" in 78 columns: $foot"
  echo "$(basename "$1"): its foot names $version beside $foot_day in ${#foot} columns"
}

# The lines of the literal examples in the manual as text TEXT (mandoc's
# output, where they are indented further than any paragraph) after the
# line that holds FROM and before the one that holds UNTIL: TEXT FROM UNTIL.
examples_block() {
  tr -d '\r' <"$1" | awk -v from="$2" -v until="$3" 'index($0, from) { on = 1; next }
    index($0, until) { on = 0 } on && /^          *[^ ]/ { sub(/^ */, ""); print }'
}

# The version resource of the program EXE, which Windows shows in a
# program's properties: ProductVersion and FileVersion are the release's in
# its strings (UTF-16), and its numbers (VS_FIXEDFILEINFO) are the base
# version's three and the snapshot's count of commits since the release
# (0 for the release itself), so that a later snapshot has greater ones;
# sets want to those numbers: EXE.
check_version_resource() {
  strings -el "$1" >"$work/exe-strings"
  for field in ProductVersion FileVersion; do
    grep -A 1 -x "$field" "$work/exe-strings" | tail -n 1 | grep -qxF "$version" ||
      fail "$1 has no version resource with $field $version"
  done
  numbers=$(python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    sys.exit("no VS_FIXEDFILEINFO")
fms, fls, pms, pls = struct.unpack_from("<4I", data, at + 8)
for ms, ls in ((fms, fls), (pms, pls)):
    print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
' "$1") || fail "$1: no numbers in its version resource"
  case $version in
    *+*) count=${version#*+} want=$base.${count%%.*} ;;
    *) want=$base.0 ;;
  esac
  [ "$(echo $numbers)" = "$want $want" ] ||
    fail "$1: its version resource's file and product numbers are $(echo $numbers), not $want"
}

# Runs DOSBox without a display or sound, HOME being HOME, for at most
# SECONDS, on the commands COMMAND... (each given to it with -c), its
# output in LOG; returns DOSBox's status (124 when it did not end): HOME
# LOG SECONDS COMMAND...
run_dosbox() {
  dosbox_home=$1 dosbox_log=$2 dosbox_seconds=$3
  shift 3
  count=$#
  while [ "$count" -gt 0 ]; do
    set -- "$@" -c "$1"
    shift
    count=$((count - 1))
  done
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$dosbox_home" timeout "$dosbox_seconds" dosbox "$@" \
    >"$dosbox_log" 2>&1
}

# Runs DOSBox as run_dosbox does for at most 120 seconds, where the
# commands ran the program on the examples in TOP/ON (the bell on) and
# TOP/OFF (off), each with its report sent to REPORT.TXT there: DOSBox
# must end, each program report nothing, and its notices be the reference's:
# TOP HOME LOG COMMAND...
check_dos_runs() {
  top=$1 home=$2 log=$3
  shift 3
  status=0
  run_dosbox "$home" "$log" 120 "$@" || status=$?
  [ "$status" -eq 0 ] || { tail -n 20 "$log"; fail "DOSBox did not end (exit code $status)"; }
  for bell in on off; do
    case $bell in on) run=$top/ON ;; off) run=$top/OFF ;; esac
    [ -f "$run/REPORT.TXT" ] || { tail -n 20 "$log"; fail "DOSBox ran no program in $run"; }
    [ ! -s "$run/REPORT.TXT" ] || fail "bell $bell reported: $(tr -d '\r' <"$run/REPORT.TXT")"
    scripts/check-notices "$bell" "$run" "$ref/reference/$bell"
  done
}
