#include "dialog/exports/NullnestRun.h"
#include "nullnest/NullnestApi.h"
#include "winkit/Module.h"

// Our own module is the resource module of every pass: dialog templates, menu, strings, icon
// and manifest are looked up in it, whatever module loaded us.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        winkit::SetResourceModule(instance);
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

void run_nullnest(HWND owner, int count, const wchar_t* const* paths)
{
    run_nullnest2(owner, count, paths, false);
}

void run_nullnest2(HWND owner, int count, const wchar_t* const* paths, bool fromBackground)
{
    RunNullnestPass(owner, count, paths, fromBackground);
}
