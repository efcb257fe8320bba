#!/usr/bin/env bash
# Builds everything and runs every test under Wine (starting a virtual display when needed).
# Extra arguments go to ctest, for example: scripts/test.sh -R Registry
set -u
. "$(dirname "$0")/lib.sh"
nn_build || exit 1
nn_display
trap nn_cleanup EXIT
nn_prefix || exit 1
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" "$@" 8>&-
