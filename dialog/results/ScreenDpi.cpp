#include "dialog/results/ScreenDpi.h"

#include <algorithm>
#include <climits>

ScreenDpi::ScreenDpi() = default;

ScreenDpi::ScreenDpi(DpiForWindowFn dpiForWindow, MetricsForDpiFn metricsForDpi)
    : m_lookUp(false), m_dpiForWindow(dpiForWindow), m_metricsForDpi(metricsForDpi)
{
}

ScreenDpi::~ScreenDpi() = default;

void ScreenDpi::Refresh(HWND window)
{
    if (!m_initialised)
    {
        // Looked up at run time: the library must load on systems older than the functions.
        // User32.dll is loaded already (the library imports it and the dialog is its window), so
        // its handle is borrowed and needs no owner.
        if (HMODULE user32 = m_lookUp ? ::GetModuleHandleW(L"User32.dll") : nullptr)
        {
            m_dpiForWindow =
                reinterpret_cast<DpiForWindowFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "GetDpiForWindow")));
            if (m_dpiForWindow)
                m_metricsForDpi = reinterpret_cast<MetricsForDpiFn>(
                    reinterpret_cast<void*>(::GetProcAddress(user32, "GetSystemMetricsForDpi")));
        }
        if (!m_dpiForWindow)
        {
            if (HDC screen = ::GetDC(nullptr))
            {
                const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
                ::ReleaseDC(nullptr, screen);
                if (dpi > 0)
                    m_dpi = static_cast<UINT>(dpi);
            }
        }
        m_initialised = true;
    }
    if (!m_dpiForWindow)
        return;
    const UINT dpi = m_dpiForWindow(window);
    // 0 answers a window that is not (or no longer) valid; keeping the last value keeps
    // Unscale from dividing by zero.
    if (dpi == 0 || dpi == m_dpi)
        return;
    const UINT old = m_dpi;
    m_dpi = dpi;
    // By index: a watcher told of the change may register another one.
    for (size_t i = 0; i < m_watchers.size(); ++i)
        m_watchers[i]->OnDpiChanged(old, dpi);
}

namespace
{
// A stored size near 2^31 scaled up must not wrap to a negative size: the system then makes the
// window as small as it can be. The largest int leaves the limit to the system.
int Saturated(long long value)
{
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
} // namespace

// 64-bit intermediates: a large pixel count times the DPI must not overflow a 32-bit int.
int ScaleToDpi(int value, UINT dpi)
{
    if (value <= 0)
        return value;
    if (dpi == 0)
        dpi = USER_DEFAULT_SCREEN_DPI;
    return Saturated((static_cast<long long>(value) * dpi + USER_DEFAULT_SCREEN_DPI / 2) / USER_DEFAULT_SCREEN_DPI);
}

int UnscaleFromDpi(int value, UINT dpi)
{
    if (value <= 0)
        return value;
    if (dpi == 0)
        dpi = USER_DEFAULT_SCREEN_DPI;
    return Saturated((static_cast<long long>(value) * USER_DEFAULT_SCREEN_DPI + dpi / 2) / dpi);
}

int ScreenDpi::SystemMetric(int index) const
{
    return m_metricsForDpi ? m_metricsForDpi(index, m_dpi) : ::GetSystemMetrics(index);
}

void ScreenDpi::AddWatcher(ScreenDpiWatcher* watcher)
{
    m_watchers.push_back(watcher);
}

void ScreenDpi::RemoveWatcher(ScreenDpiWatcher* watcher)
{
    auto found = std::find(m_watchers.begin(), m_watchers.end(), watcher);
    if (found != m_watchers.end())
        m_watchers.erase(found);
}
