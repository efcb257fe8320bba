#include "winkit/Dialog.h"

namespace winkit
{
namespace
{
// The object whose window is being created on this thread. The dialog manager sends WM_SETFONT
// and, through the window's creation, WM_SIZE before WM_INITDIALOG (the only message that
// carries the creation parameter); the first message of the new window binds it to this object.
thread_local Dialog* t_creating = nullptr;

class CreatingScope
{
public:
    explicit CreatingScope(Dialog* dialog) : m_previous(t_creating) { t_creating = dialog; }
    CreatingScope(const CreatingScope&) = delete;
    CreatingScope& operator=(const CreatingScope&) = delete;
    ~CreatingScope() { t_creating = m_previous; }

private:
    Dialog* m_previous;
};
} // namespace

Dialog::Dialog(HMODULE module, UINT templateId) : m_module(module), m_templateId(templateId) {}

Dialog::~Dialog()
{
    if (m_window)
    {
        HWND window = m_window;
        Unbind();
        ::DestroyWindow(window);
    }
}

INT_PTR Dialog::DoModal(HWND owner)
{
    if (m_window)
        return -1;
    m_modalEnded = false;
    m_result = IDCANCEL;
    const bool disableOwner = owner && ::IsWindowEnabled(owner);
    if (disableOwner)
        ::EnableWindow(owner, FALSE);
    const bool created = CreateWindowFor(owner);
    if (created && !m_modalEnded && m_window)
        ::ShowWindow(m_window, SW_SHOW);
    while (created && !m_modalEnded && m_window)
    {
        MSG message{};
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0)
        {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            m_result = IDCANCEL;
            break;
        }
        if (got == -1)
            break;
        if (!::IsDialogMessageW(m_window, &message))
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // The owner is enabled before the dialog goes, so that the activation returns to it.
    if (disableOwner)
        ::EnableWindow(owner, TRUE);
    if (m_window)
        DestroyWindow();
    m_failure.Rethrow();
    return created ? m_result : -1;
}

bool Dialog::CreateWindowFor(HWND owner)
{
    if (m_window)
        return false;
    m_failure.Clear();
    HWND window = nullptr;
    {
        CreatingScope creating(this);
        window =
            ::CreateDialogParamW(m_module, MAKEINTRESOURCEW(m_templateId), owner, DialogProc, reinterpret_cast<LPARAM>(this));
    }
    if (!window)
        return false;
    if (!m_window)
        Bind(window);
    return true;
}

void Dialog::DestroyWindow()
{
    if (m_window)
        ::DestroyWindow(m_window);
}

void Dialog::EndDialog(INT_PTR result)
{
    m_result = result;
    m_modalEnded = true;
    // Hidden at once, as the dialog manager's own EndDialog does; destroyed after the loop.
    // The loop only looks at the flag when GetMessage returns, and a message sent from another
    // thread is handled inside GetMessage without making it return: a posted message wakes it.
    if (m_window)
    {
        ::ShowWindow(m_window, SW_HIDE);
        ::PostMessageW(m_window, WM_NULL, 0, 0);
    }
}

void Dialog::RouteMessage(UINT message, MessageHandler handler)
{
    m_messageRoutes.emplace_back(message, std::move(handler));
}

void Dialog::RouteCommand(int id, CommandHandler handler)
{
    m_commandRoutes.emplace_back(id, std::move(handler));
}

bool Dialog::OnNotify(const NMHDR&, LPARAM, LRESULT&)
{
    return false;
}

void Dialog::Bind(HWND window)
{
    m_window = window;
    ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
}

void Dialog::Unbind()
{
    if (m_window)
        ::SetWindowLongPtrW(m_window, DWLP_USER, 0);
    m_window = nullptr;
    m_modalEnded = true;
}

INT_PTR Dialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (auto& route : m_messageRoutes)
        if (route.first == message)
            return route.second(wParam, lParam);
    switch (message)
    {
    case WM_INITDIALOG:
        return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND:
    {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == 0)
        {
            for (auto& route : m_commandRoutes)
                if (route.first == id)
                {
                    route.second();
                    return TRUE;
                }
        }
        if (id == IDOK)
        {
            OnOK();
            return TRUE;
        }
        if (id == IDCANCEL)
        {
            OnCancel();
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header)
            return FALSE;
        LRESULT result = 0;
        if (!OnNotify(*header, lParam, result))
            return FALSE;
        ::SetWindowLongPtrW(m_window, DWLP_MSGRESULT, result);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (!self)
    {
        if (message == WM_INITDIALOG && lParam)
            self = reinterpret_cast<Dialog*>(lParam);
        else if (t_creating && !t_creating->m_window)
            self = t_creating;
        if (!self)
            return FALSE;
        self->Bind(window);
    }
    if (message == WM_NCDESTROY)
    {
        self->Unbind();
        return FALSE;
    }
    return self->m_failure.Guard([&] { return self->HandleMessage(message, wParam, lParam); }, INT_PTR{FALSE},
                                 [&]
                                 {
                                     // The loop ends as after EndDialog.
                                     self->m_modalEnded = true;
                                     if (self->m_window)
                                         ::PostMessageW(self->m_window, WM_NULL, 0, 0);
                                 });
}
} // namespace winkit
