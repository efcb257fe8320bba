#pragma once
// The framework's menu objects with a test caption and a root command of the test's choosing,
// and a reader for real menus.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "explorer_menu/QFClassicContextMenu.h"
#include "winkit/UniqueHandle.h"

namespace testmenu
{
constexpr const wchar_t* kCaption = L"Test Caption";

class ClassicMenu : public QFClassicContextMenu
{
public:
    explicit ClassicMenu(std::shared_ptr<QFContextMenuCommandBase> root, bool backgroundPermission = true)
        : QFClassicContextMenu(kCaption, backgroundPermission)
    {
        m_rootCommand = std::move(root);
    }

    // What Initialize recorded.
    const std::vector<std::wstring>& GetRecordedPaths() const { return m_paths; }
    bool IsRecordedBackground() const { return m_background; }
};

struct MenuItem
{
    std::wstring text;
    UINT id = 0;
    bool isPopup = false;
    std::vector<MenuItem> children;
};

inline std::vector<MenuItem> ReadMenu(HMENU menu)
{
    std::vector<MenuItem> items;
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        wchar_t text[256] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = 255;
        ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        MenuItem item;
        item.text = text;
        item.id = info.wID;
        item.isPopup = info.hSubMenu != nullptr;
        if (info.hSubMenu)
            item.children = ReadMenu(info.hSubMenu);
        items.push_back(std::move(item));
    }
    return items;
}

// A menu as Explorer hands one over, already holding two items of its own.
inline winkit::UniqueHmenu ExplorerMenu()
{
    winkit::UniqueHmenu menu(::CreatePopupMenu());
    ::AppendMenuW(menu.get(), MF_STRING, 1, L"Open");
    ::AppendMenuW(menu.get(), MF_STRING, 2, L"Properties");
    return menu;
}
} // namespace testmenu
