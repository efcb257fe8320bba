#!/usr/bin/env bash
# The test suite's second Wine: Debian 13's Wine 10, in a root made from Debian's packages once per
# machine, outside the work tree (a clean clone finds it made), and checked at every start.
# usage: wine10.sh --root          (makes the root when it is missing or incomplete; prints it)
#        wine10.sh --test [ARGS]   (the tests labelled "wine" under Wine 10; ARGS go to ctest)
#        wine10.sh --exec PROGRAM [ARGS...]  (runs a program of the root, as below)
# Called as wine64 or wineserver (the links that --test makes), it runs the root's program of that
# name: cmake/wine-run.sh and scripts/wine-prefix.sh take them as NN_WINE and NN_WINESERVER.
#
# A program of the root runs in a mount namespace of its own, chrooted into the root, with the
# host's /dev, /proc, /sys and /tmp (where the display's socket is) bound in, the work tree bound
# read-only at its own path and the folder of the Wine prefix (WINEPREFIX) writable: the tests are
# the host's build, and nothing of the root writes to it. The build and the host-only tests stay on
# the host (Debian 12); the root has no compiler and no cmake.
set -u
self=$(realpath "${BASH_SOURCE[0]}")
top=$(cd "$(dirname "$self")/.." && pwd)
cache=${NN_WINE10_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nullnest}
root=$cache/wine10-root
mirror=${NN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
fail() { echo "wine10: $*" >&2; exit 1; }

# What the root holds. Debian's mmdebstrap installs no Recommends, so Wine's own fonts are named;
# e2fsprogs gives the tests chattr, procps ps. The recipe is written into the ready marker: a root
# made from another recipe is made again.
packages=(wine wine64 fonts-wine procps e2fsprogs)
recipe="trixie minbase ${packages[*]}"

# Runs PROGRAM of the root with the bindings above.
in_root() {
  local writable=
  # The prefix's folder holds the prefix, its TMPDIR, its lock files and the artifacts.
  [ -n "${WINEPREFIX:-}" ] && writable=$(dirname "$WINEPREFIX")
  # A build tree outside the work tree (NN_BUILD_DIR) is bound read-only as well.
  NN_ROOT=$root NN_TOP=$top NN_WRITABLE=$writable exec unshare -m --propagation private bash -c '
    set -e
    r=$NN_ROOT
    for d in dev proc sys tmp; do mount --rbind "/$d" "$r/$d"; done
    for ro in "$NN_TOP" ${NN_WINE10_BUILD:+"$NN_WINE10_BUILD"}; do
      case $ro/ in "$NN_TOP"/?* | /tmp/*) continue ;; esac
      mkdir -p "$r$ro"
      mount --bind "$ro" "$r$ro"
      mount -o remount,bind,ro "$r$ro"
    done
    if [ -n "$NN_WRITABLE" ] && [ -d "$NN_WRITABLE" ]; then
      case $NN_WRITABLE in /tmp | /tmp/*) ;; *) mkdir -p "$r$NN_WRITABLE" 2>/dev/null || true
                                              mount --bind "$NN_WRITABLE" "$r$NN_WRITABLE" ;; esac
    fi
    unset NN_ROOT NN_TOP NN_WRITABLE
    # The same working folder inside, when the root sees it (chroot itself starts at /).
    dir=$PWD
    [ -d "$r$dir" ] || dir=/
    exec chroot "$r" /usr/bin/env --chdir="$dir" "$@"' wine10 "$@"
}

case $(basename "$0") in
  wine64 | wineserver) in_root "/usr/lib/wine/$(basename "$0")" "$@" ;;
esac

# Whether the root is whole: the marker (written last) names this recipe, and Wine's programs,
# its fonts and the runtime folder are there.
root_ready() {
  [ "$(cat "$root/.nn-ready" 2>/dev/null)" = "$recipe" ] || return 1
  local f
  for f in usr/lib/wine/wine64 usr/lib/wine/wineserver usr/share/wine/fonts/tahoma.ttf usr/bin/chattr run/user/0; do
    [ -e "$root/$f" ] || return 1
  done
}

# Nothing may be mounted below a root that is removed: rm would reach into the mount.
mounted_below() { awk -v r="$1/" 'index($5, r) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; }

make_root() {
  command -v mmdebstrap >/dev/null || fail "mmdebstrap is missing (scripts/install-prereqs.sh installs it)"
  local new=$root.new log=$cache/wine10-root.log
  mounted_below "$root" && fail "something is mounted below $root; not making it again"
  rm -rf --one-file-system "$new"
  echo "wine10: making $root from Debian 13's packages (once per machine)" >&2
  local t0=$SECONDS
  # Its own mount namespace: whatever mmdebstrap mounts in the new root goes with it.
  if ! unshare -m --propagation private mmdebstrap --variant=minbase --mode=root \
       --include="$(IFS=,; echo "${packages[*]}")" trixie "$new" "$mirror" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -rf --one-file-system "$new"
    fail "mmdebstrap could not make the root (log: $log)"
  fi
  # Wine 10's server aborts ("free(): invalid pointer") when TMPDIR is set and the user's runtime
  # folder is missing: Debian's server folder code frees the environment's own string then.
  mkdir -p "$new/run/user/0" && chmod 700 "$new/run/user/0"
  echo "$recipe" >"$new/.nn-ready"
  rm -rf --one-file-system "$root"
  mv "$new" "$root"
  echo "wine10: made $root in $((SECONDS - t0)) s ($(du -sh "$root" | cut -f1))" >&2
}

# Made under an exclusive lock; users hold it shared, so a root is never made again under a run.
ensure_root() { nn_cache 7 "$cache/wine10-root.lock" wine10 "$root" root_ready make_root || exit 1; }

. "$top/scripts/lib.sh"
case ${1:-} in
  --root)
    ensure_root
    echo "$root" ;;
  --exec)
    shift
    [ $# -gt 0 ] || fail "usage: wine10.sh --exec PROGRAM [ARGS...]"
    in_root "$@" ;;
  --test)
    shift
    ensure_root
    bin=$build/wine10/bin
    mkdir -p "$bin"
    ln -sfn "$self" "$bin/wine64"
    ln -sfn "$self" "$bin/wineserver"
    # Every prefix of the build tree gets a twin in build/wine10 (cmake/wine-run.sh).
    export NN_WINE=$bin/wine64 NN_WINESERVER=$bin/wineserver NN_WINE_LEG=wine10 NN_WINE10_BUILD=$build
    # Wine 10 finds its own fonts: the prefix script links none (there are none beside these
    # links), and TestPrefix.HasWinesOwnFontsForCaptionsAndDialogs sees them chosen all the same.
    unset NN_WINE_FONTS
    prefix=$build/wine10/wineprefix
    mkdir -p "$build/wine10"
    exec 8>"$prefix.users"
    flock -s 8
    trap 'exec 8>&-; "$top/scripts/wine-prefix.sh" --release "$prefix"' EXIT
    "$top/scripts/wine-prefix.sh" "$prefix" 8>&- 7>&- || exit 1
    jobs=$(nproc)
    [ "$jobs" -gt 8 ] && jobs=8
    ctest --test-dir "$build" --output-on-failure --no-tests=ignore -L '^wine$' -j"$jobs" --repeat until-pass:2 "$@" 8>&- 7>&-
    ;;
  *) fail "usage: wine10.sh --root | --test [CTEST ARGS] | --exec PROGRAM [ARGS...]" ;;
esac
