# Shared by the run and test scripts: build the project, provide a display and a Wine prefix.
# shellcheck shell=bash
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${NN_BUILD_DIR:-$top/build}

nn_build() {
  "$top/scripts/install-prereqs.sh"
  mkdir -p "$build"
  # The build's own output goes to a log, shown only when the build fails.
  local log=$build/build.log
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 || { tail -n 40 "$log" >&2; return 1; }
  fi
  cmake --build "$build" -j"$(nproc)" >"$log" 2>&1 || { grep -E 'error|Error' "$log" | head -n 40 >&2; return 1; }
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
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
  echo "$DISPLAY" > "$build/display"
}

nn_prefix() { "$top/scripts/wine-prefix.sh" "$build/wineprefix"; }

nn_cleanup() {
  "$top/scripts/wine-prefix.sh" --stop "$build/wineprefix"
  if [ -n "$nn_started_xvfb" ]; then
    kill "$nn_started_xvfb" 2>/dev/null
    wait "$nn_started_xvfb" 2>/dev/null
    rm -f "$build/display"
  fi
  return 0
}
