#!/usr/bin/env bash
# regsvr32 of the ARM64 NNExplorerMenu.dll under the arm64 Wine writes the same rows as the x64
# DLL under the x64 Wine (the server's path aside), and regsvr32 /u removes every one of them.
# usage: check-registration.sh BUILD X64_DLL
set -u
build=$(cd "$1" && pwd) x64_dll="Z:${2//\//\\}"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../../.." && pwd)
fail() { echo "FAIL: $*"; exit 1; }
class_id=$(python3 "$top/packaging/release.py" guid CLSID_NNContextMenuRoot) || fail "no class id"
class_id=${class_id#\{} class_id=${class_id%\}}
keys=("HKCR\\CLSID\\{$class_id}" 'HKCR\Directory\shellex\ContextMenuHandlers\Nullnest'
  'HKCR\Directory\Background\shellex\ContextMenuHandlers\Nullnest' 'HKCR\Drive\shellex\ContextMenuHandlers\Nullnest')
approved='HKLM\Software\Microsoft\Windows\CurrentVersion\Shell Extensions\Approved'

x64() { "$top/cmake/wine-run.sh" --prefix "$build/wineprefix" "$@"; }
arm64() { "$here/arm64-wine-run.sh" "$build" "$@"; }
# The rows below every key, the server's path written as <dll>; then the removal, after which no
# key and no approval is left.
rows() {
  local run=$1 dll=$2 key
  $run regsvr32 /s "$dll" >/dev/null 2>&1 || { echo "regsvr32 $dll failed"; return 1; }
  for key in "${keys[@]}"; do $run reg query "$key" /s 2>/dev/null || echo "no $key"; done
  $run reg query "$approved" /v "{$class_id}" 2>/dev/null || echo "no approval"
  $run regsvr32 /s /u "$dll" >/dev/null 2>&1 || { echo "regsvr32 /u $dll failed"; return 1; }
  for key in "${keys[@]}"; do $run reg query "$key" >/dev/null 2>&1 && echo "left after /u: $key"; done
  $run reg query "$approved" /v "{$class_id}" >/dev/null 2>&1 && echo "left after /u: the approval"
  return 0
}
normalise() { tr -d '\r' | sed -e "s/REG_SZ[[:space:]]*$(printf '%s' "$1" | sed 's/[\\.]/\\&/g')\$/REG_SZ    <dll>/" -e '/^$/d'; }

expected=$(rows x64 "$x64_dll" | normalise "$x64_dll") || fail "the x64 registration"
actual=$(rows arm64 'N:\arm64\bin\NNExplorerMenu.dll' | normalise 'N:\arm64\bin\NNExplorerMenu.dll') || fail "the ARM64 registration"
grep -q 'ThreadingModel' <<<"$expected" || fail "the x64 rows hold no ThreadingModel:"$'\n'"$expected"
if [ "$actual" != "$expected" ]; then
  echo "FAIL: the ARM64 server's rows differ from the x64 server's (< x64, > ARM64):"
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
echo "registration: the ARM64 server writes the x64 server's $(grep -c REG_SZ <<<"$expected") entries, and /u removes them"
