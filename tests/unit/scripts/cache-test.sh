#!/usr/bin/env bash
# The lock of a folder made once per machine (nn_cache, scripts/lib.sh), over a stand-in folder
# whose making is slow and counted: runs that start together make it once, and a run that finds
# it damaged while another still uses it waits for that one to end before making it again.
# usage: cache-test.sh
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nn-cache.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One run: takes the folder through nn_cache, then stays HOLD seconds as a user of it and says
# whether it found it whole.
cat >"$tmp/run.sh" <<'RUN'
set -u
. "$1/scripts/lib.sh"
dir=$2 folder=$2/folder
whole() { [ -f "$1/.ready" ]; }
make_folder() {
  echo made >>"$dir/made"
  mkdir -p "$folder" && sleep 0.5 && touch "$folder/.ready"
}
nn_cache 9 "$dir/folder.lock" stand-in "$folder" whole make_folder || exit 1
whole "$folder" || exit 2
sleep "${HOLD:-0}"
RUN
run() { bash "$tmp/run.sh" "$top" "$tmp"; }
made() { cat "$tmp/made" 2>/dev/null | wc -l; }

# Three runs at once: one makes the folder, the others wait for it and take it as it is.
pids=()
for _ in 1 2 3; do run & pids+=($!); done
for pid in "${pids[@]}"; do wait "$pid" || fail "a run at once: exit $?"; done
[ "$(made)" -eq 1 ] || fail "runs at once: the folder was made $(made) times"

# A run that finds the folder damaged while another still holds it (one that made it, or one
# that found it whole) makes it only once that one has ended, and then only once.
for user_found in missing whole; do
  [ "$user_found" = missing ] && rm -rf "$tmp/folder"
  before=$(made)
  HOLD=3 run &
  user=$!
  sleep 1
  rm -f "$tmp/folder/.ready"
  run || fail "a run after a damage ($user_found): exit $?"
  kill -0 "$user" 2>/dev/null && fail "a run after a damage made the folder under a run that still used it ($user_found)"
  wait "$user" || fail "the run that used the folder ($user_found): exit $?"
  expected=$((before + 1))
  [ "$user_found" = missing ] && expected=$((before + 2))
  [ "$(made)" -eq $expected ] || fail "after a damage ($user_found): made $(($(made) - before)) times, not $((expected - before))"
done

[ $failures -eq 0 ] && echo "nn_cache: as expected"
[ $failures -eq 0 ]
