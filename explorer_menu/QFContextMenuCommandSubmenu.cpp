/*
 * Groups child commands under a fixed caption; visibility is worked out afresh on each query by
 * asking the children in order with the caller's context.
 */
#include "explorer_menu/QFContextMenuCommandSubmenu.h"

QFContextMenuCommandSubmenu::QFContextMenuCommandSubmenu(std::wstring title, Children children)
    : m_title(std::move(title)), m_children(std::move(children))
{
}

std::wstring QFContextMenuCommandSubmenu::GetTitle(QFExplorerCommandContext&)
{
    return m_title;
}

void QFContextMenuCommandSubmenu::Invoke(QFExplorerCommandContext&) {}

std::wstring QFContextMenuCommandSubmenu::GetHelpText(QFExplorerCommandContext&)
{
    return std::wstring();
}

bool QFContextMenuCommandSubmenu::IsVisible(QFExplorerCommandContext& context)
{
    for (const auto& child : m_children)
    {
        // Null children are skipped, and the first visible one ends the search.
        if (child && child->IsVisible(context))
            return true;
    }
    return false;
}
