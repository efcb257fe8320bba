#!/usr/bin/env bash
# Checks that the binaries import from system DLLs only, export exactly the agreed names, carry
# no link time (two builds of one commit give the same bytes), and that the dialog library embeds
# its manifest once.
# usage: check-binaries.sh OBJDUMP READOBJ Nullnest.dll NNExplorerMenu.dll host.exe NNSetupActions.dll
set -u
objdump=$1 readobj=$2 nullnest=$3 menu=$4 host=$5 actions=$6
fail=0
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|shlwapi|ole32|oleaut32|comctl32|comdlg32|uxtheme|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|ntdll|propsys|combase|version|bcrypt|ws2_32|rpcrt4|msi)\.dll$'

imports() { "$objdump" -p "$1" | sed -n "s/^[[:space:]]*DLL Name: //p" | tr 'A-Z' 'a-z' | sort -u; }
# Rows of the name table look like "	[   0] name": the index into the address table, which is
# the ordinal less the ordinal base. Prints "ordinal name".
exports() {
  "$objdump" -p "$1" | awk '/^Ordinal Base/{base=$3} /\[Ordinal\/Name Pointer\] Table/{t=1; next}
    t && /^[ \t]*\[/{gsub(/[\[\]]/," "); print $1 + base, $NF; next} t && NF==0{t=0}' | sort -n
}
names() { exports "$1" | awk '{print $2}' | sort; }

for binary in "$nullnest" "$menu" "$host" "$actions"; do
  stamp=$("$objdump" -p "$binary" | sed -n 's/^Time\/Date[[:space:]]*//p' | head -n 1)
  [ "$stamp" = "Thu Jan  1 00:00:00 1970" ] || { echo "FAIL: $(basename "$binary") carries the link time $stamp"; fail=1; }
  while read -r dll; do
    if ! [[ $dll =~ $system_dlls ]]; then
      echo "FAIL: $(basename "$binary") imports $dll, which is not a system DLL"; fail=1
    fi
  done < <(imports "$binary")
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

# The ids of one resource type, read with llvm-readobj (mingw-w64's objdump lists only the first
# few types of what lld links).
resource_ids() {
  "$readobj" --coff-resources "$1" | awk -v type="(ID $2)" '
    /^  Type: / {t = index($0, type) > 0; next}
    t && /^    Name: \(ID / {sub(/.*\(ID /, ""); sub(/\).*/, ""); print}'
}
# The dialog library carries its manifest once, as resource 2, which its activation context names;
# a manifest the linker added beside it would be a second one.
manifests=$(resource_ids "$nullnest" 24 | tr '\n' ' ')
if [ "$manifests" != "2 " ]; then
  echo "FAIL: $(basename "$nullnest") carries manifests [${manifests% }], expected one, as resource 2"; fail=1
fi

[ $fail = 0 ] && echo "binaries: system imports only, exports as agreed, no link time, one manifest"
exit $fail
