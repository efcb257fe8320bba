#!/usr/bin/env bash
# scripts/apt-backports.sh on apt folders of its own: the backports source is added from the
# mirror the machine uses for bookworm, in either way of writing sources, and only when missing.
set -u
script=$(cd "$(dirname "$0")/../../../scripts" && pwd)/apt-backports.sh
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nn-apt.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
added() { sed -n 's/^URIs: //p' "$1/sources.list.d/bookworm-backports.sources" 2>/dev/null; }

# case: folder, then the files it holds ("name|content")
make_case() {
  local dir=$tmp/$1
  shift
  mkdir -p "$dir/sources.list.d"
  for file in "$@"; do printf '%b' "${file#*|}" >"$dir/${file%%|*}"; done
  echo "$dir"
}

dir=$(make_case deb822 "sources.list.d/debian.sources|Types: deb\nURIs: http://mirror.one/debian\nSuites: bookworm bookworm-updates\nComponents: main\n\nTypes: deb\nURIs: http://mirror.one/debian-security\nSuites: bookworm-security\nComponents: main\n")
bash "$script" "$dir" 2>/dev/null || fail "deb822: exit $?"
[ "$(added "$dir")" = http://mirror.one/debian ] || fail "deb822: added '$(added "$dir")'"
grep -qx 'Suites: bookworm-backports' "$dir/sources.list.d/bookworm-backports.sources" || fail "deb822: no backports suite"
# Once there, a second run changes nothing.
before=$(cat "$dir/sources.list.d/bookworm-backports.sources")
bash "$script" "$dir" 2>/dev/null || fail "deb822 again: exit $?"
[ "$(cat "$dir/sources.list.d/bookworm-backports.sources")" = "$before" ] || fail "deb822 again: the source changed"

# One-line entries with options; a deb-src line of another host comes first and is not taken.
dir=$(make_case oneline "sources.list|# a comment bookworm\ndeb-src http://sources.two/debian bookworm main\ndeb [arch=amd64 signed-by=/k.gpg] http://mirror.two/debian bookworm main contrib\n")
bash "$script" "$dir" 2>/dev/null || fail "one-line: exit $?"
[ "$(added "$dir")" = http://mirror.two/debian ] || fail "one-line: added '$(added "$dir")'"

# Backports already named (in a .list file): nothing is written.
dir=$(make_case present "sources.list|deb http://mirror.three/debian bookworm main\n" \
  "sources.list.d/extra.list|deb http://mirror.three/debian bookworm-backports main\n")
bash "$script" "$dir" 2>/dev/null || fail "present: exit $?"
[ ! -e "$dir/sources.list.d/bookworm-backports.sources" ] || fail "present: a second backports source was written"

# No bookworm source at all: a clear failure, nothing written.
dir=$(make_case none "sources.list|deb http://mirror.four/debian trixie main\n")
if bash "$script" "$dir" 2>"$tmp/err"; then fail "none: succeeded"; fi
grep -q "no source for bookworm" "$tmp/err" || fail "none: message '$(cat "$tmp/err")'"
[ ! -e "$dir/sources.list.d/bookworm-backports.sources" ] || fail "none: a source was written"

[ $failures = 0 ] && echo "apt-backports: deb822, one-line, present and missing sources"
exit $((failures > 0))
