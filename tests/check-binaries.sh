#!/usr/bin/env bash
# Checks that the binaries are built for the expected machine, import from system DLLs only,
# export exactly the agreed names, carry no link time (two builds of one commit give the same
# bytes) and a version resource, and that the dialog library embeds its manifest once. Everything
# is read with llvm-readobj, which reads x64 and ARM64 alike.
# usage: check-binaries.sh READOBJ MACHINE Nullnest.dll NNExplorerMenu.dll host.exe NNSetupActions.dll
#   MACHINE  the COFF machine in hex as llvm-readobj prints it: 0x8664 (x64) or 0xAA64 (ARM64)
set -u
readobj=$1 machine=$2 nullnest=$3 menu=$4 host=$5 actions=$6
fail=0
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|uxtheme|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|ntdll|propsys|combase|version|bcrypt|ws2_32|rpcrt4|msi)\.dll$'

header() { "$readobj" --file-headers "$1" | sed -n "s/^[[:space:]]*$2: //p" | head -n 1; }
imports() { "$readobj" --coff-imports "$1" | sed -n 's/^[[:space:]]*Name: //p' | tr 'A-Z' 'a-z' | sort -u; }
# "ordinal name" per export, in ordinal order.
exports() {
  "$readobj" --coff-exports "$1" | awk '/^[[:space:]]*Ordinal: /{o=$2} /^[[:space:]]*Name: /{if ($2 != "") print o, $2}' | sort -n
}
names() { exports "$1" | awk '{print $2}' | sort; }
# The ids of one resource type (mingw-w64's objdump lists only the first few types of what lld links).
resource_ids() {
  "$readobj" --coff-resources "$1" | awk -v type="(ID $2)" '
    /^  Type: / {t = index($0, type) > 0; next}
    t && /^    Name: \(ID / {sub(/.*\(ID /, ""); sub(/\).*/, ""); print}'
}

for binary in "$nullnest" "$menu" "$host" "$actions"; do
  name=$(basename "$binary")
  [ -f "$binary" ] || { echo "FAIL: $binary is missing"; fail=1; continue; }
  built_for=$(header "$binary" Machine)
  [[ $built_for == *"($machine)"* ]] || { echo "FAIL: $name is built for ${built_for:-no machine}, not $machine"; fail=1; }
  stamp=$(header "$binary" TimeDateStamp)
  [[ $stamp == *"(0x0)" ]] || { echo "FAIL: $name carries the link time $stamp"; fail=1; }
  while read -r dll; do
    if ! [[ $dll =~ $system_dlls ]]; then
      echo "FAIL: $name imports $dll, which is not a system DLL"; fail=1
    fi
  done < <(imports "$binary")
  [ "$(resource_ids "$binary" 16)" = 1 ] || { echo "FAIL: $name carries no version resource (VERSIONINFO 1)"; fail=1; }
done

check_exports() {
  local binary=$1 expected=$2 lister=$3 actual
  actual=$($lister "$binary")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: $(basename "$binary") exports:"; echo "$actual"; echo "expected:"; echo "$expected"; fail=1
  fi
}
check_exports "$nullnest" "$(printf '1 run_nullnest\n2 run_nullnest2')" exports
# The COM server's exports are found by name; their ordinals are the linker's.
check_exports "$menu" "$(printf '%s\n' DllCanUnloadNow DllGetActivationFactory DllGetClassObject DllRegisterServer DllUnregisterServer)" names
check_exports "$host" "" names
check_exports "$actions" "$(printf '%s\n' NotifyAssociationsChanged RegisterCompactMenu UnregisterCompactMenu)" names

# The dialog library carries its manifest once, as resource 2, which its activation context names;
# a manifest the linker added beside it would be a second one.
manifests=$(resource_ids "$nullnest" 24 | tr '\n' ' ')
if [ "$manifests" != "2 " ]; then
  echo "FAIL: $(basename "$nullnest") carries manifests [${manifests% }], expected one, as resource 2"; fail=1
fi

[ $fail = 0 ] && echo "binaries: $machine, system imports only, exports as agreed, no link time, a version resource, one manifest"
exit $fail
