#pragma once
// A C++ object attached to an existing window (a control of a dialog template): the object
// sees the window's messages first and passes on what it does not handle. The window's own
// procedure is put back when the window goes or the object does; when another procedure was put
// on top of ours meanwhile, ours stays in the chain and passes everything on until the window
// goes, and its attachment goes with the window.
//
// The window procedure is replaced directly rather than through the common controls' subclass
// functions: those find their data in a window property at every message, which under Wine is
// a round trip to its server (about 50 us), and a list of 100,000 rows takes several messages
// per row to fill and to count. The attachment lives in the window's user-data slot, which a
// control leaves to its application, and not in thread-local storage: a thread-local object
// with a destructor pins the library in memory until the thread ends (the runtime keeps the
// module loaded for the destructor's sake), and the Explorer thread never ends.
#include <windows.h>

namespace winkit
{
class SubclassedWindow
{
public:
    SubclassedWindow() = default;
    SubclassedWindow(const SubclassedWindow&) = delete;
    SubclassedWindow& operator=(const SubclassedWindow&) = delete;
    virtual ~SubclassedWindow();

    // False when the window is null or its user-data slot is taken.
    bool Attach(HWND window);
    void Detach();
    HWND Handle() const { return m_window; }

protected:
    // The object's window procedure; the default passes the message on.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // The procedure ours was put in front of, for a handler that detaches and then passes the
    // message on itself.
    WNDPROC PreviousProcedure() const { return m_attachment ? m_attachment->previous : nullptr; }

private:
    struct Attachment
    {
        SubclassedWindow* object;
        WNDPROC previous;
    };
    static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Whether our procedure is the window's own (nothing was put on top of it since).
    static bool IsOnTop(HWND window);
    HWND m_window = nullptr;
    Attachment* m_attachment = nullptr;
};
} // namespace winkit
