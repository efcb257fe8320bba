#!/usr/bin/env bash
# scripts/wine-prefix.sh over stand-ins for Wine's server and loader, which can fail on request:
# a real Wine does not fail at will.
# usage: wine-prefix-test.sh
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nn-wine-prefix.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The server stand-in keeps its state in DIR.running; the loader stand-in sets up what wineboot
# would. FAKE_FAIL names the step that fails: server, wineboot, nowindows (wineboot ends well but
# leaves no Windows folder), reg, cmd. FAKE_FAIL_ONCE names one that fails only the first time.
cat >"$tmp/once" <<'EOF'
# Whether the step $1 fails now: always for FAKE_FAIL, the first time only for FAKE_FAIL_ONCE.
fails() {
  [ "${FAKE_FAIL:-}" = "$1" ] && return 0
  [ "${FAKE_FAIL_ONCE:-}" = "$1" ] && [ ! -e "$WINEPREFIX.failed-$1" ] && touch "$WINEPREFIX.failed-$1"
}
EOF
cat >"$tmp/wineserver" <<'EOF'
#!/usr/bin/env bash
. "$(dirname "$0")/once"
case $1 in
  -p)
    if fails server; then echo "stand-in server: cannot bind its socket" >&2; exit 1; fi
    touch "$WINEPREFIX.running" ;;
  -k0) [ -e "$WINEPREFIX.running" ] ;;
  -k) rm -f "$WINEPREFIX.running" ;;
esac
EOF
cat >"$tmp/wine64" <<'EOF'
#!/usr/bin/env bash
. "$(dirname "$0")/once"
fails "$1" && exit 1
case $1 in
  wineboot)
    fails nowindows || mkdir -p "$WINEPREFIX/drive_c/windows/system32" ;;
esac
echo "$*" >>"$WINEPREFIX.calls"
EOF
chmod +x "$tmp/wineserver" "$tmp/wine64"
export NN_WINESERVER=$tmp/wineserver NN_WINE=$tmp/wine64
# The stand-in server that fails never answers: give up on it after a few polls.
export NN_SERVER_WAIT_STEPS=20

prefix_sh() { "$top/scripts/wine-prefix.sh" "$@" 2>"$tmp/err"; }
running() { [ -e "$1.running" ]; }

# A prefix that cannot be set up fails the call and is not marked ready, so the next call makes it
# again from scratch.
for step in server wineboot nowindows reg; do
  p=$tmp/$step/prefix
  FAKE_FAIL=$step prefix_sh "$p"
  rc=$?
  [ $rc -ne 0 ] || fail "$step failing: the call succeeded"
  [ ! -e "$p/.nn-ready" ] || fail "$step failing: the prefix was marked ready"
  [ -s "$tmp/err" ] || fail "$step failing: no message"
  WINEPREFIX=$p "$NN_WINESERVER" -k
  prefix_sh "$p" || fail "$step failing, then working: exit $? ($(cat "$tmp/err"))"
  [ -e "$p/.nn-ready" ] || fail "$step failing, then working: the prefix is not ready"
  running "$p" || fail "$step failing, then working: no server"
done

# The server that does not start is named with its own words.
p=$tmp/words/prefix
FAKE_FAIL=server prefix_sh "$p"
grep -q 'stand-in server: cannot bind its socket' "$tmp/err" ||
  fail "a server that does not start: its own words are not shown ($(cat "$tmp/err"))"

# A step of the first setup that fails once is tried again, and the prefix is made.
for step in server wineboot nowindows reg; do
  p=$tmp/once-$step/prefix
  FAKE_FAIL_ONCE=$step prefix_sh "$p" || fail "$step failing once: exit $? ($(cat "$tmp/err"))"
  [ -e "$p.failed-$step" ] || fail "$step failing once: the step never failed"
  [ -e "$p/.nn-ready" ] || fail "$step failing once: the prefix is not ready"
  running "$p" || fail "$step failing once: no server"
done

# A ready prefix whose server is gone gets it back; if Wine then cannot run a program there, the
# call fails and the prefix is made again next time.
p=$tmp/ready/prefix
prefix_sh "$p" || fail "setting up: exit $?"
WINEPREFIX=$p "$NN_WINESERVER" -k
prefix_sh "$p" || fail "a stopped server: exit $?"
running "$p" || fail "a stopped server was not started again"
WINEPREFIX=$p "$NN_WINESERVER" -k
FAKE_FAIL=cmd prefix_sh "$p" && fail "a prefix that cannot run a program: the call succeeded"
[ ! -e "$p/.nn-ready" ] || fail "a prefix that cannot run a program is still marked ready"
rm -f "$p.calls"
WINEPREFIX=$p "$NN_WINESERVER" -k
prefix_sh "$p" || fail "remaking it: exit $?"
grep -q '^wineboot' "$p.calls" 2>/dev/null || fail "a prefix that could not run a program was not made again"

# --release stops the server only when one of these scripts started it and nobody holds the users
# lock; a user still running keeps it, and the last one out stops it.
p=$tmp/release/prefix
prefix_sh "$p" || fail "setting up: exit $?"
mkfifo "$tmp/hold"
flock -s "$p.users" cat "$tmp/hold" >/dev/null &
holder=$!
exec 7>"$tmp/hold"
for _ in $(seq 100); do flock -n -x "$p.users" true || break; sleep 0.05; done
prefix_sh --release "$p"
running "$p" || fail "--release stopped the server while another user held the prefix"
exec 7>&-
wait "$holder"
prefix_sh --release "$p"
running "$p" && fail "--release left the server running with no user left"
# A server that none of these scripts started (someone's own) is left alone.
WINEPREFIX=$p "$NN_WINESERVER" -p
prefix_sh "$p" || fail "a server started by hand: exit $?"
prefix_sh --release "$p"
running "$p" || fail "--release stopped a server it did not start"

[ $failures -eq 0 ] && echo "wine-prefix.sh: as expected"
[ $failures -eq 0 ]
