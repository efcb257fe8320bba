<#
.SYNOPSIS
  Builds, signs and registers Nullnest's sparse package, which gives the Explorer command the
  package identity that the compact Windows 11 menu requires; or removes it again.

.DESCRIPTION
  Run on Windows 11 after the MSI has installed Nullnest. The package holds only this folder's
  AppxManifest.xml and Assets; its external location is the installed folder, where the MSI put
  NNExplorerMenu.dll, Nullnest.dll, nullnest-host.exe and the same Assets. MakeAppx and SignTool
  come from the Windows SDK. The certificate's subject must equal the manifest's Publisher
  ("CN=Quillfen Software"), and Windows must trust it (a self-signed one: import it into
  "Trusted People" of the local machine first).

.EXAMPLE
  .\Register-SparsePackage.ps1 -Certificate C:\keys\quillfen.pfx -Password (Read-Host -AsSecureString)
.EXAMPLE
  .\Register-SparsePackage.ps1 -Remove
#>
[CmdletBinding(DefaultParameterSetName = 'Register')]
param(
    [Parameter(ParameterSetName = 'Register', Mandatory = $true)] [string] $Certificate,
    [Parameter(ParameterSetName = 'Register', Mandatory = $true)] [SecureString] $Password,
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
    Copy-Item (Join-Path $PSScriptRoot 'AppxManifest.xml') $staging
    Copy-Item (Join-Path $PSScriptRoot 'Assets') $staging -Recurse
    # /nv: a sparse package names files it does not contain; skip that check.
    & $makeAppx pack /d $staging /p $package /nv /o
    if ($LASTEXITCODE -ne 0) { throw "MakeAppx failed ($LASTEXITCODE)" }

    $plain = [Runtime.InteropServices.Marshal]::PtrToStringBSTR([Runtime.InteropServices.Marshal]::SecureStringToBSTR($Password))
    $signArgs = @('sign', '/fd', 'SHA256', '/f', $Certificate, '/p', $plain)
    if ($TimestampUrl) { $signArgs += @('/tr', $TimestampUrl, '/td', 'SHA256') }
    & $signTool @signArgs $package
    if ($LASTEXITCODE -ne 0) { throw "SignTool failed ($LASTEXITCODE)" }

    Add-AppxPackage -Path $package -ExternalLocation $InstallDir
    Write-Host "Registered $packageName with external location $InstallDir"
}
finally {
    Remove-Item $staging -Recurse -Force -ErrorAction SilentlyContinue
}
