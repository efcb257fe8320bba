#!/usr/bin/env bash
# The release end to end: scripts/package.sh makes the packages of this build (version N), of the
# build's N+1 copies of the DLLs, and a signed set with a throw-away certificate made here; the
# signatures are checked with osslsigncode; then the installer tests run under Wine's msiexec in a
# prefix of their own, whose user name holds a space and an accented letter. The prefix and the
# packages are removed afterwards; the build's shared test prefix is never touched.
# usage: run-installer-tests.sh BUILD NEXT_VERSION installer_e2e_tests.exe [gtest args...]
set -u
build=$(cd "$1" && pwd) next_version=$2 program=$3
shift 3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$here/../../.." && pwd)
# Under the second Wine (scripts/wine10.sh), the prefix is the one its commands use.
work=$build/${NN_WINE_LEG:+$NN_WINE_LEG/}installer-test
prefix=$build/${NN_WINE_LEG:+$NN_WINE_LEG/}wineprefix-installer
fail() { echo "FAIL: $*"; exit 1; }
cleanup() {
  "$top/scripts/wine-prefix.sh" --stop "$prefix"
  rm -rf "$prefix" "$prefix.lock" "$prefix.users" "$prefix.tmp" "$work"
  [ -n "${again:-}" ] && [ "$again" != "$work/again" ] && rm -rf "$again"
}
trap cleanup EXIT
rm -rf "$work" "$prefix"
mkdir -p "$work/next-bin" "$work/keys"

version=$(python3 "$top/packaging/release.py" cmake-version) || fail "no project version"
package() { "$top/scripts/package.sh" "$@" 2>"$work/package.log" || { cat "$work/package.log"; return 1; }; }

package --bin "$build/bin" --out "$work/v1" || fail "packaging version $version"
cp "$build/bin/next/NNExplorerMenu.dll" "$build/bin/next/Nullnest.dll" "$build/bin/next/nullnest-host.exe" \
  "$build/bin/next/NNSetupActions.dll" "$work/next-bin/"
package --bin "$work/next-bin" --out "$work/v2" --version "$next_version" || fail "packaging version $next_version"
(cd "$work/v1" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the packages"

# The same binaries packaged once more, later, staged on another file system (a tmpfs lists a
# folder in another order than the build's disk) and in the C locale: the zip is the same file,
# and each MSI differs only in its package code (the summary's revision number, new for every
# package file).
again=$work/again
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" != "$(stat -f -c %T "$work")" ]; then
  again=$(mktemp -d /dev/shm/nullnest-again.XXXXXX) || fail "cannot make a folder on /dev/shm"
fi
sleep 1
LC_ALL=C package --bin "$build/bin" --out "$again" || fail "packaging version $version once more"
cmp -s "$work/v1/Nullnest-$version-x64.zip" "$again/Nullnest-$version-x64.zip" ||
  fail "the zip differs between two runs (the second in $again, LC_ALL=C)"
for msi in "Nullnest-$version-x64.msi" "Nullnest-$version-x64-allusers.msi"; do
  first=$(msiinfo suminfo "$work/v1/$msi" | sed -n 's/^Revision number (UUID): //p')
  second=$(msiinfo suminfo "$again/$msi" | sed -n 's/^Revision number (UUID): //p')
  [ -n "$first" ] && [ "$first" != "$second" ] || fail "$msi: package codes '$first' and '$second'"
  python3 -c 'import sys; a, b = (open(p, "rb").read() for p in sys.argv[1:3]); sys.exit(a != b.replace(sys.argv[4].encode(), sys.argv[3].encode()))' \
    "$work/v1/$msi" "$again/$msi" "$first" "$second" || fail "$msi differs between two runs beyond its package code"
done
[ "$again" = "$work/again" ] || rm -rf "$again"
echo "reproducible: the zip and both MSIs but for their package codes"

# The released binaries carry no time stamp either: those in the zip, in each MSI's cabinet, and
# the action library in its Binary table (stripping may write one in).
released=$work/released
mkdir -p "$released/zip"
(cd "$released/zip" && cmake -E tar xf "$work/v1/Nullnest-$version-x64.zip") || fail "cannot unpack the zip"
for msi in "Nullnest-$version-x64.msi" "Nullnest-$version-x64-allusers.msi"; do
  mkdir -p "$released/$msi" && msiextract -C "$released/$msi" "$work/v1/$msi" >/dev/null || fail "cannot extract $msi"
  msiinfo extract "$work/v1/$msi" Binary.SetupActions >"$released/$msi/NNSetupActions.dll" || fail "$msi has no action library"
done
checked=0
while IFS= read -r -d '' pe; do
  stamp=$(llvm-readobj-14 --file-headers "$pe" | sed -n 's/^ *TimeDateStamp: //p')
  [[ $stamp == *"(0x0)" ]] || fail "the released ${pe#"$released"/} carries the time stamp $stamp"
  checked=$((checked + 1))
done < <(find "$released" \( -name '*.dll' -o -name '*.exe' \) -print0)
[ "$checked" -ge 11 ] || fail "only $checked released binaries found"
echo "released binaries: no time stamp in any of $checked"

# Packaging stale binaries is refused: the N+1 DLLs under version N.
if package --bin "$work/next-bin" --out "$work/stale" >/dev/null; then fail "package.sh took DLLs of another version"; fi
grep -q "carries version $next_version.0, not $version.0" "$work/package.log" || fail "no clear message for stale DLLs"

# A throw-away code-signing certificate, made for this run only.
keys=$work/keys
# A subject of several parts, one with a comma: Windows spells it most specific part first, with
# its own short names (S, not ST) and the comma's value quoted, and the package's publisher must
# be exactly that.
publisher='CN=Nullnest Test Signing, O="Quillfen Software, Test", S=Berlin, C=DE'
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/C=DE/ST=Berlin/O=Quillfen Software, Test/CN=Nullnest Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$keys/key.pem" -out "$keys/cert.pem" 2>/dev/null || fail "openssl req"
openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -passout pass:"two words" -out "$keys/test.pfx" ||
  fail "openssl pkcs12"
NN_SIGN_PFX=$keys/test.pfx NN_SIGN_PASSWORD="two words" package --bin "$build/bin" --out "$work/signed" ||
  fail "signed packaging"
if NN_SIGN_PFX=$keys/test.pfx NN_SIGN_PASSWORD=wrong package --bin "$build/bin" --out "$work/badpass" >/dev/null; then
  fail "package.sh signed with a wrong password"
fi
mkdir -p "$work/signed/unzipped"
(cd "$work/signed/unzipped" && cmake -E tar xf "$work/signed/Nullnest-$version-x64.zip") || fail "cannot unpack the zip"
verify() { osslsigncode verify -CAfile "$keys/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }
for file in "$work/signed/Nullnest-$version-x64.msi" "$work/signed/Nullnest-$version-x64-allusers.msi" \
  "$work/signed/unzipped/NNExplorerMenu.dll" "$work/signed/unzipped/Nullnest.dll" "$work/signed/unzipped/NullnestMenu.msix"; do
  verify "$file" || { cat "$work/verify.log"; fail "$(basename "$file"): the signature does not verify"; }
  grep -q "Signature verification: ok" "$work/verify.log" || fail "$(basename "$file"): no verified signature"
done
# The check tells signed from unsigned.
if verify "$work/v1/Nullnest-$version-x64.msi"; then fail "an unsigned package verified"; fi
echo "signatures: both MSIs, both DLLs and the sparse package verify against the test certificate"

# The sparse package on its own terms, and the same file in both MSIs and the zip.
python3 "$here/check_sparse_package.py" "$work/signed/unzipped/NullnestMenu.msix" "$top" "$version" "$publisher" ||
  fail "the signed sparse package"
for msi in "$work/signed/Nullnest-$version-x64.msi" "$work/signed/Nullnest-$version-x64-allusers.msi"; do
  rm -rf "$work/extracted" && mkdir -p "$work/extracted" && msiextract -C "$work/extracted" "$msi" >/dev/null ||
    fail "cannot extract $(basename "$msi")"
  carried=$(find "$work/extracted" -name NullnestMenu.msix)
  [ -n "$carried" ] && cmp -s "$carried" "$work/signed/unzipped/NullnestMenu.msix" ||
    fail "$(basename "$msi") does not carry the zip's sparse package"
done
# The zip holds what the package's manifest names beside the package, and the documents the
# README links to.
for file in NNExplorerMenu.dll Nullnest.dll nullnest-host.exe Assets/Square44x44Logo.png Assets/Square150x150Logo.png \
  Assets/StoreLogo.png CHANGELOG.md; do
  [ -f "$work/signed/unzipped/$file" ] || fail "the zip has no $file"
done
for link in $(grep -o '](docs/[^)]*)' "$top/README.md" | sed 's/^](//; s/)$//' | sort -u); do
  [ -f "$work/signed/unzipped/$link" ] || fail "the zip has no $link, which the README links to"
done

# The prefix's user, whose profile folder becomes C:\users\Zoë Tester.
export USER="Zoë Tester"
winpath() { echo "Z:${1//\//\\}"; }
# The family of the unsigned packages' sparse package, from the manifest's publisher; for the
# well-known publisher of Windows' own packages this gives Windows' own family name.
family=$(python3 "$top/packaging/sparse_package.py" family "CN=Microsoft Corporation, O=Microsoft Corporation, L=Redmond, S=Washington, C=US")
[ "${family#*_}" = 8wekyb3d8bbwe ] || fail "publisher id $family, not Windows' 8wekyb3d8bbwe"
family=$(python3 "$top/packaging/sparse_package.py" family "CN=Quillfen Software") || fail "no package family"
signed_family=$(python3 "$top/packaging/sparse_package.py" family "$publisher") || fail "no package family"
NN_PACKAGE_FAMILY=$family NN_SIGNED_PACKAGE_FAMILY=$signed_family NN_PACKAGES=$(winpath "$work") NN_VERSION=$version NN_NEXT_VERSION=$next_version \
  "$top/cmake/wine-run.sh" --prefix "$prefix" "$program" "$@"
