#include "winkit/SubclassedWindow.h"

#include <utility>

namespace winkit
{
SubclassedWindow::~SubclassedWindow()
{
    Detach();
}

bool SubclassedWindow::Attach(HWND window)
{
    Detach();
    if (!window || ::GetWindowLongPtrW(window, GWLP_USERDATA) != 0)
        return false;
    const auto previous = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC));
    if (!previous)
        return false;
    // In place before our procedure is: it may be called at once.
    m_attachment = new Attachment{this, previous};
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_attachment));
    m_window = window;
    ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedWindow::StaticWindowProc));
    return true;
}

void SubclassedWindow::Detach()
{
    if (!m_window)
        return;
    HWND window = std::exchange(m_window, nullptr);
    Attachment* attachment = std::exchange(m_attachment, nullptr);
    if (IsOnTop(window))
    {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(attachment->previous));
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete attachment;
    }
    else
    {
        // Another procedure went on top of ours and may still call it: the chain stays, and ours
        // passes every message on until the window goes, when the attachment is freed.
        attachment->object = nullptr;
    }
}

bool SubclassedWindow::IsOnTop(HWND window)
{
    return ::GetWindowLongPtrW(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SubclassedWindow::StaticWindowProc);
}

LRESULT SubclassedWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return Default(message, wParam, lParam);
}

LRESULT SubclassedWindow::Default(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(m_attachment->previous, m_window, message, wParam, lParam);
}

LRESULT CALLBACK SubclassedWindow::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* attachment = reinterpret_cast<Attachment*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!attachment)
        return ::DefWindowProcW(window, message, wParam, lParam);
    const WNDPROC previous = attachment->previous;
    if (message == WM_NCDESTROY)
    {
        // The window's last message: the attachment goes now whoever sits on top, and an object
        // still attached lets go of the window.
        if (SubclassedWindow* object = attachment->object)
        {
            object->m_window = nullptr;
            object->m_attachment = nullptr;
        }
        if (IsOnTop(window))
            ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete attachment;
        return ::CallWindowProcW(previous, window, message, wParam, lParam);
    }
    if (!attachment->object)
        return ::CallWindowProcW(previous, window, message, wParam, lParam);
    return attachment->object->WindowProc(message, wParam, lParam);
}
} // namespace winkit
