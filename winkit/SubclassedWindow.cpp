#include "winkit/SubclassedWindow.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace winkit
{
namespace
{
// The windows of this thread whose procedure is ours (a window belongs to the thread that made
// it), with the object attached (null once detached while another procedure was put on top of
// ours) and the procedure ours replaced. A handful at most, so a plain list is the fastest lookup.
struct Attachment
{
    HWND window;
    SubclassedWindow* object;
    WNDPROC previous;
};
thread_local std::vector<Attachment> t_attached;

Attachment* Lookup(HWND window)
{
    for (auto& entry : t_attached)
        if (entry.window == window)
            return &entry;
    return nullptr;
}

void Forget(HWND window)
{
    t_attached.erase(std::remove_if(t_attached.begin(), t_attached.end(),
                                    [window](const Attachment& entry) { return entry.window == window; }),
                     t_attached.end());
}
} // namespace

SubclassedWindow::~SubclassedWindow()
{
    Detach();
}

bool SubclassedWindow::Attach(HWND window)
{
    Detach();
    if (!window || Lookup(window))
        return false;
    m_previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (!m_previous)
        return false;
    // Registered first: our procedure may be called as soon as it is in place.
    t_attached.push_back({window, this, m_previous});
    m_window = window;
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedWindow::StaticWindowProc));
    return true;
}

void SubclassedWindow::Detach()
{
    if (!m_window)
        return;
    // Put the procedure back only if nobody put another on top of ours meanwhile; otherwise the
    // chain stays and ours passes every message on until the window goes.
    if (::GetWindowLongPtrW(m_window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SubclassedWindow::StaticWindowProc))
        Forget(m_window);
    else if (Attachment* entry = Lookup(m_window))
        entry->object = nullptr;
    if (!Lookup(m_window))
        ::SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    m_window = nullptr;
}

LRESULT SubclassedWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT SubclassedWindow::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(m_previous, m_window, message, wParam, lParam);
}

LRESULT CALLBACK SubclassedWindow::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Attachment* entry = Lookup(window);
    if (!entry)
        return ::DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC previous = entry->previous;
    if (message == WM_NCDESTROY)
    {
        if (entry->object)
            entry->object->Detach();
        Forget(window);
        return ::CallWindowProcW(previous, window, message, wParam, lParam);
    }
    if (!entry->object)
        return ::CallWindowProcW(previous, window, message, wParam, lParam);
    return entry->object->WindowProc(message, wParam, lParam);
}
} // namespace winkit
