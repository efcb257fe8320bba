#!/usr/bin/env bash
# Builds and runs the benchmarks under Wine on a virtual display (when there is none).
# Arguments go to the engine benchmark, for example: scripts/bench.sh --real 20000 --memory 1000000
# Benchmarks are not tests: they print figures and ratios and assert nothing.
set -u
. "$(dirname "$0")/lib.sh"
"$top/scripts/install-prereqs.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target engine_bench Nullnest -- --no-print-directory >/dev/null || exit 1
nn_display
trap nn_cleanup EXIT
nn_prefix || exit 1
"$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$build/bin/engine_bench.exe" "$@" 8>&-
