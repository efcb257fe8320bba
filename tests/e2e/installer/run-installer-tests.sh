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
work=$build/installer-test
prefix=$build/wineprefix-installer
fail() { echo "FAIL: $*"; exit 1; }
cleanup() {
  "$top/scripts/wine-prefix.sh" --stop "$prefix"
  rm -rf "$prefix" "$prefix.lock" "$prefix.users" "$prefix.tmp" "$work"
}
trap cleanup EXIT
rm -rf "$work" "$prefix"
mkdir -p "$work/next-bin" "$work/keys"

version=$(python3 "$top/packaging/release.py" cmake-version) || fail "no project version"
package() { "$top/scripts/package.sh" "$@" 2>"$work/package.log" || { cat "$work/package.log"; return 1; }; }

package --bin "$build/bin" --out "$work/v1" || fail "packaging version $version"
cp "$build/bin/next/NNExplorerMenu.dll" "$build/bin/next/Nullnest.dll" "$build/bin/nullnest-host.exe" \
  "$build/bin/NNSetupActions.dll" "$work/next-bin/"
package --bin "$work/next-bin" --out "$work/v2" --version "$next_version" || fail "packaging version $next_version"
(cd "$work/v1" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match the packages"

# Packaging stale binaries is refused: the N+1 DLLs under version N.
if package --bin "$work/next-bin" --out "$work/stale" >/dev/null; then fail "package.sh took DLLs of another version"; fi
grep -q "carries version $next_version.0, not $version.0" "$work/package.log" || fail "no clear message for stale DLLs"

# A throw-away code-signing certificate, made for this run only.
keys=$work/keys
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Nullnest Test Signing" \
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
  "$work/signed/unzipped/NNExplorerMenu.dll" "$work/signed/unzipped/Nullnest.dll"; do
  verify "$file" || { cat "$work/verify.log"; fail "$(basename "$file"): the signature does not verify"; }
  grep -q "Signature verification: ok" "$work/verify.log" || fail "$(basename "$file"): no verified signature"
done
# The check tells signed from unsigned.
if verify "$work/v1/Nullnest-$version-x64.msi"; then fail "an unsigned package verified"; fi
echo "signatures: both MSIs and both DLLs verify against the test certificate"

# The prefix's user, whose profile folder becomes C:\users\Zoë Tester.
export USER="Zoë Tester"
winpath() { echo "Z:${1//\//\\}"; }
NN_PACKAGES=$(winpath "$work") NN_VERSION=$version NN_NEXT_VERSION=$next_version \
  "$top/cmake/wine-run.sh" --prefix "$prefix" "$program" "$@"
