#pragma once
// A menu command described once, for both menus: its title, whether it is offered, its help
// text, and what it does, each asked with the context of one call from Explorer. The classic
// menu (QFClassicContextMenu) and the Windows 11 menu (QFExplorerCommand) only ask and run;
// commands are shared-pointer objects and never change after creation.
#include <string>
#include <string_view>

#include "explorer_menu/QFExplorerCommandContext.h"

class QFContextMenuCommandBase
{
public:
    virtual ~QFContextMenuCommandBase() = default;

    virtual std::wstring GetTitle(QFExplorerCommandContext& context) = 0;
    // May throw: the menu object that calls it shows the failure in a message box.
    virtual void Invoke(QFExplorerCommandContext& context) = 0;
    // Not called by the framework.
    virtual std::wstring GetExtraText(QFExplorerCommandContext& context);
    // Empty: the command has no help text.
    virtual std::wstring GetHelpText(QFExplorerCommandContext& context);
    virtual bool IsVisible(QFExplorerCommandContext& context);

    // GetTitle after the ampersand rule: the text of every menu item.
    std::wstring GetMenuTitle(QFExplorerCommandContext& context);
};

// Menus read '&' as the access-key marker. A title keeps "&&" pairs and "&" before an ASCII
// letter or digit; every other ampersand (before a space, punctuation, a non-ASCII letter or at
// the end) is doubled, so that the menu shows it instead of swallowing it.
std::wstring ApplyAmpersandRule(std::wstring_view title);
