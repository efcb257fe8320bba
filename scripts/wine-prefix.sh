#!/usr/bin/env bash
# Makes sure a Wine prefix exists, is set up for unattended tests, and has a running server.
# usage: wine-prefix.sh DIR        (idempotent; fast when all is in place)
#        wine-prefix.sh --stop DIR (stops the server and every process of the prefix)
set -u
wineserver=/usr/lib/wine/wineserver
if [ "${1:-}" = "--stop" ]; then
  WINEPREFIX=$2 "$wineserver" -k 2>/dev/null
  exit 0
fi
prefix=$(realpath -m "$1")
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

server_running() { "$wineserver" -k0 2>/dev/null; }

# Descriptor 9 holds the lock; every Wine process started below gets it closed (9>&-), since a
# service that inherited it would block every later run.
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.nn-ready" ] && server_running; then exit 0; fi

start_server() {
  # A persistent server keeps every later start warm (~0.03 s instead of ~0.5 s).
  setsid "$wineserver" -p </dev/null >/dev/null 2>&1 9>&- &
  for _ in $(seq 100); do server_running && return 0; sleep 0.05; done
  return 1
}

if [ ! -f "$prefix/.nn-ready" ]; then
  echo "wine-prefix: creating $prefix (once per build tree)" >&2
  rm -rf "$prefix"
  start_server
  setsid /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1 9>&-
  reg() { setsid /usr/lib/wine/wine64 reg add "$@" /f </dev/null >/dev/null 2>&1 9>&-; }
  # A crash must end the process with an error, never wait on a dialog or exit 0 by way of winedbg.
  reg 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
  reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d ''
  # Without a window manager, hidden captioned windows otherwise cost ~2 s each.
  reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  touch "$prefix/.nn-ready"
else
  start_server
  # Bring the prefix's services up detached, before any test process with pipes does.
  setsid /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 9>&-
fi
server_running
