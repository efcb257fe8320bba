#!/usr/bin/env bash
# Builds the release into build/dist/, for x64 and for ARM64: per architecture the per-user and the
# per-machine MSI and a zip of the two DLLs with the README and the Windows 11 sparse package
# sources; and SHA256SUMS. Every file name carries the project version (CMakeLists.txt) and the
# architecture (x64, arm64).
#
# Signing: when NN_SIGN_PFX names a PFX file (its password in NN_SIGN_PASSWORD, empty if none),
# the binaries and the MSIs are signed with Authenticode, SHA-256, and time-stamped when
# NN_SIGN_TIMESTAMP_URL names a time-stamp server. Without NN_SIGN_PFX everything stays unsigned.
#
# usage: package.sh [--bin DIR] [--arm64-bin DIR] [--out DIR] [--version A.B.C]
#   --bin      package the x64 binaries of DIR instead of building (they must carry the version);
#              without --arm64-bin as well, only the x64 packages are made
#   --arm64-bin  the ARM64 binaries to package beside them (default when building: build/arm64/bin)
#   --out      write into DIR instead of build/dist
#   --version  the version to package (default: the project version)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
release() { python3 "$top/packaging/release.py" "$@"; }
die() { echo "package: $*" >&2; exit 1; }

bin= arm64_bin= out=$build/dist version=
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=${2:?--bin needs a folder}; shift 2 ;;
    --arm64-bin) arm64_bin=${2:?--arm64-bin needs a folder}; shift 2 ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --version) version=${2:?--version needs a version}; shift 2 ;;
    *) die "unknown argument $1 (see the head of $0)" ;;
  esac
done

if [ -z "$bin" ]; then
  nn_build || die "the build failed"
  bin=$build/bin
  if [ -z "$arm64_bin" ]; then
    nn_build_arm64 || die "the ARM64 build failed"
    arm64_bin=$arm64_build/bin
  fi
fi
declare -A bins=([x64]=$bin)
archs=(x64)
if [ -n "$arm64_bin" ]; then bins[arm64]=$arm64_bin; archs+=(arm64); fi
"$top/scripts/install-prereqs.sh" || die "the prerequisites could not be installed"
[ -n "$version" ] || version=$(release cmake-version) || die "no project version"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "version $version is not A.B.C"

pe_files=(NNExplorerMenu.dll Nullnest.dll nullnest-host.exe NNSetupActions.dll)
# Each architecture's binaries are its own, and of the package's version, never a stale build.
declare -A machines=([x64]=AMD64 [arm64]=ARM64)
for arch in "${archs[@]}"; do
  for file in "${pe_files[@]}"; do
    path=${bins[$arch]}/$file
    [ -f "$path" ] || die "$path is missing"
    stamped=$(release pe-version "$path") || die "$path has no version resource"
    [ "$stamped" = "$version.0" ] || die "$path carries version $stamped, not $version.0: rebuild it"
    llvm-readobj-14 --file-headers "$path" | grep -q "IMAGE_FILE_MACHINE_${machines[$arch]} " ||
      die "$path is not built for $arch"
  done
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
mkdir -p "$stage/bin" "$stage/Assets"
trap 'rm -rf "$stage"' EXIT

# The build keeps its debugging information; a release does not. Each architecture's binaries
# go through its own toolchain's strip (llvm's cannot read what GNU ld links). GNU strip writes
# SOURCE_DATE_EPOCH, or the time of day, into a PE header's time stamp: 0 keeps it empty, as the
# linker left it.
declare -A strips=([x64]=x86_64-w64-mingw32-strip [arm64]=llvm-strip-14)
for arch in "${archs[@]}"; do
  mkdir -p "$stage/$arch/bin"
  for file in "${pe_files[@]}"; do
    SOURCE_DATE_EPOCH=0 "${strips[$arch]}" -o "$stage/$arch/bin/$file" "${bins[$arch]}/$file" || die "cannot strip $arch $file"
  done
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
for arch in "${archs[@]}"; do
  for file in "${pe_files[@]}"; do sign "$stage/$arch/bin/$file"; done
done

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
# The sparse package is neutral: the same file goes into both architectures' packages.
cp "$top/dialog/resources/Nullnest.ico" "$stage/" && cp "$top"/packaging/sparse-package/Assets/*.png "$stage/Assets/" ||
  die "cannot stage the icon and the logos"
for arch in "${archs[@]}"; do cp "$stage/bin/NullnestMenu.msix" "$stage/$arch/bin/" || die "cannot stage the sparse package"; done
# The cabinet and the zip keep the files' times.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + || die "cannot set the times of the staged files"
msi_name() { if [ "$2" = perUser ]; then echo "Nullnest-$version-$1.msi"; else echo "Nullnest-$version-$1-allusers.msi"; fi; }
for arch in "${archs[@]}"; do
  for scope in perUser perMachine; do
    msi=$out/$(msi_name "$arch" $scope)
    # The x64 package names the ARM64 package of its flavour in its refusal on ARM64 Windows.
    (cd "$stage" && wixl -a x64 -o "$msi" \
      -D Arch="$arch" -D Arm64Package="$(msi_name arm64 $scope)" \
      -D Scope=$scope -D Version="$version" -D ProductCode="$(release product-code "$upgrade_code" "$version" $scope "$arch")" \
      -D UpgradeCode="$upgrade_code" -D ClassId="$class_id" -D PackageFamily="$family" -D BinDir="$arch/bin" \
      -D SetupActions="$arch/bin/NNSetupActions.dll" -D IconFile=Nullnest.ico -D AssetsDir=Assets "$top/packaging/msi/Nullnest.wxs") \
      >"$stage/wixl.log" 2>&1 || { cat "$stage/wixl.log" >&2; die "wixl failed for $arch $scope"; }
    # wixl knows no ARM64: the package is built as x64 (the same 64-bit registry view and folders)
    # and its summary's Template then names ARM64, which Windows Installer installs on ARM64 only.
    if [ "$arch" = arm64 ]; then
      msibuild "$msi" -s "Nullnest $version" "Quillfen Software" "Arm64;1033" || die "cannot mark $msi as ARM64"
    fi
    # wixl writes an action marked Execute="rollback" as an immediate one: the rollback actions get
    # their type's in-script and rollback bits (0x400, 0x100) beside the DLL (1), return-ignored
    # (0x40) and, per machine, not impersonated (0x800) ones.
    if [ $scope = perUser ]; then rollback_type=$((0x541)); else rollback_type=$((0xD41)); fi
    msibuild "$msi" -q "UPDATE CustomAction SET Type = $rollback_type WHERE Action = 'RollbackRegisterCompactMenu' OR Action = 'RollbackUnregisterCompactMenu'" ||
      die "cannot mark the rollback actions in $msi"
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
done

# The zip is an install folder as the sparse package expects it (the files its manifest names, the
# built package), with the documents the README links to and the package's sources.
for arch in "${archs[@]}"; do
  zip=$stage/zip-$arch
  mkdir -p "$zip/Assets" "$zip/docs" "$zip/sparse-package"
  cp "$stage/$arch/bin/NNExplorerMenu.dll" "$stage/$arch/bin/Nullnest.dll" "$stage/$arch/bin/nullnest-host.exe" \
    "$stage/bin/NullnestMenu.msix" "$top/README.md" "$top/CHANGELOG.md" "$zip/" &&
    cp "$stage"/Assets/*.png "$zip/Assets/" &&
    cp "$top"/docs/*.md "$top"/docs/*.png "$zip/docs/" &&
    cp -r "$top/packaging/sparse-package/." "$zip/sparse-package/" || die "cannot stage the $arch zip"
  find "$zip" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  # The members in one order whatever the file system's listing order and the locale's collation.
  (cd "$zip" && find . -type f -printf '%P\n' | LC_ALL=C sort >"$stage/zip-$arch.list") || die "cannot list the $arch zip"
  (cd "$zip" && cmake -E tar cf "$out/Nullnest-$version-$arch.zip" --format=zip --files-from="$stage/zip-$arch.list") ||
    die "cannot make the $arch zip"
done

(cd "$out" && sha256sum -- Nullnest-"$version"-*.msi Nullnest-"$version"-*.zip >SHA256SUMS) || die "cannot write SHA256SUMS"
echo "package: $out" >&2
(cd "$out" && ls -l -- Nullnest-"$version"-* SHA256SUMS) >&2
