#!/usr/bin/env bash
# Runs scripts/run.sh as a user does, on trees of its own, against the build tree under test.
# usage: run-script-test.sh BUILD_DIR CASE
#   passes     a dry run, a --delete run and the server of the prefix they share (Wine, display)
#   refusals   what run.sh refuses before any Wine process starts
#   mapping    folders that Wine cannot name exactly, refused before the pass (Wine, no window)
#   many-roots more roots than a command line holds, all reached by a --delete pass (display)
#   link-during-pass  a link made in the tree while the results dialog waits ends the pass (display)
#   host-list  the host refuses a folder list whose lines do not spell a name exactly (display)
#   bind-mount a --delete pass on a tree holding a bind mount (in a mount namespace of its own)
set -u
build=$1 case=$2
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
export NN_BUILD_DIR=$build NN_SKIP_BUILD=1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/nn-run-script.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_dir() { [ -d "$1" ] || fail "$2: $1 is gone"; }
expect_gone() { [ ! -e "$1" ] || fail "$2: $1 is still there"; }
# Without descriptor 7, the other Wine process's input in the passes case: a Wine process that a
# run starts for good (the desktop, when the server was started anew) would otherwise hold it
# open, and that process would never see the end of its input.
run() { bash "$top/scripts/run.sh" "$@" </dev/null >"$tmp/out" 2>&1 7>&-; }

case $case in
passes)
  # A Wine process of someone else's (a test of the suite, say) runs in the same prefix for the
  # whole case: cmd reading its commands from a pipe that stays open until the end.
  # Should it have been ended, writing to its pipe fails instead of ending this script.
  trap '' PIPE
  mkfifo "$tmp/cmd-in"
  "$top/cmake/wine-run.sh" --prefix "$build/wineprefix" cmd <"$tmp/cmd-in" >"$tmp/cmd-out" 2>&1 &
  other=$!
  exec 7>"$tmp/cmd-in"
  echo "mkdir Z:${tmp//\//\\}\\cmd-up" >&7
  for _ in $(seq 600); do [ -d "$tmp/cmd-up" ] && break; sleep 0.1; done
  [ -d "$tmp/cmd-up" ] || fail "the other Wine process did not start"

  # Without --delete a single folder that is itself the only empty folder found stays: the results
  # dialog shows (and is cancelled) instead of the one-folder shortcut deleting it.
  mkdir -p "$tmp/dry/Only/Empty"
  run --auto "$tmp/dry/Only" || fail "dry run: exit $? $(cat "$tmp/out")"
  expect_dir "$tmp/dry/Only/Empty" "dry run"
  grep -q 'autopilot: window "Nullnest"' "$tmp/out" || fail "dry run: no results dialog in: $(cat "$tmp/out")"

  # With --delete the same shape goes, while the folder given for the pictures (after the folder
  # to scan), empty itself and holding only an empty folder, is neither scanned nor deleted.
  mkdir -p "$tmp/del/Only/Empty" "$tmp/del/shots/keep"
  run --auto --delete "$tmp/del/Only" --screenshots "$tmp/del/shots" || fail "delete run: exit $? $(cat "$tmp/out")"
  expect_gone "$tmp/del/Only" "delete run"
  expect_dir "$tmp/del/shots/keep" "delete run"
  # A screenshot folder that does not exist yet is made, not taken for a folder to scan.
  mkdir -p "$tmp/new/Only/Empty"
  run --auto --screenshots "$tmp/new/pictures" "$tmp/new/Only" || fail "new screenshot folder: exit $? $(cat "$tmp/out")"
  expect_dir "$tmp/new/Only/Empty" "new screenshot folder"
  ls "$tmp/new/pictures"/*.png >/dev/null 2>&1 || fail "new screenshot folder: no pictures"
  # Each picture is of one window and named after its title: a window that closed before its
  # picture (the progress window of a short scan) leaves none, not an untitled one of the screen.
  screen=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2; exit }')
  for png in "$tmp/new/pictures"/*.png; do
    [ -e "$png" ] || continue
    case ${png##*/} in [0-9]*-.png) fail "new screenshot folder: an untitled picture ${png##*/}" ;; esac
    size=$(identify -format '%wx%h' "$png" 2>/dev/null)
    [ -n "$screen" ] && [ "$size" = "$screen" ] && fail "new screenshot folder: ${png##*/} holds the whole screen ($size)"
  done
  # A dry run is not refused for a link in the tree: it deletes nothing either way.
  mkdir -p "$tmp/linked/Empty"
  ln -s nowhere "$tmp/linked/gone"
  run --auto "$tmp/linked" || fail "dry run beside a link: exit $? $(cat "$tmp/out")"
  expect_dir "$tmp/linked/Empty" "dry run beside a link"

  # The other process outlived the four runs: none of them stopped the server it did not start
  # alone.
  echo "echo still-running" >&7
  echo "exit 0" >&7
  exec 7>&-
  wait "$other"
  rc=$?
  [ $rc -eq 0 ] && grep -q still-running "$tmp/cmd-out" || fail "the other Wine process was ended (exit $rc): $(cat "$tmp/cmd-out")"
  ;;
refusals)
  # Each tree holds an empty folder (which a deleting pass would remove) beside one thing that Wine
  # does not show as a link.
  while IFS='|' read -r name make; do
    t=$tmp/$name
    mkdir -p "$t/tree/Empty" "$t/outside"
    echo data >"$t/outside/precious.txt"
    (cd "$t/tree" && eval "$make")
    for opts in "--auto --delete" ""; do
      # Without --auto at a display, the user can press Delete: refused the same way.
      # shellcheck disable=SC2086
      DISPLAY=${DISPLAY:-:0} run $opts "$t/tree"
      rc=$?
      [ $rc -eq 3 ] || fail "$name ($opts): exit $rc, expected a refusal: $(cat "$tmp/out")"
      grep -q 'symbolic link' "$tmp/out" || fail "$name ($opts): the message does not say why: $(cat "$tmp/out")"
    done
    expect_dir "$t/tree/Empty" "$name"
    [ -f "$t/outside/precious.txt" ] || fail "$name: precious.txt is gone"
  done <<'EOF'
file link named desktop.ini|ln -s ../outside/precious.txt desktop.ini
dangling link|mkdir Sub && ln -s ../../nowhere Sub/gone
folder link|ln -s ../outside Elsewhere
EOF
  # A folder given through a link: the tree itself is one.
  mkdir -p "$tmp/real/Empty"
  ln -s "$tmp/real" "$tmp/via-link"
  run --auto --delete "$tmp/via-link"
  rc=$?
  [ $rc -eq 3 ] || fail "a folder given through a link: exit $rc, expected a refusal: $(cat "$tmp/out")"
  expect_dir "$tmp/real/Empty" "a folder given through a link"

  # Usage errors end the script before anything runs.
  echo data >"$tmp/real-file"
  while IFS='|' read -r what args; do
    # shellcheck disable=SC2086
    run $args
    rc=$?
    [ $rc -eq 2 ] || fail "$what: exit $rc, expected 2: $(cat "$tmp/out")"
  done <<EOF
screenshots without a folder|--auto --screenshots
a folder that does not exist|--auto $tmp/does-not-exist
a file given as folder|--auto $tmp/real-file
EOF
  ;;
mapping)
  # Each case gives a folder whose Linux name Windows cannot spell, beside the folder Wine would
  # take for it; both hold an empty folder that a pass would remove.
  while IFS='|' read -r name given namesake; do
    t=$tmp/$name
    mkdir -p "$t/$given/Empty"
    [ -z "$namesake" ] || mkdir -p "$t/$namesake/Empty"
    for opts in "--auto --delete" "--auto"; do
      # shellcheck disable=SC2086
      run $opts "$t/$given"
      rc=$?
      [ $rc -eq 3 ] || fail "$name ($opts): exit $rc, expected a refusal: $(cat "$tmp/out")"
      grep -qF "refusing $t/$given: Wine names it" "$tmp/out" || fail "$name ($opts): the message does not say why: $(cat "$tmp/out")"
      ! grep -q 'autopilot:' "$tmp/out" || fail "$name ($opts): a pass ran: $(cat "$tmp/out")"
    done
    expect_dir "$t/$given/Empty" "$name"
    [ -z "$namesake" ] || expect_dir "$t/$namesake/Empty" "$name (the folder Wine would take)"
  done <<'CASES'
backslash in a name|x/a\b|x/a/b
trailing dot|x/Dot.|x/Dot
trailing space|x/Sp |x/Sp
a character Windows does not allow|x/Why?|
CASES
  # The folder for the pictures is named to Wine the same way.
  mkdir -p "$tmp/shots/Only/Empty" "$tmp/shots/pics/in" "$tmp/shots/pics\\in"
  run --auto "$tmp/shots/Only" --screenshots "$tmp/shots/pics\\in"
  rc=$?
  [ $rc -eq 3 ] || fail "screenshot folder: exit $rc, expected a refusal: $(cat "$tmp/out")"
  grep -qF "refusing $tmp/shots/pics\\in: Wine names it" "$tmp/out" ||
    fail "screenshot folder: the message does not say why: $(cat "$tmp/out")"
  expect_dir "$tmp/shots/Only/Empty" "screenshot folder"
  [ -z "$(ls -A "$tmp/shots/pics/in")" ] || fail "screenshot folder: pictures went to the folder Wine took for it"
  ;;
many-roots)
  # More roots than Wine's command line holds (about 1,500 of these): every one is reached.
  mkdir -p "$tmp/many/keep" && echo data >"$tmp/many/keep/file.txt"
  for i in $(seq 2000); do mkdir "$tmp/many/an-empty-root-of-many-$i"; done
  run --auto --delete "$tmp/many"/* || fail "many roots: exit $? $(cat "$tmp/out")"
  left=$(find "$tmp/many" -mindepth 1 -maxdepth 1 -name 'an-empty-root-*' | wc -l)
  [ "$left" -eq 0 ] || fail "many roots: $left of the 2000 empty roots are still there: $(tail -n 5 "$tmp/out")"
  [ -f "$tmp/many/keep/file.txt" ] || fail "many roots: keep/file.txt is gone"
  ;;
link-during-pass)
  # At a display without --auto the results dialog waits for the user, who may press Delete
  # minutes later; a file link named desktop.ini made in the tree meanwhile ends the pass.
  mkdir -p "$tmp/tree/Sub/Empty" "$tmp/outside"
  echo data >"$tmp/outside/precious.txt"
  setsid bash "$top/scripts/run.sh" "$tmp/tree" </dev/null >"$tmp/out" 2>&1 &
  runner=$!
  # The host starts only after the refusals and the mapping: a link made before would be refused.
  for _ in $(seq 600); do pgrep -g "$runner" -f nullnest-host.exe >/dev/null && break; sleep 0.1; done
  pgrep -g "$runner" -f nullnest-host.exe >/dev/null || fail "link during the pass: the host never started: $(cat "$tmp/out")"
  sleep 2
  ln -s ../../outside/precious.txt "$tmp/tree/Sub/desktop.ini"
  for _ in $(seq 300); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$runner" 2>/dev/null; then
    fail "link during the pass: the pass went on for 30 s after the link appeared: $(cat "$tmp/out")"
    kill -- -"$runner"
  fi
  wait "$runner"
  rc=$?
  [ $rc -eq 4 ] || fail "link during the pass: exit $rc, expected 4: $(cat "$tmp/out")"
  grep -qF "$tmp/tree/Sub/desktop.ini appeared in the tree" "$tmp/out" || fail "link during the pass: the message does not say why: $(cat "$tmp/out")"
  expect_dir "$tmp/tree/Sub/Empty" "link during the pass"
  [ -f "$tmp/outside/precious.txt" ] || fail "link during the pass: precious.txt is gone"
  ;;
host-list)
  # The host reads the folder list that run.sh writes. A line that does not spell a folder's name
  # exactly refuses the whole list before anything is scanned; the folder it names and the
  # namesake it would become without its control character hold empty folders that a pass would
  # remove.
  host() { "$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$build/bin/nullnest-host.exe" "$@" </dev/null >"$tmp/out" 2>&1; }
  t=$tmp/list
  mkdir -p "$t/R"$'\r'/Empty "$t/R/Empty" "$t/T"$'\t'/Empty "$t/T/Empty" "$t/Zoë/Empty"
  echo data >"$t/Zoë/keep"
  win=Z:${t//\//\\}
  # CASE SAID LINE...
  refused_list() {
    printf '%s\n' "${@:3}" >"$t/folders.txt"
    host --auto --delete --folders-from "$win\\folders.txt"
    rc=$?
    [ $rc -eq 2 ] || fail "$1: exit $rc, expected a refusal: $(cat "$tmp/out")"
    grep -qF "$2" "$tmp/out" || fail "$1: the message does not say why: $(cat "$tmp/out")"
    ! grep -q 'autopilot:' "$tmp/out" || fail "$1: a pass ran: $(cat "$tmp/out")"
  }
  refused_list 'a carriage return at the end' 'line 1 holds the control character U+000D' "$win\\R"$'\r'
  refused_list 'a tab at the end' 'line 1 holds the control character U+0009' "$win\\T"$'\t'
  refused_list 'after a line that is right' 'line 2 holds the control character U+000D' "$win\\Zoë" "$win\\R"$'\r'
  refused_list 'not UTF-8' 'line 1 is not UTF-8' "$win\\Zo"$'\xeb'
  for p in "R"$'\r' R "T"$'\t' T Zoë; do expect_dir "$t/$p/Empty" "$(printf %q "$p") after the refused lists"; done
  # A list that is right, with a name beyond ASCII, is taken as it is.
  printf '%s\n' "$win\\Zoë" >"$t/folders.txt"
  host --auto --delete --folders-from "$win\\folders.txt" || fail "a list that is right: exit $? $(cat "$tmp/out")"
  expect_gone "$t/Zoë/Empty" "a list that is right"
  [ -f "$t/Zoë/keep" ] || fail "a list that is right: keep is gone"
  ;;
bind-mount)
  mkdir -p "$tmp/tree/Empty" "$tmp/tree/Mounted" "$tmp/outside/Inner"
  # A mount namespace of its own (unprivileged through a user namespace), so that the mount is
  # seen by nothing else and goes with it.
  if ! unshare -rm true 2>/dev/null; then
    echo "SKIP: no mount namespace can be made here"
    exit 77
  fi
  NN_RUN_TREE=$tmp unshare -rm bash -c 'mount --bind "$NN_RUN_TREE/outside" "$NN_RUN_TREE/tree/Mounted" &&
    bash "$0" --auto --delete "$NN_RUN_TREE/tree"' "$top/scripts/run.sh" >"$tmp/out" 2>&1
  rc=$?
  [ $rc -eq 3 ] || fail "bind mount: exit $rc, expected a refusal: $(cat "$tmp/out")"
  grep -q 'mount point' "$tmp/out" || fail "bind mount: the message does not say why: $(cat "$tmp/out")"
  expect_dir "$tmp/tree/Empty" "bind mount"
  expect_dir "$tmp/outside/Inner" "bind mount"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac

[ $failures -eq 0 ] && echo "run.sh $case: as expected"
[ $failures -eq 0 ]
