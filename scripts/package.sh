#!/usr/bin/env bash
# Builds the release into build/dist/: the per-user and the per-machine MSI, a zip of the two DLLs
# with the README and the Windows 11 sparse package sources, and SHA256SUMS. Every file name
# carries the project version (CMakeLists.txt).
#
# Signing: when NN_SIGN_PFX names a PFX file (its password in NN_SIGN_PASSWORD, empty if none),
# the binaries and the MSIs are signed with Authenticode, SHA-256, and time-stamped when
# NN_SIGN_TIMESTAMP_URL names a time-stamp server. Without NN_SIGN_PFX everything stays unsigned.
#
# usage: package.sh [--bin DIR] [--out DIR] [--version A.B.C]
#   --bin      package the binaries of DIR instead of building (they must carry the version)
#   --out      write into DIR instead of build/dist
#   --version  the version to package (default: the project version)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
release() { python3 "$top/packaging/release.py" "$@"; }
die() { echo "package: $*" >&2; exit 1; }

bin= out=$build/dist version=
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=${2:?--bin needs a folder}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --version) version=${2:?--version needs a version}; shift 2 ;;
    *) die "unknown argument $1 (see the head of $0)" ;;
  esac
done

if [ -z "$bin" ]; then
  nn_build || die "the build failed"
  bin=$build/bin
fi
"$top/scripts/install-prereqs.sh" || die "the prerequisites could not be installed"
[ -n "$version" ] || version=$(release cmake-version) || die "no project version"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "version $version is not A.B.C"

for file in NNExplorerMenu.dll Nullnest.dll nullnest-host.exe NNSetupActions.dll; do
  [ -f "$bin/$file" ] || die "$bin/$file is missing"
done
# A package must hold the binaries of its own version, never a stale build.
pe_files=(NNExplorerMenu.dll Nullnest.dll nullnest-host.exe NNSetupActions.dll)
for file in "${pe_files[@]}"; do
  stamped=$(release pe-version "$bin/$file") || die "$bin/$file has no version resource"
  [ "$stamped" = "$version.0" ] || die "$bin/$file carries version $stamped, not $version.0: rebuild it"
done

# Two runs on the same binaries give the same packages (but for each MSI's package code, which
# Windows Installer wants new for every package file): every time stamp a package keeps is this
# one, the last commit's time unless SOURCE_DATE_EPOCH says otherwise.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=$(stat -c %Y "$top/CMakeLists.txt")
fi
export SOURCE_DATE_EPOCH

# Windows Installer documents its GUIDs in upper case; ClassIds.h keeps the code's spelling.
upgrade_code=$(release guid NN_INSTALLER_UPGRADE_CODE) || exit 1
upgrade_code=${upgrade_code^^}
class_id=$(release guid CLSID_NNContextMenuRoot) || exit 1

mkdir -p "$out" || die "cannot make $out"
out=$(cd "$out" && pwd)
stage=$out/.stage
rm -rf "$stage"
rm -f "$out"/Nullnest-*.msi "$out"/Nullnest-*.zip "$out/SHA256SUMS"
mkdir -p "$stage/bin" "$stage/zip/sparse-package" "$stage/Assets"
trap 'rm -rf "$stage"' EXIT

# The build keeps its debugging information; a release does not.
for file in NNExplorerMenu.dll Nullnest.dll nullnest-host.exe NNSetupActions.dll; do
  x86_64-w64-mingw32-strip -o "$stage/bin/$file" "$bin/$file" || die "cannot strip $file"
done

sign() {
  [ -n "${NN_SIGN_PFX:-}" ] || return 0
  local file=$1 args=(sign -pkcs12 "$NN_SIGN_PFX" -h sha256 -n Nullnest -in "$1" -out "$1.signed")
  [ -n "${NN_SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$NN_SIGN_TIMESTAMP_URL")
  # The password goes through a descriptor, never onto the command line.
  osslsigncode "${args[@]}" -readpass <(printf '%s' "${NN_SIGN_PASSWORD:-}") >"$stage/sign.log" 2>&1 || {
    cat "$stage/sign.log" >&2
    die "signing $(basename "$file") with $NN_SIGN_PFX failed"
  }
  mv "$1.signed" "$1"
}
if [ -n "${NN_SIGN_PFX:-}" ]; then
  [ -f "$NN_SIGN_PFX" ] || die "NN_SIGN_PFX: $NN_SIGN_PFX is not a file"
  echo "package: signing with $NN_SIGN_PFX" >&2
else
  echo "package: NN_SIGN_PFX is not set; the binaries and installers stay unsigned" >&2
fi
for file in NNExplorerMenu.dll Nullnest.dll nullnest-host.exe NNSetupActions.dll; do sign "$stage/bin/$file"; done

# The Windows 11 menu's sparse package. Its publisher is the signing certificate's subject exactly
# as Windows spells it (Windows refuses a package whose publisher differs); unsigned, it keeps the
# manifest's own, and Windows will not register it.
publisher=$(sed -n 's/.*<Identity [^>]*Publisher="\([^"]*\)".*/\1/p' "$top/packaging/sparse-package/AppxManifest.xml")
if [ -n "${NN_SIGN_PFX:-}" ]; then
  # APPX signing came with osslsigncode 2.6 (Debian 12 has it in its backports suite).
  ossl_version=$(osslsigncode --version 2>/dev/null | sed -n '1s/^osslsigncode \([0-9][0-9.]*\).*/\1/p')
  printf '%s\n' 2.6 "$ossl_version" | sort -V -C ||
    die "osslsigncode ${ossl_version:-?} cannot sign the sparse package; 2.6 or later can (scripts/install-prereqs.sh installs it)"
  openssl pkcs12 -in "$NN_SIGN_PFX" -clcerts -nokeys -passin file:<(printf '%s\n' "${NN_SIGN_PASSWORD:-}") 2>"$stage/sign.log" |
    openssl x509 -outform DER -out "$stage/signer.der" 2>>"$stage/sign.log" || { cat "$stage/sign.log" >&2; die "cannot read the certificate of $NN_SIGN_PFX"; }
  publisher=$(python3 "$top/packaging/sparse_package.py" publisher "$stage/signer.der") || die "cannot read the certificate's subject"
fi
python3 "$top/packaging/sparse_package.py" build "$top" "$version" "$publisher" "$stage/bin/NullnestMenu.msix" ||
  die "cannot build the sparse package"
sign "$stage/bin/NullnestMenu.msix"
family=$(python3 "$top/packaging/sparse_package.py" family "$publisher") || die "cannot name the sparse package's family"

# wixl takes only paths relative to the folder it runs in: everything the package holds is staged.
cp "$top/dialog/resources/Nullnest.ico" "$stage/" && cp "$top"/packaging/sparse-package/Assets/*.png "$stage/Assets/" ||
  die "cannot stage the icon and the logos"
# The cabinet and the zip keep the files' times.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + || die "cannot set the times of the staged files"
msi_name() { if [ "$1" = perUser ]; then echo "Nullnest-$version-x64.msi"; else echo "Nullnest-$version-x64-allusers.msi"; fi; }
for scope in perUser perMachine; do
  msi=$out/$(msi_name $scope)
  (cd "$stage" && wixl -a x64 -o "$msi" \
    -D Scope=$scope -D Version="$version" -D ProductCode="$(release product-code "$upgrade_code" "$version" $scope)" \
    -D UpgradeCode="$upgrade_code" -D ClassId="$class_id" -D PackageFamily="$family" -D BinDir=bin -D SetupActions=bin/NNSetupActions.dll \
    -D IconFile=Nullnest.ico -D AssetsDir=Assets "$top/packaging/msi/Nullnest.wxs") >"$stage/wixl.log" 2>&1 || { cat "$stage/wixl.log" >&2; die "wixl failed for $scope"; }
  # wixl knows no MajorUpgrade Schedule and removes the older version after InstallFinalize.
  # Removing it right after InstallInitialize takes the old files away first and keeps the
  # removal inside the installation's transaction: a failed upgrade restores the old version.
  msibuild "$msi" -q "UPDATE InstallExecuteSequence SET Sequence = 1501 WHERE Action = 'RemoveExistingProducts'" ||
    die "cannot schedule the major upgrade in $msi"
  release msi-dates "$msi" "$SOURCE_DATE_EPOCH" || die "cannot set the summary times of $msi"
  # wixl leaves the File table's Version empty, and Windows Installer then takes any versioned
  # file already in the folder for newer than ours and keeps it. The PE files carry their own.
  for file in "${pe_files[@]}"; do
    [ "$file" = NNSetupActions.dll ] && continue
    msibuild "$msi" -q "UPDATE File SET Version = '$version.0', Language = '1033' WHERE FileName = '$file'" ||
      die "cannot set the version of $file in $msi"
  done
  sign "$msi"
done

# The zip is an install folder as the sparse package expects it (the files its manifest names, the
# built package), with the documents the README links to and the package's sources.
mkdir -p "$stage/zip/Assets" "$stage/zip/docs"
cp "$stage/bin/NNExplorerMenu.dll" "$stage/bin/Nullnest.dll" "$stage/bin/nullnest-host.exe" "$stage/bin/NullnestMenu.msix" \
  "$top/README.md" "$top/CHANGELOG.md" "$stage/zip/" &&
  cp "$stage"/Assets/*.png "$stage/zip/Assets/" &&
  cp "$top"/docs/*.md "$top"/docs/*.png "$stage/zip/docs/" &&
  cp -r "$top/packaging/sparse-package/." "$stage/zip/sparse-package/" || die "cannot stage the zip"
find "$stage/zip" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage/zip" && cmake -E tar cf "$out/Nullnest-$version-x64.zip" --format=zip -- *) || die "cannot make the zip"

(cd "$out" && sha256sum -- Nullnest-"$version"-*.msi Nullnest-"$version"-x64.zip >SHA256SUMS) || die "cannot write SHA256SUMS"
echo "package: $out" >&2
(cd "$out" && ls -l -- Nullnest-"$version"-* SHA256SUMS) >&2
