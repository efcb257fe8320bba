#pragma once
// A size grip in the bottom-right corner of a resizable dialog's client area: a SCROLLBAR
// control of the size-grip kind whose every point counts as the bottom-right sizing border.
// Hidden and disabled while the dialog is maximised.
#include "dialog/results/ScreenDpi.h"

#include <windows.h>
#include <memory>

class SizeGrip
{
public:
    SizeGrip() = default;
    SizeGrip(const SizeGrip&) = delete;
    SizeGrip& operator=(const SizeGrip&) = delete;
    ~SizeGrip();

    // Creates, subclasses, places and shows the grip; without a grip the dialog works as before.
    void Create(HWND dialog, std::shared_ptr<ScreenDpi> screenDpi);
    // Puts the grip into the client area's bottom-right corner, on top of the other controls,
    // and hides it while the dialog is maximised.
    void Reposition();
    // The grip control, null when there is none.
    HWND Window() const { return m_grip; }

    static LRESULT CALLBACK GripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    SIZE GripSize() const;

    HWND m_dialog = nullptr;
    std::shared_ptr<ScreenDpi> m_screenDpi;
    HWND m_grip = nullptr;
    WNDPROC m_previousProc = nullptr;
};
