/*
 * Supplies the defaults a command inherits (visible, no extra or help text) and derives the menu
 * title from GetTitle, escaping ampersands for Win32 menus.
 */
#include "explorer_menu/QFContextMenuCommandBase.h"

namespace
{
bool IsAsciiAlphanumeric(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}
} // namespace

std::wstring ApplyAmpersandRule(std::wstring_view title)
{
    std::wstring out;
    out.reserve(title.size() + 4);
    for (size_t i = 0; i < title.size(); ++i)
    {
        wchar_t c = title[i];
        if (c != L'&')
        {
            out.push_back(c);
            continue;
        }
        // At the end of the title the null stands in for the next character, so a trailing
        // ampersand is doubled.
        wchar_t next = i + 1 < title.size() ? title[i + 1] : L'\0';
        if (next == L'&')
        {
            out += L"&&";
            // Skips the second half of the pair, which would otherwise be judged again: L"A&&B"
            // stays as it is, L"A & B" becomes L"A && B", and L"&Open" keeps its mnemonic.
            ++i;
        }
        else if (IsAsciiAlphanumeric(next))
        {
            out.push_back(L'&');
        }
        else
        {
            out += L"&&";
        }
    }
    return out;
}

std::wstring QFContextMenuCommandBase::GetExtraText(QFExplorerCommandContext&)
{
    return std::wstring();
}

std::wstring QFContextMenuCommandBase::GetHelpText(QFExplorerCommandContext&)
{
    return std::wstring();
}

bool QFContextMenuCommandBase::IsVisible(QFExplorerCommandContext&)
{
    return true;
}

std::wstring QFContextMenuCommandBase::GetMenuTitle(QFExplorerCommandContext& context)
{
    return ApplyAmpersandRule(GetTitle(context));
}
