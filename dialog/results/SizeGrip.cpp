#include "dialog/results/SizeGrip.h"

#include <utility>

SizeGrip::~SizeGrip()
{
    // The grip normally goes with its dialog first. Should it outlive this object, it must not
    // keep calling into it through its user data.
    if (m_grip && m_previousProc && ::IsWindow(m_grip))
    {
        ::SetWindowLongPtrW(m_grip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        ::SetWindowLongPtrW(m_grip, GWLP_USERDATA, 0);
    }
}

// One scroll bar wide and high at the window's DPI. The metrics are already in pixels of that DPI:
// scaling them again would make the grip half as big again at 144 DPI.
SIZE SizeGrip::GripSize() const
{
    return SIZE{m_screenDpi->SystemMetric(SM_CXVSCROLL), m_screenDpi->SystemMetric(SM_CYHSCROLL)};
}

void SizeGrip::Create(HWND dialog, std::shared_ptr<ScreenDpi> screenDpi)
{
    m_dialog = dialog;
    m_screenDpi = std::move(screenDpi);
    if (!m_screenDpi)
        return;
    const SIZE size = GripSize();
    // Not visible yet: it is shown once it sits in its corner.
    m_grip = ::CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_CLIPSIBLINGS | SBS_SIZEGRIP, 0, 0, size.cx, size.cy,
                               dialog, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!m_grip)
        return;
    ::SetWindowLongPtrW(m_grip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(m_grip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SizeGrip::GripWindowProc)));
    // Reposition shows it, unless the dialog is maximised already.
    Reposition();
}

void SizeGrip::Reposition()
{
    if (!m_grip)
        return;
    RECT client{};
    ::GetClientRect(m_dialog, &client);
    // The grip keeps the size it was made with; after a DPI change that differs from the
    // metrics scaled anew, and its own size is what puts it exactly into the corner.
    RECT own{};
    SIZE size = GripSize();
    if (::GetWindowRect(m_grip, &own))
        size = SIZE{own.right - own.left, own.bottom - own.top};
    // HWND_TOP: the grip stays above a control that has grown into the corner.
    ::SetWindowPos(m_grip, HWND_TOP, client.right - size.cx, client.bottom - size.cy, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    const bool maximised = ::IsZoomed(m_dialog) != FALSE;
    ::EnableWindow(m_grip, maximised ? FALSE : TRUE);
    ::ShowWindow(m_grip, maximised ? SW_HIDE : SW_SHOW);
}

LRESULT CALLBACK SizeGrip::GripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<SizeGrip*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    WNDPROC previous = self ? self->m_previousProc : nullptr;
    switch (message)
    {
    case WM_NCHITTEST:
        // The sizing cursor over the whole grip, and a press on it counts as one on the
        // bottom-right sizing border.
        return HTBOTTOMRIGHT;
    case WM_NCLBUTTONDOWN:
        // Left to the default handling, that press would size the grip itself, a child window
        // (Wine does exactly that): the dialog is what must follow the drag.
        if (wParam == HTBOTTOMRIGHT && self && self->m_dialog)
        {
            ::SendMessageW(self->m_dialog, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, lParam);
            return 0;
        }
        return previous ? ::CallWindowProcW(previous, window, message, wParam, lParam) : 0;
    case WM_DESTROY:
        if (!previous)
            return 0;
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_previousProc = nullptr;
        self->m_grip = nullptr;
        return ::CallWindowProcW(previous, window, message, wParam, lParam);
    default:
        return previous ? ::CallWindowProcW(previous, window, message, wParam, lParam) : 0;
    }
}
