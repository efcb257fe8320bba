#pragma once
// A size grip in the bottom-right corner of a resizable dialog's client area: a SCROLLBAR
// control of the size-grip kind whose every point counts as the bottom-right sizing border.
// Hidden and disabled while the dialog is maximised. The grip's procedure goes in front of the
// control's own through winkit::SubclassedWindow, like every control the dialogs subclass.
#include "dialog/results/ScreenDpi.h"
#include "winkit/SubclassedWindow.h"

#include <windows.h>
#include <memory>

class SizeGrip : private winkit::SubclassedWindow
{
public:
    SizeGrip() = default;

    // Creates, subclasses, places and shows the grip; without a grip the dialog works as before.
    void Create(HWND dialog, std::shared_ptr<ScreenDpi> screenDpi);
    // Puts the grip into the client area's bottom-right corner, on top of the other controls,
    // and hides it while the dialog is maximised.
    void Reposition();
    // The grip control, null when there is none.
    HWND Window() const { return Handle(); }

    // The grip's messages, ahead of the control's own procedure.
    LRESULT GripWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override { return GripWindowProc(message, wParam, lParam); }
    SIZE GripSize() const;

    HWND m_dialog = nullptr;
    std::shared_ptr<ScreenDpi> m_screenDpi;
};
