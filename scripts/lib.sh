# Shared by the run, test and cache scripts: build the project, provide a display and a Wine prefix,
# and make the folders kept once per machine in the user's cache.
# shellcheck shell=bash
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# A relative NN_BUILD_DIR is taken from the current folder (the checkout, as the docs show it).
build=$(realpath -m "${NN_BUILD_DIR:-$top/build}")

# A folder made once per machine in the user's cache (the ARM64 toolchain, the arm64 Wine, Wine
# 10's root), by the script NAME: `CHECK FOLDER` says whether it is whole, and MAKE makes it. It
# is checked under a shared lock on LOCK, taken on descriptor FD; one that is not whole is made
# under the exclusive lock, checked again first, since another run may have made it meanwhile.
# The shared lock is held afterwards for as long as the script runs, so that no run makes the
# folder again under it.
# usage: nn_cache FD LOCK NAME FOLDER CHECK MAKE
nn_cache() {
  local fd=$1 lock=$2 name=$3 folder=$4 check=$5 make=$6
  mkdir -p "$(dirname "$lock")" || { echo "$name: cannot make $(dirname "$lock")" >&2; return 1; }
  eval "exec $fd>\"\$lock\"" || return 1
  flock -s "$fd"
  "$check" "$folder" && return 0
  flock -u "$fd"
  flock -x "$fd"
  if ! "$check" "$folder"; then
    [ -e "$folder" ] && echo "$name: $folder is incomplete; making it again" >&2
    "$make" || return 1
  fi
  flock -s "$fd"
  "$check" "$folder" || { echo "$name: $folder is not whole after making it" >&2; return 1; }
}

# The same tree built with clang, for the test command: its binaries and layering are checked by
# tests of the main build (docs/architecture.md).
clang_build=$build/clang

# Configures and builds one tree with a toolchain file of cmake/ and the clang build its tests
# check (none for the clang build itself). It is configured when new, or when its cache names
# another clang build. The build's own output goes to a log, shown only when the build fails.
# Further arguments are cache settings of the form -DNAME:TYPE=VALUE, checked the same way.
nn_build_tree() {
  local tree=$1 toolchain=$2 clang_dir=$3
  shift 3
  mkdir -p "$tree"
  local log=$tree/build.log setting configured=1
  grep -qxF "NN_CLANG_BUILD_DIR:PATH=$clang_dir" "$tree/CMakeCache.txt" 2>/dev/null || configured=
  for setting in "$@"; do grep -qxF "${setting#-D}" "$tree/CMakeCache.txt" 2>/dev/null || configured=; done
  if [ -z "$configured" ]; then
    cmake -S "$top" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DNN_CLANG_BUILD_DIR="$clang_dir" "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; return 1; }
  fi
  # A tree made before a named target existed knows no rule for it until it is generated again,
  # which a build of everything does by itself and a build of named targets does not.
  if [ -n "$configured" ] && [ -n "${NN_BUILD_TARGETS:-}" ]; then
    cmake "$tree" >"$log" 2>&1 || { tail -n 40 "$log" >&2; return 1; }
  fi
  cmake --build "$tree" -j"$(nproc)" ${NN_BUILD_TARGETS:+--target $NN_BUILD_TARGETS} >"$log" 2>&1 ||
    { grep -E 'error|Error|No rule' "$log" | head -n 40 >&2; return 1; }
}

# NN_SKIP_BUILD=1 uses the build tree as it is (the script tests run inside a test run of it).
nn_build() {
  [ -n "${NN_SKIP_BUILD:-}" ] && return 0
  "$top/scripts/install-prereqs.sh"
  nn_build_tree "$build" mingw-w64-x86_64.cmake "$clang_build" -DNN_ARM64_BUILD_DIR:PATH="$arm64_build"
}

nn_build_clang() {
  [ -n "${NN_SKIP_BUILD:-}" ] && return 0
  nn_build_tree "$clang_build" clang-mingw-w64-x86_64.cmake ""
}

# The ARM64 build, for the test command (docs/architecture.md, "ARM64"): the release targets in
# build/arm64, and in build/arm64-ansi-stdio the test-only variant for Debian's arm64 Wine of the
# programs the tests labelled arm64 run there. The toolchain and the arm64 Wine are made once per
# machine, in the user's cache (scripts/arm64-toolchain.sh, scripts/arm64-wine.sh).
arm64_build=$build/arm64
nn_build_arm64() {
  [ -n "${NN_SKIP_BUILD:-}" ] && return 0
  local toolchain
  toolchain=$("$top/scripts/arm64-toolchain.sh") || return 1
  "$top/scripts/arm64-wine.sh" >/dev/null || return 1
  NN_BUILD_TARGETS="Nullnest NNExplorerMenu nullnest-host NNSetupActions" \
    nn_build_tree "$arm64_build" clang-mingw-w64-aarch64.cmake "" -DNN_ARM64_TOOLCHAIN:PATH="$toolchain" || return 1
  NN_BUILD_TARGETS="engine_unit_tests winkit_path_tests explorer_menu_tests run_e2e_tests" \
    nn_build_tree "$arm64_build-ansi-stdio" clang-mingw-w64-aarch64.cmake "" -DNN_ARM64_TOOLCHAIN:PATH="$toolchain" \
    -DNN_ARM64_ANSI_STDIO:BOOL=ON
}

# Starts a virtual display when there is none; remembers the process id to stop it again.
nn_started_xvfb=
nn_display() {
  if [ -n "${DISPLAY:-}" ]; then
    echo "$DISPLAY" > "$build/display"
    return
  fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  nn_started_xvfb=$!
  export DISPLAY=":$n"
  for _ in $(seq 600); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  echo "$DISPLAY" > "$build/display"
}

# While a script runs it holds a shared lock on the prefix's users file (descriptor 8, closed for
# every program it starts, so that no Wine process keeps it): a run and a test suite on one build
# tree then never stop the server under each other, and the last one out stops it.
nn_holding=
nn_prefix() {
  exec 8>"$build/wineprefix.users"
  flock -s 8
  nn_holding=1
  "$top/scripts/wine-prefix.sh" "$build/wineprefix" 8>&-
}

nn_cleanup() {
  if [ -n "$nn_holding" ]; then
    exec 8>&-
    nn_holding=
    "$top/scripts/wine-prefix.sh" --release "$build/wineprefix"
  fi
  if [ -n "$nn_started_xvfb" ]; then
    kill "$nn_started_xvfb" 2>/dev/null
    wait "$nn_started_xvfb" 2>/dev/null
    rm -f "$build/display"
  fi
  return 0
}
