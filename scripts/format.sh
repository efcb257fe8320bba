#!/usr/bin/env bash
# Checks every tracked .cpp and .h file against the checked-in .clang-format; --fix rewrites the
# files that differ. Exit status: 0 all formatted (or fixed), 1 some differ, 2 no clang-format.
#   scripts/format.sh          check only, naming each file and line that differs
#   scripts/format.sh --fix    rewrite in place
# NN_SOURCE_DIR names another checkout to work on (the script's own test uses one).
set -u
top=$(cd "${NN_SOURCE_DIR:-$(dirname "$0")/..}" && pwd)
fix=
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: scripts/format.sh [--fix]" >&2; exit 2 ;;
esac
# The rules were written for clang-format 14 (Debian 12's); other versions may lay lines out
# differently.
clang_format=${NN_CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}
if [ -z "$clang_format" ]; then
  echo "format: clang-format not found (scripts/install-prereqs.sh installs it)" >&2
  exit 2
fi
cd "$top" || exit 2
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || exit 0
if [ -n "$fix" ]; then
  "$clang_format" -i --style=file "${files[@]}" || exit 1
  exit 0
fi
# --dry-run with --Werror reports each difference as file:line and fails.
if ! "$clang_format" --dry-run --Werror --style=file "${files[@]}"; then
  echo "format: files differ from .clang-format; scripts/format.sh --fix rewrites them" >&2
  exit 1
fi
