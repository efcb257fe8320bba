/*
 * Asks ntdll for the system version and returns its build number, or 0 when the function is not
 * found or reports failure.
 */
#include "winkit/WindowsBuild.h"

namespace winkit
{
DWORD WindowsBuild()
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    auto getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    return getVersion && getVersion(&info) == 0 ? info.dwBuildNumber : 0;
}
} // namespace winkit
