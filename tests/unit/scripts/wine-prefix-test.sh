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

# The stand-ins model what the prefix script relies on. The server's socket lives in a folder
# below TMPDIR that the prefix's file DIR/wineserver names, as in Debian's Wine: a command that
# finds no such folder makes one and names it there, so a command with another TMPDIR, or a status
# check made while the server is still starting on a fresh prefix, looks for the server in the
# wrong place. The server picks its folder as its start begins, names it (unless a command has
# meanwhile) and ends its start once the socket is there; DIR.running holds the folder of the
# running server. The loader stand-in sets up what wineboot would and
# keeps the registry in DIR.registry. FAKE_FAIL names the step that fails: server, wineboot,
# nowindows (wineboot ends well but leaves no Windows folder), halfboot (wineboot ends well, with
# the Windows folder, but writes only the first keys of a full start), reg, cmd. FAKE_FAIL_ONCE
# names one that fails only the first time.
cat >"$tmp/once" <<'EOF'
# Whether the step $1 fails now: always for FAKE_FAIL, the first time only for FAKE_FAIL_ONCE.
fails() {
  [ "${FAKE_FAIL:-}" = "$1" ] && return 0
  [ "${FAKE_FAIL_ONCE:-}" = "$1" ] && [ ! -e "$WINEPREFIX.failed-$1" ] && touch "$WINEPREFIX.failed-$1"
}
# The server folder a command of this prefix uses, made and named in the prefix when none is.
folder() {
  local tmp=${TMPDIR:-/tmp} name
  name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
  if [ -z "$name" ] || [ ! -d "$tmp/$name" ]; then
    name=$(basename "$(mktemp -d "$tmp/wine-XXXXXX")")
    echo "$name" >"$WINEPREFIX/wineserver"
  fi
  echo "$tmp/$name"
}
EOF
cat >"$tmp/wineserver" <<'EOF'
#!/usr/bin/env bash
. "$(dirname "$0")/once"
[ -d "$WINEPREFIX" ] || exit 1
echo "wineserver $1 TMPDIR=${TMPDIR:-}" >>"$WINEPREFIX.calls"
case $1 in
  -p)
    if fails server; then echo "stand-in server: cannot bind its socket" >&2; exit 1; fi
    # The server picks its folder as it starts and names it only when no command has meanwhile.
    tmp=${TMPDIR:-/tmp}
    name=$(cat "$WINEPREFIX/wineserver" 2>/dev/null)
    [ -n "$name" ] && [ -d "$tmp/$name" ] || name=$(basename "$(mktemp -d "$tmp/wine-XXXXXX")")
    sleep 0.3
    [ -e "$WINEPREFIX/wineserver" ] || echo "$name" >"$WINEPREFIX/wineserver"
    echo "$tmp/$name" >"$WINEPREFIX.running" ;;
  # A status check takes a moment before it looks: a server started with it has picked its
  # folder by then, and one that is still starting has not named it yet.
  -k0)
    sleep 0.1
    [ "$(cat "$WINEPREFIX.running" 2>/dev/null)" = "$(folder)" ] ;;
  -k) if [ "$(cat "$WINEPREFIX.running" 2>/dev/null)" = "$(folder)" ]; then rm -f "$WINEPREFIX.running"; fi ;;
esac
EOF
cat >"$tmp/wine64" <<'EOF'
#!/usr/bin/env bash
. "$(dirname "$0")/once"
echo "$* TMPDIR=${TMPDIR:-}" >>"$WINEPREFIX.calls"
fails "$1" && exit 1
registry=$WINEPREFIX.registry
case $1 in
  wineboot)
    fails nowindows || mkdir -p "$WINEPREFIX/drive_c/windows/system32"
    echo 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' >"$registry"
    fails halfboot || echo 'HKLM\Software\Classes\CLSID\{3AD05575-8857-4850-9277-11B85BDB8E09}\InprocServer32' >>"$registry" ;;
  reg)
    case $2 in
      add) echo "$3" >>"$registry" ;;
      query) grep -qxF "$3" "$registry" 2>/dev/null || exit 1 ;;
    esac ;;
esac
exit 0
EOF
chmod +x "$tmp/wineserver" "$tmp/wine64"
export NN_WINESERVER=$tmp/wineserver NN_WINE=$tmp/wine64
# The stand-in server that fails never answers: give up on it after a few polls.
export NN_SERVER_WAIT_STEPS=20
# The callers' own TMPDIR, which the prefix's commands must not take.
export TMPDIR=$tmp/callers-tmp
mkdir -p "$TMPDIR"

prefix_sh() { "$top/scripts/wine-prefix.sh" "$@" 2>"$tmp/err"; }
running() { [ -e "$1.running" ]; }
# The server stopped as a command of the prefix stops it.
stop_server() { WINEPREFIX=$1 TMPDIR=$1.tmp "$NN_WINESERVER" -k; }

# A prefix that cannot be set up fails the call and is not marked ready, so the next call makes it
# again from scratch.
for step in server wineboot nowindows halfboot reg; do
  p=$tmp/$step/prefix
  FAKE_FAIL=$step prefix_sh "$p"
  rc=$?
  [ $rc -ne 0 ] || fail "$step failing: the call succeeded"
  [ ! -e "$p/.nn-ready" ] || fail "$step failing: the prefix was marked ready"
  [ -s "$tmp/err" ] || fail "$step failing: no message"
  stop_server "$p"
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
for step in server wineboot nowindows halfboot reg; do
  p=$tmp/once-$step/prefix
  FAKE_FAIL_ONCE=$step prefix_sh "$p" || fail "$step failing once: exit $? ($(cat "$tmp/err"))"
  [ -e "$p.failed-$step" ] || fail "$step failing once: the step never failed"
  [ -e "$p/.nn-ready" ] || fail "$step failing once: the prefix is not ready"
  running "$p" || fail "$step failing once: no server"
done

# A ready prefix whose server is gone gets it back; if Wine then cannot run a program there, the
# prefix is made again at once, and when the new one cannot either, the call fails and the next
# call makes it again.
p=$tmp/ready/prefix
prefix_sh "$p" || fail "setting up: exit $?"
stop_server "$p"
prefix_sh "$p" || fail "a stopped server: exit $?"
running "$p" || fail "a stopped server was not started again"
stop_server "$p"
FAKE_FAIL=cmd prefix_sh "$p" && fail "a prefix that cannot run a program: the call succeeded"
[ ! -e "$p/.nn-ready" ] || fail "a prefix that cannot run a program is still marked ready"
rm -f "$p.calls"
stop_server "$p"
prefix_sh "$p" || fail "remaking it: exit $?"
grep -q '^wineboot' "$p.calls" 2>/dev/null || fail "a prefix that could not run a program was not made again"

# A prefix marked ready that lacks what a full first start writes (marked so by an earlier version
# of the script, after a first start that went wrong) is made again when its server is started.
p=$tmp/incomplete/prefix
prefix_sh "$p" || fail "setting up: exit $?"
stop_server "$p"
sed -i '/CLSID/d' "$p.registry"
rm -f "$p.calls"
prefix_sh "$p" || fail "an incomplete prefix: exit $? ($(cat "$tmp/err"))"
grep -q '^wineboot' "$p.calls" 2>/dev/null || fail "an incomplete prefix marked ready was not made again"
[ -e "$p/.nn-ready" ] || fail "an incomplete prefix, made again: not ready"
running "$p" || fail "an incomplete prefix, made again: no server"

# On a fresh prefix the first status check waits for the server's start: made while the server
# starts, it would name a server folder of its own, never find the server, and leave one that no
# command of the prefix can stop.
p=$tmp/fresh/prefix
prefix_sh "$p" || fail "a fresh prefix: exit $? ($(cat "$tmp/err"))"
grep -q 'did not answer' "$tmp/err" && fail "a fresh prefix: its server was not found at once ($(cat "$tmp/err"))"
folders=$(find "$p.tmp" -mindepth 1 -maxdepth 1)
[ "$(echo "$folders" | wc -l)" -eq 1 ] || fail "a fresh prefix: not one server folder: $folders"
stop_server "$p"
running "$p" && fail "a fresh prefix: its server cannot be stopped"

# Every command of a prefix, the script's own and wine-run.sh's, runs with the prefix's TMPDIR,
# not the caller's: below another one it would not find the prefix's server.
p=$tmp/tmpdir/prefix
prefix_sh "$p" || fail "setting up: exit $?"
NN_WINE=$tmp/wine64 "$top/cmake/wine-run.sh" --prefix "$p" program.exe >/dev/null 2>&1 ||
  fail "wine-run.sh: exit $?"
grep -q '^program.exe ' "$p.calls" || fail "wine-run.sh did not run the program"
prefix_sh --release "$p"
running "$p" && fail "--release did not stop the server of a caller with another TMPDIR"
others=$(grep -v " TMPDIR=$p.tmp\$" "$p.calls")
[ -z "$others" ] || fail "commands of the prefix ran with another TMPDIR: $others"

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
WINEPREFIX=$p TMPDIR=$p.tmp "$NN_WINESERVER" -p
prefix_sh "$p" || fail "a server started by hand: exit $?"
prefix_sh --release "$p"
running "$p" || fail "--release stopped a server it did not start"

# Under a second Wine (NN_WINE_LEG, as scripts/wine10.sh sets it), both scripts take the prefix's
# twin in the leg's folder beside it, and the prefix of the name given is never made or touched.
p=$tmp/leg/prefix
twin=$tmp/leg/wine10/prefix
NN_WINE_LEG=wine10 NN_WINE=$tmp/wine64 "$top/cmake/wine-run.sh" --prefix "$p" program.exe >/dev/null 2>&1 ||
  fail "a second Wine: wine-run.sh: exit $?"
grep -q '^program.exe ' "$twin.calls" 2>/dev/null || fail "a second Wine: the program did not run in the twin"
[ -e "$twin/.nn-ready" ] || fail "a second Wine: the twin is not ready"
[ -e "$p" ] || [ -e "$p.calls" ] && fail "a second Wine: the prefix of the name given was made or used"
grep -v " TMPDIR=$twin.tmp\$" "$twin.calls" | grep -q . && fail "a second Wine: commands ran with another TMPDIR"
NN_WINE_LEG=wine10 prefix_sh --release "$p"
running "$twin" && fail "a second Wine: --release of the name given left the twin's server running"
NN_WINE_LEG=wine10 prefix_sh "$twin" || fail "a second Wine, the twin named: exit $?"
[ -e "$tmp/leg/wine10/wine10" ] && fail "a second Wine: the twin named got a twin of its own"
NN_WINE_LEG=wine10 prefix_sh --stop "$p"
running "$twin" && fail "a second Wine: --stop of the name given left the twin's server running"

[ $failures -eq 0 ] && echo "wine-prefix.sh: as expected"
[ $failures -eq 0 ]
