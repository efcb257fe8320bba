#include "winkit/SubclassedWindow.h"

#include <commctrl.h>

namespace winkit
{
namespace
{
// One id for every subclass of this kind; the object travels in the reference data.
constexpr UINT_PTR kSubclassId = 0x4E4E5357; // "NNSW"
} // namespace

SubclassedWindow::~SubclassedWindow()
{
    Detach();
}

bool SubclassedWindow::Attach(HWND window)
{
    Detach();
    if (!window || !::SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    m_window = window;
    return true;
}

void SubclassedWindow::Detach()
{
    if (m_window)
        ::RemoveWindowSubclass(m_window, SubclassProc, kSubclassId);
    m_window = nullptr;
}

LRESULT SubclassedWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT SubclassedWindow::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::DefSubclassProc(m_window, message, wParam, lParam);
}

LRESULT CALLBACK SubclassedWindow::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                DWORD_PTR data)
{
    auto* self = reinterpret_cast<SubclassedWindow*>(data);
    if (message == WM_NCDESTROY)
    {
        ::RemoveWindowSubclass(window, SubclassProc, kSubclassId);
        if (self)
            self->m_window = nullptr;
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    if (!self || self->m_window != window)
        return ::DefSubclassProc(window, message, wParam, lParam);
    return self->WindowProc(message, wParam, lParam);
}
} // namespace winkit
