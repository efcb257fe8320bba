#!/usr/bin/env bash
# Compiles every product source with clang, syntax only, for a build that cannot be made here:
#   aarch64  for aarch64-w64-mingw32: the ARM64 build must not meet x64-only code (intrinsics,
#            CONTEXT members, inline assembly in headers);
#   msvc     in clang's Microsoft mode (-fms-compatibility -fms-extensions, the compatibility
#            version of Visual Studio 2022 17.8) for x86_64: the nearest check here of what
#            Visual Studio's front end accepts.
# Nothing is assembled or linked. mingw-w64's headers are the Windows SDK, and the C++ library
# headers are those of mingw-w64's posix GCC (given, not asked of the build's compiler, which may
# be clang), whose few target-configured parts (bits/c++config.h) are the x86_64 ones.
# usage: check-syntax.sh aarch64|msvc SOURCE_DIR CXX_HEADERS TRIPLE [CLANG]
#   CXX_HEADERS: GCC's C++ headers (.../include/c++); TRIPLE: their target folder below it
set -u
mode=$1 src=$2 cxxinc=$3 triple=$4 clang=${5:-clang++}
[ -d "$cxxinc/$triple" ] || { echo "no C++ headers at $cxxinc/$triple"; exit 1; }
case $mode in
  aarch64) target=(--target=aarch64-w64-mingw32) ;;
  # Microsoft mode drops the GNU and strict-ANSI macros that mingw-w64's and libstdc++'s headers
  # are written for; both are given back, as a -std=c++20 build of GCC or clang sees them.
  msvc) target=(--target=x86_64-w64-mingw32 -fms-compatibility -fms-extensions -fms-compatibility-version=19.38
    -fgnuc-version=4.2.1 -D__STRICT_ANSI__) ;;
  *) echo "usage: check-syntax.sh aarch64|msvc SOURCE_DIR CXX_HEADERS TRIPLE [CLANG]"; exit 2 ;;
esac
flags=("${target[@]}" -fsyntax-only -std=c++20 -nostdinc++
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
for file in "$src"/winkit/*.cpp "$src"/dialog/*/*.cpp "$src"/explorer_menu/*.cpp "$src"/shell_extension/*.cpp "$src"/host/*.cpp \
  "$src"/packaging/*/*.cpp; do
  [ -e "$file" ] && files+=("$file")
done
# One compiler per processor: the whole set takes about 40 s one file at a time.
if printf '%s\0' "${files[@]}" | xargs -0 -n1 -P"$(nproc)" bash -c "$(declare -p flags); check \"\$0\""; then
  echo "$mode: ${#files[@]} sources compile"
  exit 0
fi
exit 1
