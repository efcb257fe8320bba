#!/usr/bin/env bash
# Builds and runs one benchmark under Wine on a virtual display (when there is none).
#   scripts/bench.sh [engine|deletion|dialog] [ARGS...]   (engine when no name is given)
# The arguments go to the benchmark, for example: scripts/bench.sh --real 20000 --memory 1000000,
# scripts/bench.sh deletion --empty 1000,10000, scripts/bench.sh dialog --rows 10000 --runs 5.
# Benchmarks are not tests: they print figures and ratios and assert nothing.
set -u
. "$(dirname "$0")/lib.sh"
target=engine_bench
case "${1:-}" in
  engine) target=engine_bench; shift ;;
  deletion) target=deletion_bench; shift ;;
  dialog) target=results_dialog_bench; shift ;;
esac
"$top/scripts/install-prereqs.sh"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target "$target" Nullnest -- --no-print-directory >/dev/null || exit 1
nn_display
trap nn_cleanup EXIT
nn_prefix || exit 1
"$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$build/bin/$target.exe" "$@" 8>&-
