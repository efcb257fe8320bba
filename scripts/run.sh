#!/usr/bin/env bash
# Runs one real pass of Nullnest.dll under Wine, as the Explorer command does.
#   scripts/run.sh               on a generated sample tree
#   scripts/run.sh DIR...        on the given Linux folders (after "--", any name is a folder)
# Other options go to the host program (see: scripts/run.sh --help). Without --delete the pass
# deletes nothing by itself: the results dialog always shows, and on a virtual display it is
# cancelled.
set -u
. "$(dirname "$0")/lib.sh"

die() { echo "run: $*" >&2; exit 2; }

args=() folders=() shots='' auto='' delete='' help=''
while [ $# -gt 0 ]; do
  case $1 in
    --screenshots)
      # Its value is where the pictures go, never a folder to scan.
      [ $# -ge 2 ] || die "--screenshots needs a folder"
      mkdir -p "$2" && shots=$(cd "$2" && pwd) || die "cannot use $2 for screenshots"
      shift 2; continue ;;
    --screenshots=*)
      mkdir -p "${1#*=}" && shots=$(cd "${1#*=}" && pwd) || die "cannot use ${1#*=} for screenshots"
      shift; continue ;;
    --auto) auto=1 ;;
    --delete) delete=1 ;;
    --help | -h) help=1 ;;
    --) shift; break ;;
    -*) ;;
    *) folders+=("$1"); shift; continue ;;
  esac
  args+=("$1")
  shift
done
folders+=("$@")

abs_folders=()
for f in ${folders[@]+"${folders[@]}"}; do
  [ -d "$f" ] || die "not a folder: $f"
  abs_folders+=("$(cd "$f" && pwd)") || exit 1
done

# Folders reach the host as Wine's names for them, one per line of a list file (a command line
# holds about 1,500 roots; beyond it wine64 ends with 1 and says nothing).
for f in ${abs_folders[@]+"${abs_folders[@]}"} ${shots:+"$shots"}; do
  case $f in
    *$'\n'*)
      echo "run: refusing $f: a line break in a folder's name cannot be handed to Wine here." >&2
      exit 3 ;;
  esac
done

headless=
if [ -z "${DISPLAY:-}" ]; then headless=1; auto=1; fi

# The first symbolic link at or below the given folders, if any.
first_link() { find "$@" -type l -print -quit 2>/dev/null; }

# The first mount point at or below the given folders (real paths), if any: find cannot tell a
# bind mount of the same file system from a folder; the mount table can.
first_mount() {
  local IFS=$'\n'
  # Through the environment: awk -v would take a backslash in a name for an escape.
  NN_ROOTS="$*" awk 'BEGIN { n = split(ENVIRON["NN_ROOTS"], root, "\n") } {
      p = $5
      while (match(p, /\\[0-7][0-7][0-7]/)) {
        c = substr(p, RSTART + 1, 3)
        p = substr(p, 1, RSTART - 1) sprintf("%c", (substr(c,1,1) * 64) + (substr(c,2,1) * 8) + substr(c,3,1)) substr(p, RSTART + 4)
      }
      for (i = 1; i <= n; i++)
        if (p == root[i] || index(p, root[i] "/") == 1) { print p; exit }
    }' /proc/self/mountinfo
}

# Under Wine a Linux symbolic link to a file (also one named desktop.ini), a dangling link and a
# bind mount are not seen as links, so a deletion could reach past them (docs/wine-gaps.md).
# A pass that can delete (--delete, or a real display where Delete can be pressed) is refused
# on a tree that holds any of them.
can_delete=
if [ -z "$help" ] && { [ -n "$delete" ] || [ -z "$auto" ]; }; then can_delete=1; fi
if [ -n "$can_delete" ]; then
  for f in ${abs_folders[@]+"${abs_folders[@]}"}; do
    link=$(first_link "$f")
    if [ -n "$link" ]; then
      echo "run: refusing a pass that can delete in $f: it holds the symbolic link $link." >&2
      echo "run: Wine does not show every Linux link as a link, so deleting could reach what" >&2
      echo "run: the link points to. Use --auto without --delete for a dry run." >&2
      exit 3
    fi
    mount=$(first_mount "$(realpath "$f")")
    if [ -n "$mount" ]; then
      echo "run: refusing a pass that can delete in $f: $mount is a mount point." >&2
      echo "run: Wine shows a mount point as a plain folder, so deleting could reach into what" >&2
      echo "run: is mounted there. Use --auto without --delete for a dry run." >&2
      exit 3
    fi
  done
fi

if [ -n "$help" ]; then
  cat <<'EOF'
usage: scripts/run.sh [OPTION...] [FOLDER...]

Runs nullnest-host.exe under Wine on the given Linux folders, or on a generated sample tree.
Without a display it starts a virtual one, adds --auto and saves pictures of the windows into
build/run-screenshots (or the --screenshots folder). Without --delete nothing is deleted by the
pass itself. A pass that can delete (--delete, or a real display without --auto) is refused on
a tree holding a symbolic link or a mount point: Wine does not show those as links. A folder
whose name Wine cannot give exactly (a backslash in a name, a trailing dot or space) is refused
too: Wine would use another folder. The folders reach the host through a list file
(--folders-from), so there may be any number of them. While a pass that can delete runs, a
link or mount point that appears in the tree ends it (exit code 4).

The options are the host's:

EOF
fi

nn_build || exit 1

list=
nn_display
trap 'rm -f "$list"; nn_cleanup' EXIT
nn_prefix || exit 1

# The sample lies where a user keeps files, in the prefix's public Documents (a folder of the
# prefix itself, where the user's own Documents is a link to the Linux home), so that the windows
# show a path such as Windows shows. Where that folder is a link as well, the sample stays in the
# build tree.
if [ ${#abs_folders[@]} -eq 0 ] && [ -z "$help" ]; then
  documents=$build/wineprefix/drive_c/users/Public/Documents
  if [ -d "$documents" ] && [ ! -L "$documents" ]; then
    sample=$documents/Nullnest\ sample
  else
    sample=$build/sample-tree
  fi
  rm -rf "$sample"
  mkdir -p "$sample"/{Photos/2019,Photos/2020/empty,Music/Albums/none,Projects/old/build/obj,Projects/notes,Downloads}
  echo "kept" > "$sample/Projects/notes/todo.txt"
  echo "[.ShellClassInfo]" > "$sample/Music/Albums/none/desktop.ini"
  # Wine keeps DOS attributes in this extended attribute; hidden makes desktop.ini ignorable.
  python3 -c 'import os,sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' \
    "$sample/Music/Albums/none/desktop.ini" 2>/dev/null || true
  echo "photo" > "$sample/Photos/2019/beach.jpg"
  abs_folders=("$sample")
  echo "run: sample tree in $sample" >&2
fi
if [ -n "$headless" ]; then
  # Nobody can click on a virtual display: the host answers the windows itself and saves what it
  # showed.
  if [ -z "$shots" ] && [ -z "$help" ]; then shots=$build/run-screenshots; rm -rf "$shots"; mkdir -p "$shots"; fi
  args=(--auto ${args[@]+"${args[@]}"})
fi
# Pictures are taken by the host's --auto answers only.
[ -n "$auto" ] || shots=

# Wine's names for Linux paths, one line each (empty where it has none), in as few runs of
# winepath as its command line allows.
winepath_all() {
  local mode=$1 batch=() size=0 p
  shift
  for p in "$@"; do
    if [ ${#batch[@]} -gt 0 ] && [ $((size + ${#p})) -gt 12000 ]; then
      "$top/cmake/wine-run.sh" --prefix "$build/wineprefix" winepath "$mode" "${batch[@]}" 8>&- || return 1
      batch=() size=0
    fi
    batch+=("$p")
    size=$((size + ${#p} + 3))
  done
  [ ${#batch[@]} -eq 0 ] || "$top/cmake/wine-run.sh" --prefix "$build/wineprefix" winepath "$mode" "${batch[@]}" 8>&-
}

# Every path goes to Wine under the name Wine gives it, and only when that name leads back to
# the same path: Windows takes a backslash in a Linux name for a separator and drops a name's
# trailing dots and spaces, so /x/a\b would be Z:\x\a\b, which is /x/a/b to Wine, and the checks
# above would have looked at another folder than the pass.
if [ -z "$help" ]; then
  list=$(mktemp "$build/run-folders.XXXXXX") || exit 1
  linux=(${abs_folders[@]+"${abs_folders[@]}"} ${shots:+"$shots"} "$list")
  mapfile -t windows < <(winepath_all -w "${linux[@]}")
  mapfile -t back < <(winepath_all -u "${windows[@]}")
  if [ ${#windows[@]} -ne ${#linux[@]} ] || [ ${#back[@]} -ne ${#linux[@]} ]; then
    echo "run: winepath did not map the ${#linux[@]} paths (${#windows[@]} and ${#back[@]} answers)" >&2
    exit 1
  fi
  refused=
  for i in "${!linux[@]}"; do
    # Compared as real paths: Wine gives a folder of the prefix's own drive back through the
    # prefix's dosdevices link (C:\users\... is .../dosdevices/c:/users/...), the same folder.
    [ -n "${windows[$i]}" ] && [ -n "${back[$i]}" ] &&
      [ "$(realpath -m "${back[$i]}")" = "$(realpath -m "${linux[$i]}")" ] && continue
    if [ -z "${windows[$i]}" ]; then
      echo "run: refusing ${linux[$i]}: Wine has no name for it." >&2
    elif [ -z "${back[$i]}" ]; then
      echo "run: refusing ${linux[$i]}: Wine names it ${windows[$i]}, which leads to no Linux folder." >&2
    else
      echo "run: refusing ${linux[$i]}: Wine names it ${windows[$i]}, which is ${back[$i]} to Wine." >&2
    fi
    refused=1
  done
  if [ -n "$refused" ]; then
    echo "run: Windows cannot name such a folder exactly (a backslash in a name, a trailing dot or" >&2
    echo "run: space, or one of < > \" | ? *), so Wine would use another folder or none; rename it" >&2
    echo "run: to run a pass on it." >&2
    exit 3
  fi
  n=${#abs_folders[@]}
  printf '%s\n' ${windows[@]+"${windows[@]:0:$n}"} >"$list"
  [ -n "$shots" ] && args+=(--screenshots "${windows[$n]}")
  args+=(--folders-from "${windows[-1]}")
fi
"$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$build/bin/nullnest-host.exe" \
  ${args[@]+"${args[@]}"} 8>&- &
pass=$!
# The refusal above looks once, and the results dialog may stay open for minutes before Delete is
# pressed. While a pass that can delete runs, the tree is looked at again every second, and the
# pass is ended (its Wine process, the child of wine-run.sh) when a link or a mount point has
# appeared in it. A link made within the last second before a deletion is still not seen.
watcher= ended=
if [ -n "$can_delete" ]; then
  ended=$(mktemp "$build/run-ended.XXXXXX") && rm -f "$ended"
  real_folders=()
  for f in "${abs_folders[@]}"; do real_folders+=("$(realpath "$f")"); done
  (
    while sleep 1 && kill -0 "$pass" 2>/dev/null; do
      found=$(first_link "${abs_folders[@]}")
      [ -n "$found" ] || found=$(first_mount "${real_folders[@]}")
      [ -n "$found" ] || continue
      echo "run: $found appeared in the tree while the pass ran: ending the pass." >&2
      echo "run: Wine does not show every Linux link or mount point as one, so deleting could" >&2
      echo "run: reach past it." >&2
      touch "$ended"
      for child in $(pgrep -P "$pass"); do kill "$child"; done
      exit 0
    done
  ) 8>&- &
  watcher=$!
fi
wait "$pass"
rc=$?
if [ -n "$watcher" ]; then
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  [ -e "$ended" ] && rc=4 && rm -f "$ended"
fi
if [ -n "$shots" ]; then
  for bmp in "$shots"/*.bmp; do
    [ -e "$bmp" ] && /usr/bin/convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  echo "run: screenshots in $shots" >&2
fi
exit $rc
