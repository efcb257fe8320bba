#pragma once
// A dialog window bound to a C++ object. The static dialog procedure binds the object to its
// window and forwards every message to the virtual HandleMessage, whose default dispatches to
// the routes a derived class registered (by message, and by command id) and then to the usual
// virtual handlers. The binding is cleared when the window goes (WM_NCDESTROY), before the
// object can be destroyed, so a late message never reaches a dead object.
//
// The modal loop is our own rather than DialogBoxParam's: the window is then destroyed by the
// virtual DestroyWindow after the loop ends, so a derived dialog has one place that sees every
// close (Delete, Cancel, Esc, the close box) while the window and its size still exist.
//
// An exception thrown by a handler never unwinds through the window manager's frames (which
// may swallow it, or stop the thread, depending on the path the message took): the dialog
// procedure keeps it, ends the modal loop, and DoModal throws it again once the window is gone,
// so the caller's own boundary sees it.
#include "winkit/KeptFailure.h"

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

namespace winkit
{
class Dialog
{
public:
    using MessageHandler = std::function<INT_PTR(WPARAM, LPARAM)>;
    using CommandHandler = std::function<void()>;

    Dialog(HMODULE module, UINT templateId);
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;
    virtual ~Dialog();

    // Runs the dialog modally, owned by `owner` (disabled meanwhile); -1 when the window could
    // not be created, otherwise the value given to EndDialog. A quit message ends the loop with
    // IDCANCEL and is posted again for the caller's own loop. A handler's exception ends the
    // loop and leaves here after the window is destroyed and the owner enabled again.
    INT_PTR DoModal(HWND owner);
    // Destroys the window after the modal loop.
    virtual void DestroyWindow();
    // Ends the modal loop with `result`; the window is destroyed when the loop has returned.
    void EndDialog(INT_PTR result);

    HWND Handle() const { return m_window; }
    HWND Item(int id) const { return m_window ? ::GetDlgItem(m_window, id) : nullptr; }
    HMODULE Module() const { return m_module; }

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The dialog procedure of the bound object: TRUE for a handled message, FALSE otherwise.
    virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_INITDIALOG: true lets the dialog manager put the focus on the first tab stop.
    virtual bool OnInitDialog() { return true; }
    // IDOK and IDCANCEL (the Cancel button, Esc and the close box all arrive as IDCANCEL).
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // WM_NOTIFY: true when handled, with `result` as the message's result.
    virtual bool OnNotify(const NMHDR& header, LPARAM lParam, LRESULT& result);

    // Routes a message (checked before the virtual handlers) or a command (WM_COMMAND with the
    // id and notification code 0, which is BN_CLICKED and also every menu command).
    void RouteMessage(UINT message, MessageHandler handler);
    void RouteCommand(int id, CommandHandler handler);
    template <typename T> void RouteMessage(UINT message, INT_PTR (T::*handler)(WPARAM, LPARAM))
    {
        T* self = static_cast<T*>(this);
        RouteMessage(message, [self, handler](WPARAM w, LPARAM l) { return (self->*handler)(w, l); });
    }
    template <typename T> void RouteCommand(int id, void (T::*handler)())
    {
        T* self = static_cast<T*>(this);
        RouteCommand(id, [self, handler] { (self->*handler)(); });
    }

private:
    bool CreateWindowFor(HWND owner);
    void Bind(HWND window);
    void Unbind();

    HMODULE m_module;
    UINT m_templateId;
    HWND m_window = nullptr;
    bool m_modalEnded = false;
    INT_PTR m_result = IDCANCEL;
    KeptFailure m_failure;
    std::vector<std::pair<UINT, MessageHandler>> m_messageRoutes;
    std::vector<std::pair<int, CommandHandler>> m_commandRoutes;
};
} // namespace winkit
