#!/usr/bin/env bash
# Builds everything, with GCC and with clang, and runs every test under Wine (starting a virtual
# display when needed), then the tests that run under Wine once more under Wine 10
# (scripts/wine10.sh); the clang build is checked by the tests named clang.*.
# Extra arguments go to ctest, for example: scripts/test.sh -R Registry
set -u
. "$(dirname "$0")/lib.sh"
nn_build || exit 1
nn_build_clang || exit 1
nn_build_arm64 || exit 1
nn_display
trap nn_cleanup EXIT
nn_prefix || exit 1
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
# A failed test runs once more: now and then a Wine process of a test ends at its start without
# running a line of it (no output, well under a second) while several start at once. A test that
# fails both times fails the suite; ctest's output shows the first attempt of any that passed on
# the second.
start=$SECONDS
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" --repeat until-pass:2 "$@" 8>&-
rc=$?
echo "test: Wine 8 (the host's): $((SECONDS - start)) s"
# The tests labelled "wine" once more under Debian 13's Wine 10, in a root of Debian's packages
# made once per machine (scripts/wine10.sh). NN_WINE10=0 leaves that leg out.
if [ "${NN_WINE10:-1}" != 0 ]; then
  start=$SECONDS
  bash "$top/scripts/wine10.sh" --test "$@" 8>&- || rc=1
  echo "test: Wine 10 (Debian 13's root): $((SECONDS - start)) s"
fi
exit $rc
