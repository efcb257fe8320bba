#pragma once
// The server's two class identifiers. They are fixed for good: installers, the registry and a
// package registration of the Windows 11 command name them, so they never change.
#include <windows.h>

// The classic context-menu handler; the one class that DllRegisterServer writes.
// {40dfadc2-c822-4645-bb20-d635168ed0da}
inline constexpr CLSID CLSID_NNContextMenuRoot = {0x40dfadc2, 0xc822, 0x4645, {0xbb, 0x20, 0xd6, 0x35, 0x16, 0x8e, 0xd0, 0xda}};

// The Windows 11 Explorer command. Answered by DllGetClassObject, registered by nothing here:
// Explorer learns of it from a package registration outside this library.
// {cd4a68c9-d6ba-43a1-b90d-a3485d3c80ca}
inline constexpr CLSID CLSID_NNExplorerCommand = {0xcd4a68c9, 0xd6ba, 0x43a1, {0xb9, 0x0d, 0xa3, 0x48, 0x5d, 0x3c, 0x80, 0xca}};

// Not a class: the installer's upgrade code. Every version of both installer packages (per user
// and per machine) carries it, so that a newer package finds an older one and replaces it. Fixed
// for good like the class ids; packaging/msi/Nullnest.wxs is given this value when it is built.
// {5187ea42-4099-4a81-815f-6236c7078fab}
inline constexpr GUID NN_INSTALLER_UPGRADE_CODE = {0x5187ea42, 0x4099, 0x4a81, {0x81, 0x5f, 0x62, 0x36, 0xc7, 0x07, 0x8f, 0xab}};
