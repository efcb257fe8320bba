#pragma once
// The product's one command, "Nullnest": loads the dialog library from this library's folder,
// runs one pass of it on the selection, and frees it again.
#include <string>

#include "explorer_menu/QFContextMenuCommandBase.h"

class NNContextMenuCommand final : public QFContextMenuCommandBase
{
public:
    std::wstring GetTitle(QFExplorerCommandContext& context) override;
    // Throws std::runtime_error when this library's folder cannot be found; the menu object
    // shows that text. The missing library and the missing export are told in boxes of its own.
    void Invoke(QFExplorerCommandContext& context) override;
    // No extra or help text, and offered everywhere: the base's answers.
};
