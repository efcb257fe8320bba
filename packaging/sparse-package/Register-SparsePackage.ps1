<#
.SYNOPSIS
  Registers Nullnest's sparse package, which gives the Explorer command the package identity that
  the compact Windows 11 menu requires; or removes it again.

.DESCRIPTION
  Run on Windows 11 after Nullnest is installed. The package's external location is the installed
  folder, where NNExplorerMenu.dll, Nullnest.dll, nullnest-host.exe and the Assets are.

  Without -Certificate it registers the signed package the release put into that folder
  (NullnestMenu.msix). With -Certificate it builds the package here from this folder's
  AppxManifest.xml and Assets instead, with the certificate's subject as the publisher, and signs
  it (MakeAppx and SignTool come from the Windows SDK). Either way Windows must trust the signing
  certificate (a self-signed one: import it into "Trusted People" of the local machine first).

  The package's family is recorded below HKCU\Software\Quillfen Software\Nullnest, where the
  classic menu handler looks for it: with the package registered, the classic menu leaves folders
  to the compact menu and keeps drives.

.EXAMPLE
  .\Register-SparsePackage.ps1
.EXAMPLE
  .\Register-SparsePackage.ps1 -Certificate C:\keys\quillfen.pfx -Password (Read-Host -AsSecureString)
.EXAMPLE
  .\Register-SparsePackage.ps1 -Remove
#>
[CmdletBinding(DefaultParameterSetName = 'Register')]
param(
    [Parameter(ParameterSetName = 'Register')] [string] $Certificate,
    [Parameter(ParameterSetName = 'Register')] [SecureString] $Password,
    # The installed folder: the per-user install by default, else the per-machine one.
    [Parameter(ParameterSetName = 'Register')] [string] $InstallDir,
    [Parameter(ParameterSetName = 'Register')] [string] $TimestampUrl,
    [Parameter(ParameterSetName = 'Remove', Mandatory = $true)] [switch] $Remove
)
$ErrorActionPreference = 'Stop'
$packageName = 'QuillfenSoftware.Nullnest'

if ($Remove) {
    $installed = Get-AppxPackage -Name $packageName
    if ($installed) { $installed | Remove-AppxPackage; Write-Host "Removed $($installed.PackageFullName)" }
    else { Write-Host "$packageName is not registered" }
    return
}

if (-not $InstallDir) {
    foreach ($candidate in @("$env:LOCALAPPDATA\Programs\Nullnest", "$env:ProgramFiles\Nullnest")) {
        if (Test-Path (Join-Path $candidate 'NNExplorerMenu.dll')) { $InstallDir = $candidate; break }
    }
    if (-not $InstallDir) { throw 'Nullnest is not installed: install the MSI first, or give -InstallDir' }
}
foreach ($file in @('NNExplorerMenu.dll', 'Nullnest.dll', 'nullnest-host.exe', 'Assets\Square44x44Logo.png')) {
    if (-not (Test-Path (Join-Path $InstallDir $file))) { throw "$InstallDir has no $file" }
}

function Save-Family {
    $family = (Get-AppxPackage -Name $packageName).PackageFamilyName
    if (-not $family) { return }
    $key = 'HKCU:\Software\Quillfen Software\Nullnest'
    # New-Item -Force would empty an existing key (it holds the results dialog's size).
    if (-not (Test-Path $key)) { New-Item -Path $key | Out-Null }
    Set-ItemProperty -Path $key -Name 'CompactMenuPackageFamily' -Value $family
}

if (-not $Certificate) {
    $built = Join-Path $InstallDir 'NullnestMenu.msix'
    if (-not (Test-Path $built)) { throw "$InstallDir has no NullnestMenu.msix: give -Certificate to build and sign one here" }
    Add-AppxPackage -Path $built -ExternalLocation $InstallDir
    Save-Family
    Write-Host "Registered $packageName with external location $InstallDir"
    return
}
if (-not $Password) { throw 'give -Password with -Certificate' }

function Find-SdkTool([string] $name) {
    $kits = Join-Path ${env:ProgramFiles(x86)} 'Windows Kits\10\bin'
    $tool = Get-ChildItem -Path $kits -Filter $name -Recurse -ErrorAction SilentlyContinue |
        Where-Object { $_.DirectoryName -like '*\x64' } | Sort-Object FullName | Select-Object -Last 1
    if (-not $tool) { throw "$name not found below ${kits}: install the Windows SDK" }
    return $tool.FullName
}
$makeAppx = Find-SdkTool 'makeappx.exe'
$signTool = Find-SdkTool 'signtool.exe'

$staging = Join-Path ([IO.Path]::GetTempPath()) "nullnest-sparse-$PID"
$package = Join-Path ([IO.Path]::GetTempPath()) 'Nullnest-sparse.msix'
New-Item -ItemType Directory -Path $staging -Force | Out-Null
try {
    $plain = [Runtime.InteropServices.Marshal]::PtrToStringBSTR([Runtime.InteropServices.Marshal]::SecureStringToBSTR($Password))
    # Windows takes the package only when its publisher is the signer's subject as Windows spells it.
    $signer = New-Object System.Security.Cryptography.X509Certificates.X509Certificate2($Certificate, $plain)
    [xml] $manifest = Get-Content -Raw (Join-Path $PSScriptRoot 'AppxManifest.xml')
    $manifest.Package.Identity.Publisher = $signer.Subject
    $manifest.Save((Join-Path $staging 'AppxManifest.xml'))
    Copy-Item (Join-Path $PSScriptRoot 'Assets') $staging -Recurse
    # /nv: a sparse package names files it does not contain; skip that check.
    & $makeAppx pack /d $staging /p $package /nv /o
    if ($LASTEXITCODE -ne 0) { throw "MakeAppx failed ($LASTEXITCODE)" }

    $signArgs = @('sign', '/fd', 'SHA256', '/f', $Certificate, '/p', $plain)
    if ($TimestampUrl) { $signArgs += @('/tr', $TimestampUrl, '/td', 'SHA256') }
    & $signTool @signArgs $package
    if ($LASTEXITCODE -ne 0) { throw "SignTool failed ($LASTEXITCODE)" }

    Add-AppxPackage -Path $package -ExternalLocation $InstallDir
    Save-Family
    Write-Host "Registered $packageName with external location $InstallDir"
}
finally {
    Remove-Item $staging -Recurse -Force -ErrorAction SilentlyContinue
}
