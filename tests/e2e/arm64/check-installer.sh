#!/usr/bin/env bash
# The ARM64 release: scripts/package.sh makes both architectures' packages from this build and the
# ARM64 build; their tables are read back (the ARM64 summary's Template, each package's own product
# code under the one upgrade code, the x64 package's refusal on other processors naming its ARM64
# counterpart, the same sparse package in both), and under the arm64 Wine the ARM64 per-user package
# installs, registers the ARM64 server, runs its custom actions, and uninstalls without a trace,
# while the x64 package is refused there. Whatever a case installed is removed on every way out.
# usage: check-installer.sh BUILD ARM64_BIN
set -u
build=$(cd "$1" && pwd) arm64_bin=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../../.." && pwd)
work=$build/arm64-msi
fail() { echo "FAIL: $*"; exit 1; }
run() { "$here/arm64-wine-run.sh" "$build" "$@"; }
installed=
cleanup() {
  [ -n "$installed" ] && run msiexec /qn /x "$installed" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
version=$(python3 "$top/packaging/release.py" cmake-version) || fail "no project version"
class_id=$(python3 "$top/packaging/release.py" guid CLSID_NNContextMenuRoot) || fail "no class id"

"$top/scripts/package.sh" --bin "$build/bin" --arm64-bin "$arm64_bin" --out "$work" 2>"$work/package.log" ||
  { cat "$work/package.log"; fail "packaging both architectures"; }
for name in x64 x64-allusers arm64 arm64-allusers; do
  [ -f "$work/Nullnest-$version-$name.msi" ] || fail "no Nullnest-$version-$name.msi"
done
[ -f "$work/Nullnest-$version-arm64.zip" ] || fail "no Nullnest-$version-arm64.zip"
(cd "$work" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
grep -q "Nullnest-$version-arm64.zip" "$work/SHA256SUMS" || fail "SHA256SUMS leaves out the ARM64 zip"

suminfo() { msiinfo suminfo "$work/Nullnest-$version-$1.msi" | sed -n "s/^$2: //p"; }
property() { msiinfo export "$work/Nullnest-$version-$1.msi" Property | awk -F'\t' -v p="$2" '$1 == p {print $2}'; }
declare -A codes
for name in x64 x64-allusers arm64 arm64-allusers; do
  template=$(suminfo "$name" Template)
  case $name in x64*) want='x64;1033' ;; *) want='Arm64;1033' ;; esac
  [ "$template" = "$want" ] || fail "$name: Template '$template', not '$want'"
  [ "$(property "$name" UpgradeCode)" = "$(property x64 UpgradeCode)" ] || fail "$name: another upgrade code"
  codes[$name]=$(property "$name" ProductCode)
done
[ "$(printf '%s\n' "${codes[@]}" | sort -u | wc -l)" = 4 ] || fail "the four packages share product codes: ${codes[*]}"
[ "$(suminfo arm64 'Revision number (UUID)')" != "$(suminfo x64 'Revision number (UUID)')" ] || fail "the x64 and ARM64 packages share a package code"
# The x64 packages refuse other processors and name the ARM64 package of their own flavour.
for flavour in "" -allusers; do
  row=$(msiinfo export "$work/Nullnest-$version-x64$flavour.msi" LaunchCondition | grep -F 'Msix64')
  [[ $row == "Installed OR Msix64"$'\t'*"Nullnest-$version-arm64$flavour.msi instead."* ]] ||
    fail "x64$flavour: no refusal naming Nullnest-$version-arm64$flavour.msi: '$row'"
  ! msiinfo export "$work/Nullnest-$version-arm64$flavour.msi" LaunchCondition | grep -qF Msix64 ||
    fail "arm64$flavour refuses by the x64 condition"
done
# The same neutral sparse package inside both architectures' packages, and ARM64 binaries.
for name in x64 arm64; do
  mkdir -p "$work/x-$name" && msiextract -C "$work/x-$name" "$work/Nullnest-$version-$name.msi" >/dev/null || fail "cannot extract $name"
done
cmp -s "$(find "$work/x-x64" -name NullnestMenu.msix)" "$(find "$work/x-arm64" -name NullnestMenu.msix)" ||
  fail "the two architectures carry different sparse packages"
msiinfo extract "$work/Nullnest-$version-arm64.msi" Binary.SetupActions >"$work/x-arm64/NNSetupActions.dll" || fail "no action library"
for file in NNExplorerMenu.dll Nullnest.dll nullnest-host.exe NNSetupActions.dll; do
  headers=$(llvm-readobj-14 --file-headers "$(find "$work/x-arm64" -name "$file")")
  grep -q 'IMAGE_FILE_MACHINE_ARM64 ' <<<"$headers" || fail "the ARM64 package's $file is not ARM64"
  grep -q 'TimeDateStamp: .*(0x0)$' <<<"$headers" || fail "the ARM64 package's $file carries a time stamp"
done
echo "tables: Templates, four product codes under one upgrade code, the x64 refusal, one sparse package"

# Under the arm64 Wine. HKCU and HKLM classes are where the flavours write; HKCR shows both.
server_key() { echo "$1\\Software\\Classes\\CLSID\\$class_id\\InProcServer32"; }
prefix=$build/wineprefix-arm64
user=${USER:-$(id -un)}
# The per-user flavour only: Debian's arm64 Wine 8 leaves ProgramFiles64Folder undefined for an
# ARM64 package, so the per-machine one lands in C:\Nullnest there and its removal looks elsewhere
# (docs/wine-gaps.md); its tables are the per-user one's but for the scope.
for case in "arm64 HKCU drive_c/users/$user/AppData/Local/Programs/Nullnest"; do
  read -r name root folder <<<"$case"
  msi="N:\\arm64-msi\\Nullnest-$version-$name.msi"
  installed=$msi
  run msiexec /qn /i "$msi" /l*v "N:\\arm64-msi\\$name.log" >/dev/null 2>&1 || fail "$name: msiexec /i exited $?"
  server=$(run reg query "$(server_key $root)" 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
  [[ $server == *'\NNExplorerMenu.dll' ]] || fail "$name: no server registered below $root (got '$server')"
  [ -f "$prefix/$folder/NNExplorerMenu.dll" ] || fail "$name: nothing installed in $folder"
  llvm-readobj-14 --file-headers "$prefix/$folder/NNExplorerMenu.dll" | grep -q 'IMAGE_FILE_MACHINE_ARM64 ' ||
    fail "$name: the installed server is not ARM64"
  # The ARM64 action library ran: it logs why it skips the package registration under Wine.
  iconv -f UTF-16LE -t UTF-8 "$work/$name.log" 2>/dev/null | grep -q 'Nullnest: RegisterCompactMenu skipped' ||
    grep -aq 'Nullnest: RegisterCompactMenu skipped' "$work/$name.log" || fail "$name: the custom action left no line in the log"
  run msiexec /qn /x "$msi" >/dev/null 2>&1 || fail "$name: msiexec /x exited $?"
  installed=
  run reg query "$(server_key $root)" >/dev/null 2>&1 && fail "$name: the server key is left after removal"
  [ -e "$prefix/$folder" ] && fail "$name: $folder is left after removal"
done
echo "arm64 Wine: the ARM64 per-user package installed, registered and removed"
installed="N:\\arm64-msi\\Nullnest-$version-x64.msi"
if run msiexec /qn /i "$installed" >/dev/null 2>&1; then fail "the x64 package installed under the arm64 Wine"; fi
run reg query "$(server_key HKCU)" >/dev/null 2>&1 && fail "the refused x64 package registered its server"
installed=
echo "arm64 Wine: the x64 package is refused"
