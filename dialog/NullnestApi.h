#pragma once
// The dialog library's two exports, as the shell extension and the host call them.
#include <windows.h>

extern "C"
{
    // One complete pass over `count` folder paths: scan, review, delete, report.
    void run_nullnest(HWND owner, int count, const wchar_t* const* paths);
    void run_nullnest2(HWND owner, int count, const wchar_t* const* paths, bool fromBackground);
}

using RunNullnestFn = void (*)(HWND owner, int count, const wchar_t* const* paths);
using RunNullnest2Fn = void (*)(HWND owner, int count, const wchar_t* const* paths, bool fromBackground);
