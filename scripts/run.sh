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

# Wine sees the Unix root as drive Z:.
winpath() { local p=$1; echo "Z:${p//\//\\}"; }

abs_folders=()
for f in ${folders[@]+"${folders[@]}"}; do
  [ -d "$f" ] || die "not a folder: $f"
  abs_folders+=("$(cd "$f" && pwd)") || exit 1
done

headless=
if [ -z "${DISPLAY:-}" ]; then headless=1; auto=1; fi

# Under Wine a Linux symbolic link to a file (also one named desktop.ini), a dangling link and a
# bind mount are not seen as links, so a deletion could reach past them (docs/wine-gaps.md).
# A pass that can delete (--delete, or a real display where Delete can be pressed) is refused
# on a tree that holds any of them.
if [ -z "$help" ] && { [ -n "$delete" ] || [ -z "$auto" ]; }; then
  for f in ${abs_folders[@]+"${abs_folders[@]}"}; do
    link=$(find "$f" -type l -print -quit 2>/dev/null)
    if [ -n "$link" ]; then
      echo "run: refusing a pass that can delete in $f: it holds the symbolic link $link." >&2
      echo "run: Wine does not show every Linux link as a link, so deleting could reach what" >&2
      echo "run: the link points to. Use --auto without --delete for a dry run." >&2
      exit 3
    fi
    # find cannot tell a bind mount of the same file system from a folder; the mount table can.
    real=$(realpath "$f")
    mount=$(awk -v root="$real" '{
        p = $5
        while (match(p, /\\[0-7][0-7][0-7]/)) {
          c = substr(p, RSTART + 1, 3)
          p = substr(p, 1, RSTART - 1) sprintf("%c", (substr(c,1,1) * 64) + (substr(c,2,1) * 8) + substr(c,3,1)) substr(p, RSTART + 4)
        }
        if (p == root || index(p, root "/") == 1) { print p; exit }
      }' /proc/self/mountinfo)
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
a tree holding a symbolic link or a mount point: Wine does not show those as links.

The options are the host's:

EOF
fi

nn_build || exit 1

win_folders=()
for f in ${abs_folders[@]+"${abs_folders[@]}"}; do win_folders+=("$(winpath "$f")"); done

nn_display
trap nn_cleanup EXIT
nn_prefix || exit 1

# The sample lies where a user keeps files, in the prefix's public Documents (a folder of the
# prefix itself, where the user's own Documents is a link to the Linux home), so that the windows
# show a path such as Windows shows. Where that folder is a link as well, the sample stays in the
# build tree.
if [ ${#abs_folders[@]} -eq 0 ] && [ -z "$help" ]; then
  documents=$build/wineprefix/drive_c/users/Public/Documents
  if [ -d "$documents" ] && [ ! -L "$documents" ]; then
    sample=$documents/Nullnest\ sample
    sample_win='C:\users\Public\Documents\Nullnest sample'
  else
    sample=$build/sample-tree
    sample_win=$(winpath "$sample")
  fi
  rm -rf "$sample"
  mkdir -p "$sample"/{Photos/2019,Photos/2020/empty,Music/Albums/none,Projects/old/build/obj,Projects/notes,Downloads}
  echo "kept" > "$sample/Projects/notes/todo.txt"
  echo "[.ShellClassInfo]" > "$sample/Music/Albums/none/desktop.ini"
  # Wine keeps DOS attributes in this extended attribute; hidden makes desktop.ini ignorable.
  python3 -c 'import os,sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' \
    "$sample/Music/Albums/none/desktop.ini" 2>/dev/null || true
  echo "photo" > "$sample/Photos/2019/beach.jpg"
  win_folders=("$sample_win")
  echo "run: sample tree in $sample (${win_folders[0]})" >&2
fi
if [ -n "$headless" ]; then
  # Nobody can click on a virtual display: the host answers the windows itself and saves what it
  # showed.
  if [ -z "$shots" ] && [ -z "$help" ]; then shots=$build/run-screenshots; rm -rf "$shots"; mkdir -p "$shots"; fi
  args=(--auto ${args[@]+"${args[@]}"})
fi
# Pictures are taken by the host's --auto answers only.
[ -n "$auto" ] || shots=
[ -n "$shots" ] && args+=(--screenshots "$(winpath "$shots")")
"$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$build/bin/nullnest-host.exe" \
  ${args[@]+"${args[@]}"} ${win_folders[@]+"${win_folders[@]}"} 8>&-
rc=$?
if [ -n "$shots" ]; then
  for bmp in "$shots"/*.bmp; do
    [ -e "$bmp" ] && /usr/bin/convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  echo "run: screenshots in $shots" >&2
fi
exit $rc
