/*
 * Reads a window's text, class and measurements with plain Win32 calls and returns each by value.
 */
#include "host/WindowInfo.h"

namespace nnhost
{
std::wstring WindowText(HWND window)
{
    const LRESULT length = ::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT got = ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    // WM_GETTEXT returns the count without the terminator, so this cuts off the spare character
    // and whatever the text shrank by since its length was asked.
    text.resize(static_cast<size_t>(got));
    return text;
}

std::wstring ClassName(HWND window)
{
    // 256 characters is the longest class name there is.
    wchar_t name[257] = {};
    ::GetClassNameW(window, name, 257);
    return name;
}

SIZE OuterSize(HWND window)
{
    RECT rect{};
    ::GetWindowRect(window, &rect);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

SIZE ClientSize(HWND window)
{
    RECT rect{};
    ::GetClientRect(window, &rect);
    // A client rectangle starts at 0,0, so right and bottom already are width and height.
    return SIZE{rect.right, rect.bottom};
}

RECT ControlRect(HWND dialog, int id)
{
    RECT rect{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}
} // namespace nnhost
