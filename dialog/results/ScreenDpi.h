#pragma once
// The DPI of one dialog's window, and the conversions between pixels and 96-DPI units.
// Distances that must survive a move to a screen with another DPI are kept in 96-DPI units
// and turned into pixels with the value of the moment.
#include <windows.h>
#include <vector>

// 96-DPI units to pixels at `dpi` and back, rounded to the nearest; 0 and negative values pass
// unchanged, and a result beyond the int range is the largest int. A dpi of 0 counts as 96.
int ScaleToDpi(int value, UINT dpi);
int UnscaleFromDpi(int value, UINT dpi);

class ScreenDpi
{
public:
    // Told when the window's DPI has changed; registered objects are not owned.
    class ScreenDpiWatcher
    {
    public:
        virtual void OnDpiChanged(UINT oldDpi, UINT newDpi) = 0;

    protected:
        ~ScreenDpiWatcher() = default;
    };

    using DpiForWindowFn = UINT(WINAPI*)(HWND);
    using MetricsForDpiFn = int(WINAPI*)(int, UINT);

    // Looks GetDpiForWindow and GetSystemMetricsForDpi up in User32.dll at the first Refresh;
    // without GetDpiForWindow (before Windows 10 1607) the screen's DPI is read once and then
    // stays.
    ScreenDpi();
    // Uses the given functions instead of the lookup; null behaves as a system without them.
    explicit ScreenDpi(DpiForWindowFn dpiForWindow, MetricsForDpiFn metricsForDpi = nullptr);
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;
    ~ScreenDpi();

    // Brings the value up to date for the window and tells the watchers about a change.
    void Refresh(HWND window);
    UINT Dpi() const { return m_dpi; }

    // 96-DPI units to pixels at the current DPI and back (ScaleToDpi, UnscaleFromDpi).
    int Scale(int value) const { return ScaleToDpi(value, m_dpi); }
    int Unscale(int value) const { return UnscaleFromDpi(value, m_dpi); }

    // A system metric (SM_CXVSCROLL, ...) in pixels at the current DPI. The metrics of
    // GetSystemMetrics are those of the process's own DPI (already scaled in a DPI-aware
    // process), so they are not scaled again: without GetSystemMetricsForDpi that value is it.
    int SystemMetric(int index) const;

    void AddWatcher(ScreenDpiWatcher* watcher);
    // Removes the first entry equal to `watcher`, if any.
    void RemoveWatcher(ScreenDpiWatcher* watcher);

private:
    UINT m_dpi = USER_DEFAULT_SCREEN_DPI;
    std::vector<ScreenDpiWatcher*> m_watchers;
    bool m_initialised = false;
    bool m_lookUp = true;
    DpiForWindowFn m_dpiForWindow = nullptr;
    MetricsForDpiFn m_metricsForDpi = nullptr;
};
