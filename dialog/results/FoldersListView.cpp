#include "dialog/results/FoldersListView.h"

#include "dialog/resources/resource.h"
#include "winkit/Module.h"
#include "winkit/UniqueHandle.h"

#include <commctrl.h>
#include <windowsx.h>

namespace
{
// The pop-ups of the menu resource, taken out of it by index.
constexpr int kSeveralFoldersPopup = 0;
constexpr int kOneFolderPopup = 1;
// How far the keyboard's menu opens from the corner of the row it belongs to.
constexpr int kKeyboardMenuOffset = 5;
} // namespace

LRESULT FoldersListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CONTEXTMENU)
    {
        OnContextMenu(reinterpret_cast<HWND>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    return Default(message, wParam, lParam);
}

POINT FoldersListView::KeyboardMenuPoint()
{
    HWND list = Handle();
    POINT corner{0, 0};
    const int mark = static_cast<int>(::SendMessageW(list, LVM_GETSELECTIONMARK, 0, 0));
    if (mark >= 0)
    {
        ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(mark), TRUE);
        POINT position{};
        if (::SendMessageW(list, LVM_GETITEMPOSITION, static_cast<WPARAM>(mark), reinterpret_cast<LPARAM>(&position)))
            corner = position;
    }
    ::ClientToScreen(list, &corner);
    corner.x += kKeyboardMenuOffset;
    corner.y += kKeyboardMenuOffset;
    return corner;
}

void FoldersListView::OnContextMenu(HWND, POINT point)
{
    if (!m_menuOwner || !Handle())
        return;
    const int selected = static_cast<int>(::SendMessageW(Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
    if (selected <= 0)
        return;
    winkit::UniqueHmenu menu(::LoadMenuW(winkit::ResourceModule(), MAKEINTRESOURCEW(IDR_FOLDERS_MENU)));
    if (!menu)
        return;
    if (point.x == -1 && point.y == -1)
        point = KeyboardMenuPoint();
    HMENU popup = ::GetSubMenu(menu.get(), selected == 1 ? kOneFolderPopup : kSeveralFoldersPopup);
    if (!popup)
        return;
    // Owned by the dialog's window, so the chosen command reaches its handlers.
    ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, m_menuOwner, nullptr);
}
