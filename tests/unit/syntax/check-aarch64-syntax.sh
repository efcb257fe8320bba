#!/usr/bin/env bash
# Compiles every product source for aarch64-w64-mingw32 with clang, syntax only: the ARM64 build
# must not meet x64-only code (intrinsics, CONTEXT members, inline assembly in headers).
# There is no ARM64 runtime here to link against, so nothing is assembled or linked; mingw-w64's
# headers are the Windows SDK, and the C++ library headers are mingw-w64 GCC's, whose few
# target-configured parts (bits/c++config.h) are the x86_64 ones.
# usage: check-aarch64-syntax.sh SOURCE_DIR MINGW_CXX [CLANG]
set -u
src=$1 gxx=$2 clang=${3:-clang++}
gccinc=$("$gxx" -print-file-name=include)
cxxinc=$gccinc/c++
[ -d "$cxxinc" ] || { echo "no C++ headers at $cxxinc"; exit 1; }
triple=$("$gxx" -dumpmachine)
flags=(--target=aarch64-w64-mingw32 -fsyntax-only -std=c++20 -nostdinc++
  -isystem "$cxxinc" -isystem "$cxxinc/$triple" -isystem /usr/share/mingw-w64/include
  -I"$src" -I"$src/include"
  -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DWINVER=0x0A00 -D_WIN32_WINNT=0x0A00
  -DNTDDI_VERSION=0x0A000006 -Wall -Wno-unknown-pragmas)
check() {
  local out
  if ! out=$("$clang" "${flags[@]}" "$1" 2>&1) || [[ $out == *error:* ]]; then
    echo "FAIL: ${1#$src/}"; echo "$out" | head -20; return 1
  fi
}
export -f check
export clang src
files=()
for file in "$src"/winkit/*.cpp "$src"/dialog/*/*.cpp "$src"/explorer_menu/*.cpp "$src"/shell_extension/*.cpp "$src"/host/*.cpp; do
  [ -e "$file" ] && files+=("$file")
done
# One compiler per processor: the whole set takes about 40 s one file at a time.
if printf '%s\0' "${files[@]}" | xargs -0 -n1 -P"$(nproc)" bash -c "$(declare -p flags); check \"\$0\""; then
  echo "aarch64: ${#files[@]} sources compile"
  exit 0
fi
exit 1
