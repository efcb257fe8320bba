#!/usr/bin/env bash
# The full, unsampled fault sweeps, for a release: every allocation and every file-system call of
# the representative pass failed in turn (every way for the file-system calls), and the COM
# method, settings and scan sweeps. Builds first, like scripts/test.sh; extra arguments go to ctest.
# The README's test command runs the same sweeps sampled.
set -u
export NN_SWEEP_FULL=1
exec bash "$(dirname "$0")/test.sh" -R Sweep "$@"
