#pragma once
// The product's one command, "Nullnest": loads the dialog library from this library's folder,
// runs one pass of it on the selection, and frees it again.
#include <string>

#include "explorer_menu/QFContextMenuCommandBase.h"

class NNContextMenuCommand final : public QFContextMenuCommandBase
{
public:
    // The classic menu's command leaves folders and folder backgrounds to the compact menu where
    // that one offers them (CompactMenu.h); the compact menu's own command is always visible.
    explicit NNContextMenuCommand(bool leaveFoldersToCompactMenu = false);

    std::wstring GetTitle(QFExplorerCommandContext& context) override;
    // Throws std::runtime_error when this library's folder cannot be found; the menu object
    // shows that text. The missing library and the missing export are told in boxes of its own.
    void Invoke(QFExplorerCommandContext& context) override;
    // No extra or help text: the base's answers. Hidden on folders and backgrounds where the
    // compact menu offers them (see the constructor).
    bool IsVisible(QFExplorerCommandContext& context) override;

private:
    bool m_leaveFoldersToCompactMenu;
};
