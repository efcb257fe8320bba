#pragma once
// A stand-in for GetDpiForWindow: Wine gives every window of a process the one system DPI, so a
// DPI change while a window is open cannot happen there.
#include <windows.h>

inline UINT g_fakeDpi = USER_DEFAULT_SCREEN_DPI;
inline HWND g_fakeDpiLastWindow = nullptr;

inline UINT WINAPI FakeDpiForWindow(HWND window)
{
    g_fakeDpiLastWindow = window;
    return g_fakeDpi;
}
