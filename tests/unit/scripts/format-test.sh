#!/usr/bin/env bash
# The format script on a checkout of its own: a tracked file that breaks the rules fails the
# check and is named, an untracked one is none of its business, --fix rewrites the tracked one
# only, and the check passes afterwards.
set -u
top=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cp "$top/.clang-format" "$work/"
mkdir -p "$work/a"
printf 'int Good()\n{\n    return 1;\n}\n' > "$work/a/Good.cpp"
printf 'int  Bad( ) { int* p=nullptr; return p?1:0; }\n' > "$work/a/Bad.h"
printf 'int  Untracked( ) {return 0;}\n' > "$work/Loose.cpp"
git -C "$work" init -q && git -C "$work" add .clang-format a || fail "git init"

out=$(NN_SOURCE_DIR=$work bash "$top/scripts/format.sh" 2>&1); rc=$?
[ "$rc" = 1 ] || fail "check on a misformatted file answered $rc: $out"
[[ $out == *a/Bad.h* ]] || fail "the misformatted file is not named: $out"
[[ $out != *Good.cpp* && $out != *Loose.cpp* ]] || fail "a formatted or untracked file is named: $out"

NN_SOURCE_DIR=$work bash "$top/scripts/format.sh" --fix || fail "--fix failed"
cmp -s "$work/a/Bad.h" <(printf 'int  Bad( ) { int* p=nullptr; return p?1:0; }\n') && fail "--fix left the file as it was"
[ "$(cat "$work/Loose.cpp")" = 'int  Untracked( ) {return 0;}' ] || fail "--fix touched an untracked file"
out=$(NN_SOURCE_DIR=$work bash "$top/scripts/format.sh" 2>&1) || fail "check after --fix: $out"

NN_SOURCE_DIR=$work NN_CLANG_FORMAT= PATH=/nonexistent /bin/bash "$top/scripts/format.sh" >/dev/null 2>&1; rc=$?
[ "$rc" = 2 ] || fail "without clang-format the script answered $rc"
echo "format script: ok"
