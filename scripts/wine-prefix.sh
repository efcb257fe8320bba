#!/usr/bin/env bash
# Makes sure a Wine prefix exists, is set up for unattended tests, and has a running server.
# usage: wine-prefix.sh DIR           (idempotent; fast when all is in place; fails, and leaves
#                                      the prefix to be made again, when Wine cannot set it up)
#        wine-prefix.sh --release DIR (stops the server, with every process of the prefix, when
#                                      one of these scripts started it and nobody uses it now)
#        wine-prefix.sh --stop DIR    (stops the server and every process of the prefix)
# Users of a prefix hold a shared lock on DIR.users while they run (scripts/lib.sh, wine-run.sh).
# Every command of a prefix runs with TMPDIR=DIR.tmp (made here; cmake/wine-run.sh sets it too):
# Debian's Wine keeps the server's socket in a folder below TMPDIR, named in DIR/wineserver, so a
# command with another TMPDIR would neither find the prefix's server nor be able to stop it.
set -u
wineserver=${NN_WINESERVER:-/usr/lib/wine/wineserver}
wine=${NN_WINE:-/usr/lib/wine/wine64}
fail() { echo "wine-prefix: $*" >&2; exit 1; }
# Under a second Wine (NN_WINE_LEG, set by scripts/wine10.sh), a prefix's twin in the folder of that
# name beside it stands for it, as in cmake/wine-run.sh.
leg_prefix() {
  local prefix
  prefix=$(realpath -m "$1")
  if [ -n "${NN_WINE_LEG:-}" ] && [ "$(basename "$(dirname "$prefix")")" != "$NN_WINE_LEG" ]; then
    prefix=$(dirname "$prefix")/$NN_WINE_LEG/$(basename "$prefix")
  fi
  echo "$prefix"
}

case ${1:-} in
  --stop)
    [ -n "${2:-}" ] || fail "usage: wine-prefix.sh --stop DIR"
    prefix=$(leg_prefix "$2")
    WINEPREFIX=$prefix TMPDIR=$prefix.tmp "$wineserver" -k 2>/dev/null
    exit 0 ;;
  --release)
    [ -n "${2:-}" ] || fail "usage: wine-prefix.sh --release DIR"
    prefix=$(leg_prefix "$2")
    exec 8>"$prefix.users"
    # Taken only when no user holds its shared lock; held while the server goes, so that a new
    # user waits and then finds no server and starts its own.
    flock -n -x 8 || exit 0
    if [ -f "$prefix/.nn-server" ]; then
      WINEPREFIX=$prefix TMPDIR=$prefix.tmp "$wineserver" -k 2>/dev/null
      rm -f "$prefix/.nn-server"
    fi
    exit 0 ;;
esac
case ${1:-} in -* | '') fail "usage: wine-prefix.sh [--release | --stop] DIR" ;; esac
prefix=$(leg_prefix "$1")
mkdir -p "$(dirname "$prefix")" "$prefix.tmp"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TMPDIR=$prefix.tmp

server_running() { "$wineserver" -k0 2>/dev/null; }

# Descriptor 9 holds the lock; every Wine process started below gets it closed (9>&-), since a
# service that inherited it would block every later run.
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.nn-ready" ] && server_running; then exit 0; fi

# What the server itself says goes to a log beside the prefix, shown when it does not start.
server_log=$prefix.server.log
start_server() {
  : >"$server_log"
  local attempt starting started
  for attempt in 1 2; do
    # A persistent server keeps every later start warm (~0.03 s instead of ~0.5 s).
    setsid "$wineserver" -p </dev/null >>"$server_log" 2>&1 9>&- &
    starting=$! started=
    # A bound, not an expectation: the server answers within a fraction of a second, but on a
    # busy machine it has been seen to need more than 5 s.
    for _ in $(seq "${NN_SERVER_WAIT_STEPS:-600}"); do
      # The server's start ends (it goes on in a process of its own) once its socket is there.
      # No status check is made before that: on a fresh prefix, Debian's Wine lets a check that
      # comes first make a server folder of its own and name it in the prefix, and the check
      # and every later command then look there for a server that is elsewhere.
      if kill -0 "$starting" 2>/dev/null; then
        sleep 0.05
        continue
      fi
      if server_running; then
        # Stopped again by the last user of the prefix (--release); a server started by anyone
        # else is left alone.
        touch "$prefix/.nn-server"
        return 0
      fi
      # A start that failed leaves nothing to wait for.
      if [ -z "$started" ]; then
        wait "$starting"
        started=$?
      fi
      [ "$started" = 0 ] || break
      sleep 0.05
    done
    # A server that never answered goes before the next one starts.
    "$wineserver" -k 2>/dev/null
    echo "wine-prefix: the Wine server did not answer for $prefix (start $attempt of 2)" >&2
  done
  return 1
}

# Why the server did not start: its own words, and the free space where it writes.
server_failure() {
  echo "the Wine server did not start for $prefix"
  if [ -s "$server_log" ]; then
    echo "what the server printed:"
    tail -n 20 "$server_log"
  fi
  df -Ph "$prefix" "$TMPDIR" 2>/dev/null
}

# Runs a Wine program detached; repeats it when its process died in the loader's exit race
# (exit 127, see cmake/wine-run.sh).
run_wine() {
  local rc
  for _ in 1 2 3; do
    setsid "$wine" "$@" </dev/null >/dev/null 2>&1 9>&-
    rc=$?
    [ $rc -ne 127 ] && break
  done
  return $rc
}

# Wine looks for its own fonts (Tahoma, MS Sans Serif, and Marlett, whose letters are the
# caption buttons' glyphs) in its data folder by a name it cannot open ("\usr\share\wine\../fonts",
# with a forward slash inside a Windows path), so they are never loaded: the close button of a
# caption then shows the letter "r" in a fallback font. The Windows folder's Fonts is read first,
# and a link there to each of those files brings them in.
wine_fonts=${NN_WINE_FONTS:-$(dirname "$wine")/../../share/wine/fonts}
link_wine_fonts() {
  local fonts=$prefix/drive_c/windows/Fonts font
  [ -d "$wine_fonts" ] && [ -d "$fonts" ] || return 0
  for font in "$wine_fonts"/*; do
    [ -e "$font" ] || continue
    [ -e "$fonts/${font##*/}" ] || ln -s "$(realpath "$font")" "$fonts/${font##*/}" || return 1
  done
}

# Sets the prefix up from nothing; on failure says why in $why.
why=
make_prefix() {
  # What is left of an attempt that failed goes, with its server (the server belongs to the
  # folder itself, not to its name).
  [ -d "$prefix" ] && "$wineserver" -k 2>/dev/null
  # The server folders below the prefix's TMPDIR go with it.
  rm -rf "$prefix" "$prefix.tmp"
  mkdir -p "$prefix" "$prefix.tmp"
  start_server || { why=$(server_failure); return 1; }
  run_wine wineboot -i || { why="wineboot could not set up $prefix (exit $?)"; return 1; }
  # The registry files are written by the server later; the Windows folder is there at once.
  [ -d "$prefix/drive_c/windows/system32" ] || { why="wineboot left $prefix without its Windows folder"; return 1; }
  link_wine_fonts || { why="could not link Wine's fonts into $prefix"; return 1; }
  # A crash must end the process with an error, never wait on a dialog or exit 0 by way of winedbg.
  reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 || return 1
  reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' || return 1
  # Without a window manager, hidden captioned windows otherwise cost ~2 s each.
  reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N || return 1
  prefix_complete || return 1
  touch "$prefix/.nn-ready"
}
reg() { run_wine reg add "$@" /f || { why="could not write $1 in $prefix (exit $?)"; return 1; }; }

# Whether the prefix is whole, asked of the running server (the registry files on disk lag behind
# it): a program runs, and keys are there that a full first start writes early (the version from
# wine.inf) and late (shell32's registration of the shell's file operation, which the deletion
# creates). Wine's first start has been seen to end well after a failed server start, leaving a
# prefix with a system.reg of 370 lines (a whole one has about 43,800) in which every process
# started slowly. On failure says what is missing in $why.
complete_keys=(
  'HKLM\Software\Microsoft\Windows NT\CurrentVersion'
  'HKLM\Software\Classes\CLSID\{3AD05575-8857-4850-9277-11B85BDB8E09}\InprocServer32'
)
prefix_complete() {
  local key
  # Also brings the prefix's services up detached, before any test process with pipes does.
  run_wine cmd /c exit || { why="Wine cannot run a program in $prefix (exit $?)"; return 1; }
  for key in "${complete_keys[@]}"; do
    run_wine reg query "$key" || { why="$prefix lacks $key, which a full first start writes"; return 1; }
  done
}

# A prefix marked ready is checked again whenever its server has to be started: one found
# incomplete (marked by an earlier version of this script, or damaged since) is made again.
if [ -f "$prefix/.nn-ready" ]; then
  # A prefix made before the fonts were linked gets them at its next start.
  link_wine_fonts || fail "could not link Wine's fonts into $prefix"
  start_server || fail "$(server_failure)"
  if ! prefix_complete; then
    echo "wine-prefix: $why; making it again" >&2
    rm -f "$prefix/.nn-ready"
  fi
fi
if [ ! -f "$prefix/.nn-ready" ]; then
  echo "wine-prefix: creating $prefix (once per build tree)" >&2
  # A first setup that fails is made once more from nothing: on a busy machine Wine's first start
  # has now and then failed where the next one works.
  if ! make_prefix; then
    echo "wine-prefix: $why; making it once more" >&2
    make_prefix || fail "$why"
  fi
fi
server_running || fail "the Wine server of $prefix stopped"
