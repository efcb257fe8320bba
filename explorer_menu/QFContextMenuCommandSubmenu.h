#pragma once
// A command that holds child commands: a popup in the classic menu (its children as items) and
// a command with sub-commands in the Windows 11 menu (nested submenus open further levels
// there). The menus recognise it by a dynamic cast.
#include <memory>
#include <string>
#include <vector>

#include "explorer_menu/QFContextMenuCommandBase.h"

class QFContextMenuCommandSubmenu : public QFContextMenuCommandBase
{
public:
    using Children = std::vector<std::shared_ptr<QFContextMenuCommandBase>>;

    QFContextMenuCommandSubmenu(std::wstring title, Children children);

    // The caption of the submenu.
    std::wstring GetTitle(QFExplorerCommandContext& context) override;
    // A submenu does nothing when run as an item (the classic menu offers nested submenus as
    // plain items).
    void Invoke(QFExplorerCommandContext& context) override;
    std::wstring GetHelpText(QFExplorerCommandContext& context) override;
    // Offered while any child is offered.
    bool IsVisible(QFExplorerCommandContext& context) override;

    const Children& GetChildren() const { return m_children; }
    size_t GetChildCount() const { return m_children.size(); }

private:
    std::wstring m_title;
    Children m_children;
};
