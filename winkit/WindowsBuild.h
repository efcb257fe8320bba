#pragma once
// The running Windows' build number.
#include <windows.h>

namespace winkit
{
// Windows 11's first build, which brought the compact context menu and its packaged verbs.
constexpr DWORD kFirstCompactMenuBuild = 22000;

// From RtlGetVersion, looked up at run time: GetVersionEx answers by the manifest, not by the
// system. 0 when it cannot be read.
DWORD WindowsBuild();
} // namespace winkit
