#!/usr/bin/env bash
# Runs one test program in a Wine prefix of its own whose display DPI is 144. Wine reads the DPI
# (HKCU\Control Panel\Desktop LogPixels) when a process starts, so the value must be in place
# before the program runs, and the shared test prefix must keep 96 for the tests beside it.
# usage: run-in-dpi144-prefix.sh PREFIX PROGRAM.exe [ARGS...]
set -u
prefix=$1
shift
# Under the second Wine (scripts/wine10.sh), the prefix is the twin that its commands use.
[ -n "${NN_WINE_LEG:-}" ] && prefix=$(dirname "$prefix")/$NN_WINE_LEG/$(basename "$prefix")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../../.." && pwd)
# wine-run.sh makes the prefix (once) and starts its server and services detached.
run() { "$top/cmake/wine-run.sh" --prefix "$prefix" "$@"; }
stop() { "$top/scripts/wine-prefix.sh" --release "$prefix"; }
trap stop EXIT
if [ ! -f "$prefix/.nn-dpi144" ]; then
  run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null || exit 1
  # The prefix's own processes (its desktop window's among them) started at 96 with its server:
  # they start again at 144 with the next program. Under Wine 8, another process's window was
  # reported at 96 until then.
  "$top/scripts/wine-prefix.sh" --stop "$prefix"
  touch "$prefix/.nn-dpi144"
fi
run "$@"
