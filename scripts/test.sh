#!/usr/bin/env bash
# Builds everything, with GCC and with clang, and runs every test under Wine (starting a virtual
# display when needed); the clang build is checked by the tests named clang.*.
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
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" --repeat until-pass:2 "$@" 8>&-
