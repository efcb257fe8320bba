#pragma once
// The running Windows' build number.
#include <windows.h>

namespace winkit
{
// From RtlGetVersion, looked up at run time: GetVersionEx answers by the manifest, not by the
// system. 0 when it cannot be read.
DWORD WindowsBuild();
} // namespace winkit
