#pragma once
// A C++ object attached to an existing window (a control of a dialog template) through the
// common controls' window subclassing: the object sees the window's messages first and passes
// on what it does not handle. The subclass is removed when the window goes or the object does.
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

    bool Attach(HWND window);
    void Detach();
    HWND Handle() const { return m_window; }

protected:
    // The object's window procedure; the default passes the message on.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    HWND m_window = nullptr;
};
} // namespace winkit
