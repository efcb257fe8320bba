#!/usr/bin/env bash
# Runs one Windows program of the ARM64 builds under the arm64 Wine (scripts/arm64-wine.sh), in a
# prefix of its own beside the build's x64 one. Under qemu -L, Wine's Z: shows the arm64 root
# instead of this machine's /, so the build tree is drive N:, and the program starts there.
# usage: arm64-wine-run.sh BUILD PROGRAM [ARGS...]   (PROGRAM as a Windows path, e.g. N:\arm64\bin\x.exe)
set -u
build=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../../.." && pwd)
wine=$("$top/scripts/arm64-wine.sh" --dir)
[ -f "$wine/.nn-ready" ] || { echo "arm64-wine-run: no arm64 Wine in $wine (scripts/arm64-wine.sh makes it)" >&2; exit 1; }
. "$wine/env"
prefix=$build/wineprefix-arm64
"$top/scripts/wine-prefix.sh" "$prefix" 8>&- || exit 1
ln -sfn "$build" "$prefix/dosdevices/n:" || exit 1
cd "$build" || exit 1
exec "$top/cmake/wine-run.sh" --prefix "$prefix" "$@"
