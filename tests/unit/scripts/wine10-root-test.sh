#!/usr/bin/env bash
# scripts/wine10.sh --root over a stand-in for mmdebstrap: the root is made once, checked at every
# start, made again when a part of it is missing or it was made from another package list, and a
# making that fails leaves nothing marked ready. No package is fetched.
# usage: wine10-root-test.sh
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nn-wine10-root.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-in lays out what the script checks in the target it is given (the argument after the
# suite) and counts its calls; FAKE_FAIL=1 makes it fail half-way.
mkdir -p "$tmp/bin"
cat >"$tmp/bin/mmdebstrap" <<'STANDIN'
#!/usr/bin/env bash
echo "$*" >>"$NN_TEST_DIR/calls"
target=
while [ $# -gt 0 ]; do
  [ "$1" = trixie ] && { target=$2; break; }
  shift
done
[ -n "$target" ] || exit 2
mkdir -p "$target/usr/lib/wine" "$target/usr/share/wine/fonts" "$target/usr/bin" "$target/run" "$target/dev" \
  "$target/proc" "$target/sys" "$target/tmp"
touch "$target/usr/lib/wine/wine64"
[ -n "${FAKE_FAIL:-}" ] && { echo "stand-in mmdebstrap: cannot fetch wine64" >&2; exit 1; }
touch "$target/usr/lib/wine/wineserver" "$target/usr/share/wine/fonts/tahoma.ttf" "$target/usr/bin/chattr"
STANDIN
chmod +x "$tmp/bin/mmdebstrap"
export PATH=$tmp/bin:$PATH NN_TEST_DIR=$tmp NN_WINE10_CACHE=$tmp/cache
root=$tmp/cache/wine10-root
calls() { cat "$tmp/calls" 2>/dev/null | wc -l; }
wine10() { "$top/scripts/wine10.sh" --root 2>"$tmp/err"; }

# Made once: the path is printed, the runtime folder is there and the marker names the packages.
out=$(wine10) || fail "first start: exit $? ($(cat "$tmp/err"))"
[ "$out" = "$root" ] || fail "first start: printed '$out', not $root"
[ "$(calls)" -eq 1 ] || fail "first start: mmdebstrap ran $(calls) times"
[ -d "$root/run/user/0" ] || fail "first start: no /run/user/0 in the root"
grep -q 'fonts-wine' "$root/.nn-ready" 2>/dev/null || fail "first start: the marker names no package list"
grep -q -- '--include=[^ ]*fonts-wine' "$tmp/calls" || fail "first start: Wine's fonts were not asked for"
[ -e "$root.new" ] && fail "first start: the new root was left beside the root"

# A whole root is taken as it is.
wine10 >/dev/null || fail "second start: exit $?"
[ "$(calls)" -eq 1 ] || fail "second start: the whole root was made again"

# A root with a part missing, or made from another package list, is made again.
for damage in "rm -f $root/usr/lib/wine/wineserver" "rm -rf $root/run/user" "echo trixie minbase wine >$root/.nn-ready" \
  "rm -f $root/.nn-ready"; do
  before=$(calls)
  eval "$damage"
  wine10 >/dev/null || fail "after '$damage': exit $? ($(cat "$tmp/err"))"
  [ "$(calls)" -eq $((before + 1)) ] || fail "after '$damage': the root was not made again"
  [ -e "$root/usr/lib/wine/wineserver" ] && [ -d "$root/run/user/0" ] || fail "after '$damage': the root is not whole"
done

# A making that fails says why, leaves no root marked ready and nothing half made; the next start
# makes it.
rm -rf "$root"
FAKE_FAIL=1 wine10 >/dev/null && fail "mmdebstrap failing: the call succeeded"
grep -q 'cannot fetch wine64' "$tmp/err" || fail "mmdebstrap failing: its words are not shown ($(cat "$tmp/err"))"
[ -e "$root/.nn-ready" ] && fail "mmdebstrap failing: a root was marked ready"
[ -e "$root.new" ] && fail "mmdebstrap failing: the half-made root was left"
wine10 >/dev/null || fail "mmdebstrap failing, then working: exit $?"
[ -e "$root/.nn-ready" ] || fail "mmdebstrap failing, then working: no root"

[ $failures -eq 0 ] && echo "wine10.sh --root: as expected"
[ $failures -eq 0 ]
