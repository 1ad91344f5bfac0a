#!/bin/sh
# The version rule of the releases (scripts/project-version) on a repository
# of its own: the commit that adds a release to NEWS.md has that version, a
# later one a snapshot of it named by its day in UTC and its hash, an
# unpacked source archive the version in its file VERSION, a shallow clone a
# snapshot even at the release commit; a NEWS.md or a
# VERSION that does not fit the project's version is refused.
#
#   sh project_version_test.sh PROJECT_VERSION_SCRIPT
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "project_version_test: FAILED: $*" >&2
  exit 1
}
repo=$work/repo
mkdir -p "$repo/scripts"
cp "$1" "$repo/scripts/project-version"
cd "$repo"
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
git init -q
# Commits at the given time: WHEN MESSAGE.
commit_at() {
  git add -A
  GIT_AUTHOR_DATE=$1 GIT_COMMITTER_DATE=$1 git -c user.name=t -c user.email=t@example.invalid \
    commit -q -m "$2"
}
printf 'project(gongwise VERSION 3.1.4 LANGUAGES C)\n' >CMakeLists.txt
printf '# News\n\n## 3.1.3 (2026-01-01)\n\n- Old.\n' >NEWS.md
commit_at 2026-01-01T10:00:00Z old
if scripts/project-version >/dev/null 2>&1; then fail "a NEWS.md whose newest release is not 3.1.4 passed"; fi

printf '# News\n\n## 3.1.4 (2026-02-02)\n\n- New.\n\n## 3.1.3 (2026-01-01)\n\n- Old.\n' >NEWS.md
commit_at 2026-02-02T12:00:00Z release
released=$(git rev-parse HEAD)
[ "$(scripts/project-version)" = 3.1.4 ] || fail "the release commit: $(scripts/project-version)"

# Half past midnight in UTC+1 is still the 2nd in UTC.
echo later >file
commit_at 2026-02-03T00:30:00+01:00 later
hash=$(git rev-parse HEAD | cut -c 1-7)
[ "$(scripts/project-version)" = "3.1.4+git20260202.$hash" ] || fail "a later commit: $(scripts/project-version)"
[ "$(scripts/project-version --base)" = 3.1.4 ] || fail "--base: $(scripts/project-version --base)"
[ "$(scripts/project-version --released)" = "$released" ] || fail "--released: $(scripts/project-version --released)"

# Another commit the same day is another version.
echo again >file
commit_at 2026-02-02T23:59:00Z again
[ "$(scripts/project-version)" != "3.1.4+git20260202.$hash" ] || fail "two commits share a version"

# A shallow clone cannot tell the release commit from its oldest one:
# every commit is a snapshot there, the release commit too.
git clone -q --depth 1 "file://$repo" "$work/shallow"
[ "$(cd "$work/shallow" && scripts/project-version 2>/dev/null)" = "3.1.4+git20260202.$(git rev-parse HEAD | cut -c 1-7)" ] ||
  fail "a shallow clone: $(cd "$work/shallow" && scripts/project-version 2>&1)"
git tag release "$released"
git -c advice.detachedHead=false clone -q --depth 1 --branch release "file://$repo" "$work/shallow-release"
[ "$(cd "$work/shallow-release" && scripts/project-version 2>/dev/null)" = "3.1.4+git20260202.$(echo "$released" | cut -c 1-7)" ] ||
  fail "a shallow clone of the release commit: $(cd "$work/shallow-release" && scripts/project-version 2>&1)"

archive=$work/archive
mkdir "$archive"
git archive HEAD | tar -xf - -C "$archive"
(cd "$archive" && [ "$(scripts/project-version)" = 3.1.4 ]) || fail "an archive without VERSION"
echo "3.1.4+git20260202.$hash" >"$archive/VERSION"
[ "$(cd "$archive" && scripts/project-version)" = "3.1.4+git20260202.$hash" ] || fail "an archive's VERSION"
echo 3.1.5 >"$archive/VERSION"
if (cd "$archive" && scripts/project-version >/dev/null 2>&1); then fail "an archive's VERSION 3.1.5 passed"; fi
echo "project_version_test: passed"
