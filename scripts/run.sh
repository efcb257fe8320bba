#!/usr/bin/env bash
# Runs one real pass of Nullnest.dll under Wine, as the Explorer command does.
#   scripts/run.sh               on a generated sample tree
#   scripts/run.sh DIR...        on the given Linux folders (after "--", any name is a folder)
# --auto, --delete, --background and --screenshots are the host program's options (see:
# scripts/run.sh --help); any other option is refused. Without --delete the pass deletes nothing
# by itself: the results dialog always shows, and on a virtual display it is cancelled.
set -u
. "$(dirname "$0")/lib.sh"

die() { echo "run: $*" >&2; exit 2; }

args=() folders=() shots_given='' auto='' delete='' help=''
while [ $# -gt 0 ]; do
  case $1 in
    --screenshots)
      # Its value is where the pictures go, never a folder to scan.
      [ $# -ge 2 ] || die "--screenshots needs a folder"
      shots_given=$2
      shift 2; continue ;;
    --screenshots=*)
      shots_given=${1#*=}
      [ -n "$shots_given" ] || die "--screenshots needs a folder"
      shift; continue ;;
    --auto) auto=1 ;;
    --delete) delete=1 ;;
    --background) ;;
    --help | -h) help=1 ;;
    --) shift; break ;;
    # The host takes any other argument for a folder, one these checks would never have seen.
    -*) die "unknown option $1 (a folder whose name starts with - goes after --: scripts/run.sh -- $1)" ;;
    *) folders+=("$1"); shift; continue ;;
  esac
  args+=("$1")
  shift
done
folders+=("$@")

# Every control character, U+0001 to U+001F and U+007F (a name holds no NUL).
control_chars=
for code in $(seq 1 31) 127; do
  printf -v char "\\$(printf %03o "$code")"
  control_chars+=$char
done

# Refuses a name or path holding a control character. Windows allows none in a name, and Wine
# passes them on unevenly: a tab in a name comes back from its mapping unchanged yet leads the
# pass to no folder, and the carriage return that ends a line of the folder list is read as the
# line's end, leaving the folder's namesake without it.
refuse_control_chars() {
  local path=$1 what=$2 i c name
  case $path in *["$control_chars"]*) ;; *) return 0 ;; esac
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    case $c in ["$control_chars"]) break ;; esac
  done
  case $c in
    $'\n') name='a line break' ;;
    $'\r') name='a carriage return' ;;
    $'\t') name='a tab' ;;
    *) printf -v name 'the control character U+%04X' "'$c" ;;
  esac
  echo "run: refusing $(printf %q "$path")$what: $name in a folder's name cannot be handed to Wine exactly." >&2
  echo "run: Wine could take it for another folder, or find none; rename the folder to run a pass on it." >&2
  exit 3
}

# The real path of each path given, in order and exactly (one NUL-ended path each: a name may end
# in any character but a NUL, which a command substitution would not keep), every link on the way
# resolved: the pass runs on the folder itself, not through a link above it that could lead
# elsewhere by the time the pass acts.
real_paths() { [ $# -eq 0 ] || printf '%s\0' "$@" | xargs -0 realpath -ez --; }

for f in ${folders[@]+"${folders[@]}"}; do
  refuse_control_chars "$f" ''
  [ -d "$f" ] || die "not a folder: $f"
done
real=()
if [ ${#folders[@]} -gt 0 ]; then
  mapfile -d '' -t real < <(real_paths "${folders[@]}")
  [ ${#real[@]} -eq ${#folders[@]} ] || die "cannot read the real path of every folder given"
fi
for i in "${!real[@]}"; do
  refuse_control_chars "${real[$i]}" " (the real path of $(printf %q "${folders[$i]}"))"
done
shots=
if [ -n "$shots_given" ]; then
  refuse_control_chars "$shots_given" ''
  mkdir -p -- "$shots_given" && mapfile -d '' -t resolved < <(real_paths "$shots_given") &&
    shots=${resolved[0]-} && [ -d "$shots" ] || die "cannot use $shots_given for screenshots"
  refuse_control_chars "$shots" " (the real path of $(printf %q "$shots_given"))"
fi

headless=
if [ -z "${DISPLAY:-}" ]; then headless=1; auto=1; fi

# Under Wine a Linux symbolic link to a file (also one named desktop.ini), a dangling link and a
# bind mount are not seen as links, so a deletion could reach past them (docs/wine-gaps.md).
# A pass that can delete (--delete, or a real display where Delete can be pressed) is refused
# on a tree that holds any of them, and ended when one appears while it runs.
can_delete=
if [ -z "$help" ] && { [ -n "$delete" ] || [ -z "$auto" ]; }; then can_delete=1; fi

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

# The watch over the folders of a pass that can delete. It starts before the first check and
# looks again and again until the script ends; the first check is its first complete look, the
# host starts only after a complete look begun once everything else is ready, and a look that
# finds something while the host runs ends the host. Its state is in a folder of its own:
#   roots    the folders' real paths, each ended by a NUL (find reads them from there)
#   started  one byte for each look begun
#   looked   one byte for each look completed without a finding
#   found    what a look found ("link", "mount" or "moved", a tab, the path), after which the
#            watch looks no more
#   pass     the process id of the host's wine-run.sh, once it is started
watch='' watcher=''
declare -A identity=()

# The identity (device and inode) of each folder, as "ID PATH" lines; a folder that is gone has
# none (the pass may have deleted it).
identities() { find -files0-from "$watch/roots" -maxdepth 0 -printf '%D:%i %p\n' 2>/dev/null; }

# One look over the folders, the way down to each and the tree below each: prints the first
# finding, or nothing.
look() {
  local resolved=() line i found
  # A folder on the way down that became a link, or was replaced: the path then leads to another
  # folder than the one checked (or to none), and the real path or the identity tells.
  mapfile -d '' -t resolved < <(real_paths_lexical "${real[@]}")
  for i in "${!real[@]}"; do
    [ "${resolved[$i]-}" = "${real[$i]}" ] || { printf 'moved\t%s\n' "${real[$i]}"; return; }
  done
  while IFS= read -r line; do
    [ "${line%% *}" = "${identity[${line#* }]-}" ] || { printf 'moved\t%s\n' "${line#* }"; return; }
  done < <(identities)
  found=$(find -files0-from "$watch/roots" -type l -print -quit 2>/dev/null)
  [ -z "$found" ] || { printf 'link\t%s\n' "$found"; return; }
  found=$(first_mount "${real[@]}")
  [ -z "$found" ] || printf 'mount\t%s\n' "$found"
}

# The real paths of paths that need not exist any more (a folder the pass deleted keeps its path).
real_paths_lexical() { printf '%s\0' "$@" | xargs -0 realpath -mz --; }

# Ends the process tree under a process of this script's (by process id, deepest first).
end_tree() {
  local child
  for child in $(pgrep -P "$1"); do end_tree "$child"; done
  kill "$1" 2>/dev/null
}

watch_start() {
  watch=$(mktemp -d "${TMPDIR:-/tmp}/nn-run-watch.XXXXXX") || exit 1
  printf '%s\0' "${real[@]}" >"$watch/roots"
  : >"$watch/started"
  : >"$watch/looked"
  local line
  while IFS= read -r line; do identity[${line#* }]=${line%% *}; done < <(identities)
  (
    found=
    # Background processes of a script ignore an interrupt: the watch ends with the script too.
    while kill -0 $$ 2>/dev/null; do
      printf x >>"$watch/started"
      found=$(look)
      [ -n "$found" ] && break
      printf x >>"$watch/looked"
      sleep 0.2
    done
    [ -n "${found:-}" ] || exit 0
    printf '%s\n' "$found" >"$watch/found.new" && mv -f "$watch/found.new" "$watch/found"
    # The host may be starting just now: it is ended whenever it shows up, until it is gone.
    while sleep 0.1 && kill -0 $$ 2>/dev/null; do
      [ -e "$watch/pass" ] || continue
      read -r pass_id <"$watch/pass"
      kill -0 "$pass_id" 2>/dev/null || exit 0
      # The host is the Wine process that wine-run.sh starts, its child.
      for child in $(pgrep -P "$pass_id"); do kill "$child" 2>/dev/null; done
    done
  ) 8>&- &
  watcher=$!
}

watch_stop() {
  [ -n "$watcher" ] || return 0
  end_tree "$watcher"
  wait "$watcher" 2>/dev/null
  watcher=
}

# Waits until the watch has completed the given number of looks; true when nothing was found,
# else the finding is in $watch/found.
watch_wait() {
  local looked
  while :; do
    [ -e "$watch/found" ] && return 1
    looked=$(<"$watch/looked")
    [ ${#looked} -ge "$1" ] && return 0
    kill -0 "$watcher" 2>/dev/null || { echo "run: the watch over the folders ended by itself" >&2; exit 1; }
    sleep 0.05
  done
}

# Waits for a complete look begun after this call (the look under way may have passed a spot
# already).
watch_look_again() {
  local begun
  begun=$(<"$watch/started")
  watch_wait $((${#begun} + 1))
}

# The root that a finding lies in.
root_of() {
  local r
  for r in "${real[@]}"; do
    case $1 in "$r" | "$r"/*) echo "$r"; return ;; esac
  done
  echo "$1"
}

# Says what the watch found; before the pass that is a refusal (exit 3).
refuse_finding() {
  local kind path
  IFS=$'\t' read -r kind path <"$watch/found"
  case $kind in
    link)
      echo "run: refusing a pass that can delete in $(root_of "$path"): it holds the symbolic link $path." >&2
      echo "run: Wine does not show every Linux link as a link, so deleting could reach what" >&2
      echo "run: the link points to. Use --auto without --delete for a dry run." >&2 ;;
    mount)
      echo "run: refusing a pass that can delete in $(root_of "$path"): $path is a mount point." >&2
      echo "run: Wine shows a mount point as a plain folder, so deleting could reach into what" >&2
      echo "run: is mounted there. Use --auto without --delete for a dry run." >&2 ;;
    *)
      echo "run: refusing a pass that can delete in $path: it no longer leads to the folder checked:" >&2
      echo "run: a folder on the way down to it was replaced, moved or made a link." >&2 ;;
  esac
  exit 3
}

pass=''
cleanup() {
  # A script ended by a signal leaves no pass running unwatched (the host, started in the
  # background, does not see an interrupt).
  [ -z "$pass" ] || ! kill -0 "$pass" 2>/dev/null || end_tree "$pass"
  watch_stop
  [ -z "$watch" ] || rm -rf "$watch"
  [ -z "${list:-}" ] || rm -f "$list"
  nn_cleanup
}
trap cleanup EXIT

if [ -n "$can_delete" ] && [ ${#real[@]} -gt 0 ]; then
  # A folder given as a link is the link: the product never follows one.
  for f in "${folders[@]}"; do
    while [ "${f%/}" != "$f" ] && [ "${f%/}" != '' ]; do f=${f%/}; done
    if [ -L "$f" ]; then
      echo "run: refusing a pass that can delete in $f: it is itself a symbolic link." >&2
      echo "run: Give the folder it leads to instead, or use --auto without --delete for a dry run." >&2
      exit 3
    fi
  done
  watch_start
  watch_wait 1 || refuse_finding
fi

if [ -n "$help" ]; then
  cat <<'EOF'
usage: scripts/run.sh [OPTION...] [FOLDER...]

Runs nullnest-host.exe under Wine on the given Linux folders, or on a generated sample tree.
A folder whose name starts with - goes after --. Each folder is taken at its real path (every
link on the way resolved). Without a display it starts a virtual one, adds --auto and saves
pictures of the windows into build/run-screenshots (or the --screenshots folder). Without
--delete nothing is deleted by the pass itself.

Refused, before any pass (exit code 3): a folder whose name or path holds a control character
(a tab, a carriage return, a line break...) or that Wine cannot name exactly (a backslash in a
name, a trailing dot or space): Wine would use another folder. A pass that can delete
(--delete, or a real display without --auto) on a folder that is itself a symbolic link, or on a
tree holding one or a mount point: Wine does not show those as links. From before that check to
the end of such a pass, the folders, the way down to them and the trees below are looked at
again and again; the host starts only after a look made once everything else is ready, and a
link or mount point that appears, or a folder on the way that is replaced, ends the pass (exit
code 4). A change made after the last look and before the pass acts there is not seen.

The folders reach the host through a list file (--folders-from), so there may be any number of
them. The options are the host's (run.sh passes on --auto, --delete, --background and
--screenshots):

EOF
fi

nn_build || exit 1

nn_display
nn_prefix || exit 1

# The sample lies where a user keeps files, in the prefix's public Documents (a folder of the
# prefix itself, where the user's own Documents is a link to the Linux home), so that the windows
# show a path such as Windows shows. Where that folder is a link as well, the sample stays in the
# build tree.
if [ ${#real[@]} -eq 0 ] && [ -z "$help" ]; then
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
  mapfile -d '' -t real < <(real_paths "$sample")
  echo "run: sample tree in $sample" >&2
  [ -z "$can_delete" ] || watch_start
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
  linux=(${real[@]+"${real[@]}"} ${shots:+"$shots"} "$list")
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
      [ "$(realpath -m -- "${back[$i]}")" = "$(realpath -m -- "${linux[$i]}")" ] && continue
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
  n=${#real[@]}
  printf '%s\n' ${windows[@]+"${windows[@]:0:$n}"} >"$list"
  [ -n "$shots" ] && args+=(--screenshots "${windows[$n]}")
  args+=(--folders-from "${windows[-1]}")
fi
# The last look before the host starts, which may delete from its first moment (a single folder
# that is itself the only empty folder found goes at once). While it runs, the watch goes on
# looking; a link made after its last look and before the host acts there is not seen.
if [ -n "$watcher" ]; then
  watch_look_again || refuse_finding
fi
"$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$build/bin/nullnest-host.exe" \
  ${args[@]+"${args[@]}"} 8>&- &
pass=$!
if [ -n "$watcher" ]; then
  echo "$pass" >"$watch/pass.new" && mv -f "$watch/pass.new" "$watch/pass"
fi
wait "$pass"
rc=$?
if [ -n "$watcher" ]; then
  watch_stop
  if [ -e "$watch/found" ]; then
    rc=4
    IFS=$'\t' read -r kind path <"$watch/found"
    case $kind in
      moved)
        echo "run: $path no longer led to the folder checked while the pass ran: the pass was ended." >&2
        echo "run: A folder on the way down to it was replaced, moved or made a link." >&2 ;;
      *)
        echo "run: $path appeared in the tree while the pass ran: the pass was ended." >&2
        echo "run: Wine does not show every Linux link or mount point as one, so deleting could" >&2
        echo "run: reach past it." >&2 ;;
    esac
  fi
fi
if [ -n "$shots" ]; then
  for bmp in "$shots"/*.bmp; do
    [ -e "$bmp" ] && /usr/bin/convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
  done
  echo "run: screenshots in $shots" >&2
fi
exit $rc
