#!/usr/bin/env bash
# Runs scripts/run.sh as a user does, on trees of its own, against the build tree under test.
# usage: run-script-test.sh BUILD_DIR CASE
#   passes     a dry run, a --delete run and the server of the prefix they share (Wine, display)
#   refusals   what run.sh refuses before any Wine process starts
#   mapping    folders that Wine cannot name exactly, refused before the pass (Wine, no window)
#   many-roots more roots than a command line holds, all reached by a --delete pass (display)
#   option-names  folders named like options of cd (-P, -L, -e) are those folders (display)
#   after-first-check  a link or a swapped folder on the way made right after the first check
#              (display)
#   link-during-pass  a link made in the tree, or a folder above it swapped for a link, while the
#              results dialog waits ends the pass (display)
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

  # A name or path holding a control character, beside the namesake that Wine or the host's list
  # reader would take for it once the character is dropped; both hold an empty folder that a pass
  # would remove. CASE GIVEN NAMESAKE SAID, with GIVEN relative to a tree of the case's own.
  control_case() {
    local t=$tmp/control-$1 given=$2 namesake=$3 said=$4 opts shown
    shown=$(printf %q "$t/$given")
    for opts in "--auto --delete" "--auto"; do
      # shellcheck disable=SC2086
      run $opts "$t/$given"
      rc=$?
      [ $rc -eq 3 ] || fail "$1 ($opts): exit $rc, expected a refusal: $(cat "$tmp/out")"
      grep -qF "refusing " "$tmp/out" && grep -qF "$shown" "$tmp/out" && grep -qF "$said" "$tmp/out" ||
        fail "$1 ($opts): the message does not say why: $(cat "$tmp/out")"
      ! grep -q 'autopilot:' "$tmp/out" || fail "$1 ($opts): a pass ran: $(cat "$tmp/out")"
    done
    expect_dir "$t/$given/Empty" "$1"
    expect_dir "$t/$namesake/Empty" "$1 (the namesake)"
  }
  mkdir -p "$tmp/control-cr/R"$'\r'/Empty "$tmp/control-cr/R/Empty"
  control_case cr R$'\r' R 'a carriage return'
  mkdir -p "$tmp/control-tab/T"$'\t'/Empty "$tmp/control-tab/T/Empty"
  control_case tab T$'\t' T 'a tab'
  mkdir -p "$tmp/control-lf/L"$'\n'/Empty "$tmp/control-lf/L/Empty"
  control_case lf L$'\n' L 'a line break'
  mkdir -p "$tmp/control-esc/E"$'\e'x/Empty "$tmp/control-esc/Ex/Empty"
  control_case esc E$'\e'x Ex 'the control character U+001B'
  mkdir -p "$tmp/control-del/D"$'\x7f'/Empty "$tmp/control-del/D/Empty"
  control_case del D$'\x7f' D 'the control character U+007F'
  # In the real path only: the folder is given through a link to a folder named so.
  mkdir -p "$tmp/control-real/C"$'\r'/In/Empty "$tmp/control-real/C/In/Empty"
  ln -s C$'\r' "$tmp/control-real/via"
  control_case real via/In C/In "the real path of $tmp/control-real/via/In"
  # The folder for the pictures is refused the same way, before it is made.
  mkdir -p "$tmp/control-shots/Only/Empty"
  run --auto "$tmp/control-shots/Only" --screenshots "$tmp/control-shots/pics"$'\r'
  rc=$?
  [ $rc -eq 3 ] && grep -qF 'a carriage return' "$tmp/out" || fail "screenshot folder with a carriage return: exit $rc: $(cat "$tmp/out")"
  [ ! -e "$tmp/control-shots/pics"$'\r' ] || fail "screenshot folder with a carriage return: it was made"

  # Usage errors end the script before anything runs. An option the host does not know would
  # reach it as a folder that none of the checks saw.
  echo data >"$tmp/real-file"
  mkdir -p "$tmp/-P/Empty"
  while IFS='|' read -r what args; do
    # shellcheck disable=SC2086
    (cd "$tmp" && run $args)
    rc=$?
    [ $rc -eq 2 ] || fail "$what: exit $rc, expected 2: $(cat "$tmp/out")"
  done <<EOF
screenshots without a folder|--auto --screenshots
a folder that does not exist|--auto $tmp/does-not-exist
a file given as folder|--auto $tmp/real-file
an option the host does not know|--auto --delete -P
EOF
  expect_dir "$tmp/-P/Empty" "an option the host does not know"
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
option-names)
  # Folders named like options of cd and realpath, given after -- from the folder that holds them:
  # each is that folder (cd -P alone goes to the home). The home is one of the case's own, so that
  # a pass reaching it deletes nothing of the user's.
  mkdir -p "$tmp/home/Empty" "$tmp/names"
  echo data >"$tmp/home/keep"
  for name in -P -L -e; do
    mkdir -p "$tmp/names/$name/Empty"
    echo data >"$tmp/names/$name/keep"
  done
  (cd "$tmp/names" && HOME=$tmp/home run --auto --delete -- -P -L -e) || fail "folders named as options: exit $? $(cat "$tmp/out")"
  for name in -P -L -e; do
    expect_gone "$tmp/names/$name/Empty" "the folder $name"
    [ -f "$tmp/names/$name/keep" ] || fail "the folder $name: keep is gone"
  done
  expect_dir "$tmp/home/Empty" "the home"
  ;;
after-first-check)
  # A change made right after run.sh's first search for links, by a find put before the real one
  # on the path: the way a link made as the prefix starts comes after the first check. Each tree
  # holds empty folders that a pass reaching them would remove.
  #   CASE|MADE|GIVEN|CHANGE|EXIT|SAID|KEPT|GONE (paths relative to the case's tree)
  mkdir -p "$tmp/bin"
  cat >"$tmp/bin/find" <<'EOF'
#!/usr/bin/env bash
/usr/bin/find "$@"
rc=$?
case " $* " in
  *" -type l "*) if mkdir "$NN_TEST_TREE/.changed" 2>/dev/null; then (cd "$NN_TEST_TREE" && eval "$NN_TEST_CHANGE"); fi ;;
esac
exit $rc
EOF
  chmod +x "$tmp/bin/find"
  while IFS='|' read -r name made given change expected said kept gone; do
    t=$tmp/$name
    mkdir -p "$t"
    (cd "$t" && eval "$made")
    PATH=$tmp/bin:$PATH NN_TEST_TREE=$t NN_TEST_CHANGE=$change run --auto --delete "$t/$given"
    rc=$?
    [ -d "$t/.changed" ] || fail "$name: the change was never made: $(cat "$tmp/out")"
    [ $rc -eq "$expected" ] || fail "$name: exit $rc, expected $expected: $(cat "$tmp/out")"
    [ -z "$said" ] || grep -qF "$said" "$tmp/out" || fail "$name: the message does not say why: $(cat "$tmp/out")"
    [ "$expected" -eq 0 ] || ! grep -q 'autopilot:' "$tmp/out" || fail "$name: a pass ran: $(cat "$tmp/out")"
    for p in $kept; do [ -e "$t/$p" ] || fail "$name: $p is gone"; done
    for p in $gone; do expect_gone "$t/$p" "$name"; done
  done <<'CASES'
file link named desktop.ini|mkdir -p tree/Sub/Empty outside && echo data >outside/precious.txt|tree|ln -s ../../outside/precious.txt tree/Sub/desktop.ini|3|symbolic link|tree/Sub/Empty outside/precious.txt|
a folder above swapped for a link|mkdir -p W/C/tree/Sub/Empty O/tree/Sub/Empty|W/C/tree|mv W/C W/C.old && ln -s ../O W/C|3|no longer leads to the folder checked|W/C.old/tree/Sub/Empty O/tree/Sub/Empty|
a link on the way retargeted|mkdir -p real/R/Empty other/R/Empty && echo data >real/R/keep && echo data >other/R/keep && ln -s real lnk|lnk/R|ln -sfn other lnk|0||real/R/keep other/R/Empty|real/R/Empty
CASES
  ;;
link-during-pass)
  # At a display without --auto the results dialog waits for the user, who may press Delete
  # minutes later; a file link named desktop.ini made in the tree meanwhile, or a folder above
  # the one given swapped for a link, ends the pass.
  #   CASE|MADE|GIVEN|CHANGE|SAID|KEPT (paths relative to the case's tree)
  while IFS='|' read -r name made given change said kept; do
    t=$tmp/$name
    mkdir -p "$t"
    (cd "$t" && eval "$made")
    setsid bash "$top/scripts/run.sh" "$t/$given" </dev/null >"$tmp/out" 2>&1 &
    runner=$!
    # The host starts only after the refusals and the mapping: a change made before would be
    # refused.
    for _ in $(seq 600); do pgrep -g "$runner" -f nullnest-host.exe >/dev/null && break; sleep 0.1; done
    pgrep -g "$runner" -f nullnest-host.exe >/dev/null || fail "$name: the host never started: $(cat "$tmp/out")"
    sleep 2
    (cd "$t" && eval "$change")
    for _ in $(seq 300); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$runner" 2>/dev/null; then
      fail "$name: the pass went on for 30 s after the change: $(cat "$tmp/out")"
      kill -- -"$runner"
    fi
    wait "$runner"
    rc=$?
    [ $rc -eq 4 ] || fail "$name: exit $rc, expected 4: $(cat "$tmp/out")"
    grep -qF "$t/$said" "$tmp/out" || fail "$name: the message does not say why: $(cat "$tmp/out")"
    for p in $kept; do [ -e "$t/$p" ] || fail "$name: $p is gone"; done
  done <<'CASES'
a file link in the tree|mkdir -p tree/Sub/Empty outside && echo data >outside/precious.txt|tree|ln -s ../../outside/precious.txt tree/Sub/desktop.ini|tree/Sub/desktop.ini appeared in the tree|tree/Sub/Empty outside/precious.txt
a folder above swapped for a link|mkdir -p W/C/tree/Sub/Empty O/tree/Sub/Empty|W/C/tree|mv W/C W/C.old && ln -s ../O W/C|W/C/tree no longer led to the folder checked|W/C.old/tree/Sub/Empty O/tree/Sub/Empty
CASES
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
