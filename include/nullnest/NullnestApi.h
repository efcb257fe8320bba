#pragma once
// The dialog library's two exports, as the shell extension and the host call them, and the names
// every part of the product shows or looks for.
#include <windows.h>

namespace nullnest
{
// The caption of every window and box the product shows, in both libraries. The command's
// title, the registry keys and the installer's rows have names of their own, so that a new
// caption cannot move a key that installed systems know.
inline constexpr wchar_t kCaption[] = L"Nullnest";
// The dialog library, loaded from the caller's own folder.
inline constexpr wchar_t kLibraryName[] = L"Nullnest.dll";
} // namespace nullnest

extern "C"
{
    // One complete pass over `count` folder paths: scan, review, delete, report.
    void run_nullnest(HWND owner, int count, const wchar_t* const* paths);
    void run_nullnest2(HWND owner, int count, const wchar_t* const* paths, bool fromBackground);
}

using RunNullnestFn = void (*)(HWND owner, int count, const wchar_t* const* paths);
using RunNullnest2Fn = void (*)(HWND owner, int count, const wchar_t* const* paths, bool fromBackground);
