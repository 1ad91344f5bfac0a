#!/bin/sh
# The version rule of the releases (scripts/project-version) on a repository
# of its own: the commit that adds a release to NEWS.md has that version, a
# later one a snapshot of it, N.gitDAY.HASH with N its commits on the
# first-parent line since the release and DAY the commit's day in UTC. Along
# that line, through several commits in one second, in one day, across days,
# a commit dated before its parent and a merge, each version sorts after the
# one before under dpkg's rules and before the next release. An unpacked
# source archive has the version in its file VERSION; a shallow clone that
# does not reach the release commit is numbered by what it holds, with a
# warning; a NEWS.md or a VERSION that does not fit the project's version is
# refused.
#
#   sh project_version_test.sh PROJECT_VERSION_SCRIPT
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "project_version_test: FAILED: $*" >&2
  exit 1
}
command -v dpkg >/dev/null || fail "no dpkg, whose rules the versions must sort by"
repo=$work/repo
mkdir -p "$repo/scripts"
cp "$1" "$repo/scripts/project-version"
cd "$repo"
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
# A zone 14 hours east of UTC, whatever the caller's, so that a commit's
# day where it was made, or here, is not UTC's: a snapshot's day must be UTC's.
export TZ=XXX-14
git init -q -b main
# Commits at the given time: WHEN MESSAGE.
commit_at() {
  echo "$2" >"$2.txt"
  git add -A
  GIT_AUTHOR_DATE=$1 GIT_COMMITTER_DATE=$1 git -c user.name=t -c user.email=t@example.invalid \
    commit -q -m "$2"
}
# The version of the commit COMMIT, as a release made there would have it: COMMIT.
version_of() {
  git -c advice.detachedHead=false checkout -q "$1"
  scripts/project-version
}
printf 'project(gongwise VERSION 3.1.4 LANGUAGES C)\n' >CMakeLists.txt
printf '# News\n\n## 3.1.3 (2026-01-01)\n\n- Old.\n' >NEWS.md
commit_at 2026-01-01T10:00:00Z old
if scripts/project-version >/dev/null 2>&1; then fail "a NEWS.md whose newest release is not 3.1.4 passed"; fi

printf '# News\n\n## 3.1.4 (2026-02-02)\n\n- New.\n\n## 3.1.3 (2026-01-01)\n\n- Old.\n' >NEWS.md
commit_at 2026-02-02T12:00:00Z release
released=$(git rev-parse HEAD)
[ "$(scripts/project-version)" = 3.1.4 ] || fail "the release commit: $(scripts/project-version)"

# The first-parent line after the release: three commits in the release's
# second, more that day, half past midnight in UTC+1 (still the 2nd in
# UTC), the next day, a commit whose clock was a day behind its parent's,
# a month later; then a branch from the third commit merged.
for message in same-second-1 same-second-2 same-second-3; do
  commit_at 2026-02-02T12:00:00Z "$message"
done
branch_point=$(git rev-parse HEAD)
commit_at 2026-02-02T12:00:01Z next-second
commit_at 2026-02-02T18:30:00Z evening
commit_at 2026-02-03T00:30:00+01:00 after-midnight-in-utc-plus-1
commit_at 2026-02-03T09:00:00Z next-day
commit_at 2026-02-02T20:00:00Z clock-behind
commit_at 2026-03-15T09:00:00Z next-month
git checkout -q -b side "$branch_point"
commit_at 2026-02-02T13:00:00Z side-1
commit_at 2026-02-02T14:00:00Z side-2
git checkout -q main
GIT_AUTHOR_DATE=2026-03-15T09:00:00Z GIT_COMMITTER_DATE=2026-03-15T09:00:00Z \
  git -c user.name=t -c user.email=t@example.invalid merge -q --no-ff -m merge side
line=$(git rev-list --first-parent --reverse "$released..main")

hash=$(git rev-parse main~9 | cut -c 1-7)
[ "$(version_of main~9)" = "3.1.4+1.git20260202.$hash" ] || fail "the first snapshot: $(version_of main~9)"
hash=$(git rev-parse main~4 | cut -c 1-7)
[ "$(version_of main~4)" = "3.1.4+6.git20260202.$hash" ] ||
  fail "a commit of the 2nd in UTC, of the 3rd in its own zone: $(version_of main~4)"
hash=$(git rev-parse main | cut -c 1-7)
[ "$(version_of main)" = "3.1.4+10.git20260315.$hash" ] ||
  fail "the merge, the tenth commit of the first-parent line: $(version_of main)"
git checkout -q main
[ "$(scripts/project-version --base)" = 3.1.4 ] || fail "--base: $(scripts/project-version --base)"
[ "$(scripts/project-version --released)" = "$released" ] || fail "--released: $(scripts/project-version --released)"

previous=$(version_of "$released")
count=0
for commit in $line; do
  current=$(version_of "$commit")
  dpkg --compare-versions "$previous" lt "$current" ||
    fail "$(git log -1 --format=%s "$commit"): $current sorts before or with $previous"
  dpkg --compare-versions "$current" lt 3.1.5~rc1 || fail "$current does not sort before the next release"
  previous=$current
  count=$((count + 1))
done
[ "$count" -eq 10 ] || fail "the first-parent line has $count commits after the release, not 10"
git checkout -q main

# A shallow clone cannot tell the release commit from its oldest one, nor
# count the commits since: it is a snapshot numbered by the commits it
# holds, and says so and how to go on.
git clone -q --depth 1 "file://$repo" "$work/shallow"
shallow_version=$(cd "$work/shallow" && scripts/project-version 2>"$work/shallow.err") ||
  fail "a shallow clone gave no version: $(cat "$work/shallow.err")"
case $shallow_version in 3.1.4+1.git*) ;; *) fail "a shallow clone: $shallow_version" ;; esac
grep -q "git fetch --unshallow" "$work/shallow.err" || fail "a shallow clone said: $(cat "$work/shallow.err")"
if (cd "$work/shallow" && scripts/project-version --released >/dev/null 2>&1); then
  fail "a shallow clone named a release commit"
fi
git clone -q --depth 1 --no-single-branch "file://$repo" "$work/deep"
(cd "$work/deep" && git fetch -q --unshallow && [ "$(scripts/project-version)" = "$(version_of main)" ]) ||
  fail "the clone, unshallowed: $(cd "$work/deep" && scripts/project-version 2>&1)"

archive=$work/archive
mkdir "$archive"
git archive "$released" | tar -xf - -C "$archive"
(cd "$archive" && [ "$(scripts/project-version)" = 3.1.4 ]) || fail "an archive without VERSION"
snapshot=$(version_of main)
git checkout -q main
echo "$snapshot" >"$archive/VERSION"
[ "$(cd "$archive" && scripts/project-version)" = "$snapshot" ] || fail "an archive's VERSION"
for wrong in 3.1.5 3.1.4+gitjunk "3.1.4+1.gitjunk.$hash" "3.1.4+1.git20260202.junk" \
  "3.1.4+git20260202.$hash" "3.1.4+0.git20260202.$hash" "3.1.4+1.git20260202.$hash+junk"; do
  echo "$wrong" >"$archive/VERSION"
  if (cd "$archive" && scripts/project-version >/dev/null 2>&1); then fail "an archive's VERSION $wrong passed"; fi
done
echo "project_version_test: passed ($count snapshots in order, the last $snapshot)"
