#pragma once
// Stand-ins for GetDpiForWindow and GetSystemMetricsForDpi: Wine gives every window of a process
// the one system DPI, so a DPI change while a window is open cannot happen there.
#include <windows.h>

inline UINT g_fakeDpi = USER_DEFAULT_SCREEN_DPI;
inline HWND g_fakeDpiLastWindow = nullptr;

inline UINT WINAPI FakeDpiForWindow(HWND window)
{
    g_fakeDpiLastWindow = window;
    return g_fakeDpi;
}

// A metric at a DPI, as a system would give it: some pixels more at a higher DPI, but never the
// process's own metric scaled, so that a metric scaled twice shows.
inline int WINAPI FakeMetricsForDpi(int index, UINT dpi)
{
    return ::GetSystemMetrics(index) + static_cast<int>(dpi) / 48;
}
