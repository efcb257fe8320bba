#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, only when something is missing.
set -eu
need=()
have() { command -v "$1" >/dev/null 2>&1; }
have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
have x86_64-w64-mingw32-gcc-posix || need+=(gcc-mingw-w64-x86-64-posix)
have x86_64-w64-mingw32-windres || need+=(binutils-mingw-w64-x86-64)
[ -d /usr/share/mingw-w64/include ] || need+=(mingw-w64-x86-64-dev)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
have Xvfb || need+=(xvfb)
have xauth || need+=(xauth)
have cmake || need+=(cmake)
have make || need+=(make)
have flock || need+=(util-linux)
have python3 || need+=(python3)
[ -x /usr/bin/convert ] || need+=(imagemagick)
have clang++ || need+=(clang)
# The test command's clang build: lld links it, llvm's windres compiles its resources, and
# llvm-readobj reads the binaries' resource tables.
have ld.lld || need+=(lld)
have llvm-windres || have llvm-windres-14 || need+=(llvm)
have llvm-readobj || need+=(llvm)
# scripts/format.sh and its test (the rules are clang-format 14's, Debian 12's version).
have clang-format || have clang-format-14 || need+=(clang-format)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
# The ARM64 toolchain (scripts/arm64-toolchain.sh) unpacks Debian source packages and builds them.
have dpkg-source || need+=(dpkg-dev)
have bzip2 || need+=(bzip2)
# The installer: built with wixl, read back with msitools, signed with osslsigncode.
have wixl || need+=(wixl)
have msiinfo || need+=(msitools)
have openssl || need+=(openssl)
# The second Wine's root (scripts/wine10.sh) is made from Debian 13's packages with mmdebstrap.
have mmdebstrap || need+=(mmdebstrap)
if [ ${#need[@]} -gt 0 ]; then
  echo "install-prereqs: installing ${need[*]}" >&2
  if [ "$(id -u)" = 0 ]; then sudo=; else sudo=sudo; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >&2
fi

# Signing the Windows 11 menu's sparse package (APPX) needs osslsigncode 2.6 or later: Debian 12's
# main suite has 2.5, its backports suite a later one. The suite is added to apt's sources from
# the mirror the machine uses for bookworm when it is not there yet.
ossl_version=$(osslsigncode --version 2>/dev/null | sed -n '1s/^osslsigncode \([0-9][0-9.]*\).*/\1/p')
if ! printf '%s\n' 2.6 "${ossl_version:-0}" | sort -V -C; then
  echo "install-prereqs: installing osslsigncode from bookworm-backports (found ${ossl_version:-none})" >&2
  if [ "$(id -u)" = 0 ]; then sudo=; else sudo=sudo; fi
  $sudo bash "$(dirname "$0")/apt-backports.sh" /etc/apt
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -t bookworm-backports osslsigncode >&2
fi
