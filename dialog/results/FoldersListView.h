#pragma once
// The results dialog's list of found folders: a report-view list control whose one behaviour of
// its own is the context menu for the selected rows. The menu is owned by the dialog's window, so
// its commands (Explore, Remove From List, Copy Path(s)) arrive at the dialog as WM_COMMAND.
#include "winkit/SubclassedWindow.h"

#include <windows.h>

class FoldersListView : public winkit::SubclassedWindow
{
public:
    FoldersListView() = default;

    // The window that owns the menu and receives its commands; no menu without one.
    void SetMenuOwner(HWND owner) { m_menuOwner = owner; }

    // `point` is in screen coordinates, or (-1, -1) when the menu was asked for from the keyboard
    // (the menu key or Shift+F10).
    void OnContextMenu(HWND window, POINT point);

    // Where the keyboard's menu opens: 5 pixels right of and below the upper-left corner of the
    // selection-mark row (scrolled into view first), or of the client area without one.
    POINT KeyboardMenuPoint();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND m_menuOwner = nullptr;
};
