#!/usr/bin/env bash
# Makes an arm64 Wine to run the ARM64 build under, once per machine, and prints its folder: Debian
# 12's wine64:arm64 with its whole dependency closure unpacked into a root of its own (dpkg-deb, no
# maintainer scripts, nothing installed), run through qemu-aarch64-static -L ROOT from Debian's
# qemu-user-static, itself only unpacked. The machine needs no arm64 architecture in dpkg and no
# binfmt_misc: Wine's own process starts are routed through qemu by wrappers (below). Nothing below
# /usr changes; the packages come through the project's own apt state (scripts/apt-private.sh).
#
# FOLDER/bin/wine64 and FOLDER/bin/wineserver are what scripts/wine-prefix.sh and cmake/wine-run.sh
# take as NN_WINE and NN_WINESERVER; FOLDER/env sets both (and NN_WINE_FONTS) for a shell.
# Under qemu -L, an absolute path is looked up in the root first, so Wine's Z: (/) shows the root:
# programs and data of a test go through a drive letter of their own (scripts/lib.sh).
#
# usage: arm64-wine.sh          (makes it when missing or incomplete; prints the folder)
#        arm64-wine.sh --dir    (prints the folder it would use, makes nothing)
# NN_CACHE_DIR overrides the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/nullnest).
set -u
. "$(dirname "$0")/lib.sh"
fail() { echo "arm64-wine: $*" >&2; exit 1; }
cache=${NN_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/nullnest}
apt() { "$top/scripts/apt-private.sh" "$cache/apt" "$@"; }

# Keyed on the x64 Wine installed here, whose version Debian's arm64 one shares.
wine_version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null)
[ -n "$wine_version" ] || fail "wine64 is not installed (scripts/install-prereqs.sh installs it)"
dir=$cache/arm64-wine-${wine_version//[:~]/_}
if [ "${1:-}" = --dir ]; then echo "$dir"; exit 0; fi
[ $# = 0 ] || fail "usage: arm64-wine.sh [--dir]"

complete() {
  local file
  [ -f "$1/.nn-ready" ] || return 1
  for file in bin/wine64 bin/wineserver env qemu/usr/bin/qemu-aarch64-static root/usr/lib/wine/wine64 \
    root/usr/lib/wine/wineserver64 root/usr/lib/wine/wine64-preloader root/lib/ld-linux-aarch64.so.1 \
    root/usr/lib/aarch64-linux-gnu/wine/aarch64-windows/kernel32.dll root/usr/lib/aarch64-linux-gnu/wine/aarch64-unix/winex11.so; do
    [ -e "$1/$file" ] || return 1
  done
  grep -qF "$1/" "$1/bin/wine64" || return 1
}

# Makes the arm64 Wine in $dir, under the lock of the cache (nn_cache, scripts/lib.sh).
make_wine() {
  echo "arm64-wine: making $dir (once per machine)" >&2
  rm -rf "$dir"
  mkdir -p "$dir/debs/partial" "$dir/qemu-debs/partial" "$dir/bin" "$dir/root/usr/bin" "$dir/root/usr/lib" "$dir/root/usr/sbin" ||
    fail "cannot make $dir"
  log=$dir/make.log

  # Everything wine64 depends on, resolved as for an empty arm64 system; the recommended packages
  # (fonts, sound servers, GStreamer) are left out.
  apt apt-get -qq -y --no-install-recommends -o APT::Architecture=arm64 -o "Dir::Cache::archives=$dir/debs" \
    install --download-only "wine64=$wine_version" >"$log" 2>&1 || { cat "$log" >&2; fail "cannot fetch wine64:arm64 $wine_version"; }
  apt apt-get -qq -y --no-install-recommends -o "Dir::Cache::archives=$dir/qemu-debs" install --download-only qemu-user-static \
    >>"$log" 2>&1 || { cat "$log" >&2; fail "cannot fetch qemu-user-static"; }

  # Debian 12's packages still ship files below /lib and /bin: the root is merged-/usr as an
  # installed system is, and tar keeps those links instead of replacing them with folders.
  for d in bin lib sbin; do ln -s usr/$d "$dir/root/$d"; done
  for deb in "$dir"/debs/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x --keep-directory-symlink -C "$dir/root" || fail "cannot unpack $deb"
  done
  for deb in "$dir"/qemu-debs/*.deb; do dpkg-deb -x "$deb" "$dir/qemu" || fail "cannot unpack $deb"; done
  rm -rf "$dir/debs" "$dir/qemu-debs"

  qemu=$dir/qemu/usr/bin/qemu-aarch64-static
  root=$dir/root
  # Wine starts a program as its own process by running the preloader beside its loader (or the
  # loader itself), and the server as bin/../wineserver, both natively: here each is a script that
  # runs the arm64 binary through qemu. WINELOADERNOEXEC keeps the loader from running itself
  # again, which it does only to reserve memory through the preloader that Debian's arm64 Wine lacks.
  cat >"$dir/bin/wine64" <<EOF
#!/bin/sh
export WINELOADERNOEXEC=1
exec "$qemu" -L "$root" -0 "$dir/bin/wine64" "$root/usr/lib/wine/wine64" "\$@"
EOF
  cat >"$dir/bin/wineserver" <<EOF
#!/bin/sh
exec "$qemu" -L "$root" "$root/usr/lib/wine/wineserver64" "\$@"
EOF
  # The preloader is given the loader's path first, then the program's arguments.
  cat >"$root/usr/lib/wine/wine64-preloader" <<EOF
#!/bin/sh
shift
exec "$dir/bin/wine64" "\$@"
EOF
  rm -f "$root/usr/lib/wine/wineserver"
  cp "$dir/bin/wineserver" "$root/usr/lib/wine/wineserver"
  chmod +x "$dir/bin/wine64" "$dir/bin/wineserver" "$root/usr/lib/wine/wine64-preloader" "$root/usr/lib/wine/wineserver"
  {
    echo "export NN_WINE='$dir/bin/wine64'"
    echo "export NN_WINESERVER='$dir/bin/wineserver'"
    # Debian ships Wine's fonts in a package of their own, for every architecture: the x64 Wine's.
    echo "export NN_WINE_FONTS='/usr/share/wine/fonts'"
  } >"$dir/env"
  "$dir/bin/wineserver" --version >>"$log" 2>&1 || { cat "$log" >&2; fail "the arm64 Wine server does not start under qemu"; }
  touch "$dir/.nn-ready"
}

nn_cache 9 "$dir.lock" arm64-wine "$dir" complete make_wine || exit 1
echo "$dir"
