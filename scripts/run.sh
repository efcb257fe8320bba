#!/usr/bin/env bash
# Runs one real pass of Nullnest.dll under Wine, as the Explorer command does.
#   scripts/run.sh               on a generated sample tree
#   scripts/run.sh DIR...        on the given Linux folders
# Other options go to the host program (see: scripts/run.sh --help).
set -u
. "$(dirname "$0")/lib.sh"
nn_build || exit 1

args=() folders=()
for a in "$@"; do
  case $a in
    -*) args+=("$a") ;;
    *) folders+=("$(cd "$a" && pwd)") || exit 1 ;;
  esac
done

if [ ${#folders[@]} -eq 0 ] && [[ " ${args[*]-} " != *" --help "* ]]; then
  sample=$build/sample-tree
  rm -rf "$sample"
  mkdir -p "$sample"/{Photos/2019,Photos/2020/empty,Music/Albums/none,Projects/old/build/obj,Projects/notes,Downloads}
  echo "kept" > "$sample/Projects/notes/todo.txt"
  echo "[.ShellClassInfo]" > "$sample/Music/Albums/none/desktop.ini"
  # Wine keeps DOS attributes in this extended attribute; hidden makes desktop.ini ignorable.
  python3 -c 'import os,sys; os.setxattr(sys.argv[1], "user.DOSATTRIB", b"0x2")' \
    "$sample/Music/Albums/none/desktop.ini" 2>/dev/null || true
  echo "photo" > "$sample/Photos/2019/beach.jpg"
  folders=("$sample")
  echo "run: sample tree in $sample" >&2
fi

# Wine sees the Unix root as drive Z:.
win_folders=()
for f in "${folders[@]}"; do win_folders+=("Z:${f//\//\\}"); done

headless=
if [ -z "${DISPLAY:-}" ]; then headless=1; fi
nn_display
trap nn_cleanup EXIT
nn_prefix || exit 1
if [ -n "$headless" ]; then
  # Nobody can click on a virtual display: the host answers the windows itself, saves what it
  # showed, and deletes nothing unless --delete was given.
  shots=$build/run-screenshots
  rm -rf "$shots"; mkdir -p "$shots"
  args=(--auto --screenshots "Z:${shots//\//\\}" "${args[@]}")
fi
"$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$build/bin/nullnest-host.exe" "${args[@]}" "${win_folders[@]}"
rc=$?
if [ -n "$headless" ]; then
  for bmp in "$shots"/*.bmp; do
    [ -e "$bmp" ] && /usr/bin/convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  echo "run: screenshots in $shots" >&2
fi
exit $rc
