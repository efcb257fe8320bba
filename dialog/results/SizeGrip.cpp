#include "dialog/results/SizeGrip.h"

#include <utility>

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
    HWND grip = ::CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_CLIPSIBLINGS | SBS_SIZEGRIP, 0, 0, size.cx, size.cy,
                                  dialog, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!grip)
        return;
    // A grip that cannot be subclassed would size itself rather than the dialog: none then.
    if (!Attach(grip))
    {
        ::DestroyWindow(grip);
        return;
    }
    // Reposition shows it, unless the dialog is maximised already.
    Reposition();
}

void SizeGrip::Reposition()
{
    HWND grip = Handle();
    if (!grip)
        return;
    RECT client{};
    ::GetClientRect(m_dialog, &client);
    // The grip keeps the size it was made with; after a DPI change that differs from the
    // metrics scaled anew, and its own size is what puts it exactly into the corner.
    RECT own{};
    SIZE size = GripSize();
    if (::GetWindowRect(grip, &own))
        size = SIZE{own.right - own.left, own.bottom - own.top};
    // HWND_TOP: the grip stays above a control that has grown into the corner.
    ::SetWindowPos(grip, HWND_TOP, client.right - size.cx, client.bottom - size.cy, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    const bool maximised = ::IsZoomed(m_dialog) != FALSE;
    ::EnableWindow(grip, maximised ? FALSE : TRUE);
    ::ShowWindow(grip, maximised ? SW_HIDE : SW_SHOW);
}

LRESULT SizeGrip::GripWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_NCHITTEST:
        // The sizing cursor over the whole grip, and a press on it counts as one on the
        // bottom-right sizing border.
        return HTBOTTOMRIGHT;
    case WM_NCLBUTTONDOWN:
        // Left to the default handling, that press would size the grip itself, a child window
        // (Wine does exactly that): the dialog is what must follow the drag.
        if (wParam == HTBOTTOMRIGHT && m_dialog)
        {
            ::SendMessageW(m_dialog, WM_SYSCOMMAND, SC_SIZE | WMSZ_BOTTOMRIGHT, lParam);
            return 0;
        }
        return Default(message, wParam, lParam);
    case WM_DESTROY:
    {
        // The control's own procedure is back in place before it handles its WM_DESTROY.
        HWND grip = Handle();
        const WNDPROC previous = PreviousProcedure();
        Detach();
        return ::CallWindowProcW(previous, grip, message, wParam, lParam);
    }
    default:
        return Default(message, wParam, lParam);
    }
}
