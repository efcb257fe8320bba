#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, in the build tree's own prefix.
# usage: wine-run.sh --prefix DIR PROGRAM.exe [ARGS...]
# NN_WINE names another loader than Wine's (the prefix script's tests use a stand-in).
set -u
if [ "${1:-}" = "--prefix" ]; then prefix=$2; shift 2; else prefix=${WINEPREFIX:?no Wine prefix given}; fi
# Wine takes only an absolute prefix.
prefix=$(realpath -m "$prefix")
# Under a second Wine (NN_WINE_LEG, set by scripts/wine10.sh), every prefix has a twin of its own
# in a folder of that name beside it: build/wineprefix becomes build/wine10/wineprefix.
if [ -n "${NN_WINE_LEG:-}" ] && [ "$(basename "$(dirname "$prefix")")" != "$NN_WINE_LEG" ]; then
  prefix=$(dirname "$prefix")/$NN_WINE_LEG/$(basename "$prefix")
  mkdir -p "$(dirname "$prefix")"
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# A shared lock on the users file for as long as the program runs: the prefix's server is not
# stopped under it by a script that ends meanwhile (scripts/wine-prefix.sh --release). Wine
# processes get the descriptor closed, or a service would hold the lock for good.
exec 8>"$prefix.users"
flock -s 8
# The first Wine process of a prefix starts services that inherit its descriptors; the prefix
# script starts them detached, so that ctest's pipes are never held open by them.
"$here/../scripts/wine-prefix.sh" "$prefix" >&2 8>&- || exit 1
export WINEPREFIX=$prefix
# The prefix's own TMPDIR, under which its server keeps its socket (scripts/wine-prefix.sh).
export TMPDIR=$prefix.tmp
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Where tests leave screenshots and other artifacts, as a Windows path (Z: is the Unix root).
artifacts=${NN_ARTIFACTS:-$(dirname "$prefix")/artifacts}
mkdir -p "$artifacts"
export NN_ARTIFACT_DIR="Z:${artifacts//\//\\}"
if [ -z "${DISPLAY:-}" ] && [ -f "$prefix/../display" ]; then export DISPLAY=$(cat "$prefix/../display"); fi
# Now and then a Wine process dies in the Linux loader's exit code ("Inconsistency detected by
# ld.so: dl-fini.c", exit 127) when several start and end at once, whatever the program did. Such
# a run is repeated; the output of the run that counts is the only one shown.
out=$(mktemp) err=$(mktemp) retried=
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  "${NN_WINE:-/usr/lib/wine/wine64}" "$@" >"$out" 2>"$err" 8>&-
  rc=$?
  if [ $rc -ne 127 ] || [ $attempt -eq 3 ]; then break; fi
  retried="wine-run: a Wine process ended with 127 (the loader's exit race) and was run again"
done
cat "$out"
cat "$err" >&2
[ -n "$retried" ] && echo "$retried" >&2
exit $rc
