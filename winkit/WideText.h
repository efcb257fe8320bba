#pragma once
// Narrow text to UTF-16: exception messages (UTF-8) and the compiler's file names and the module
// name in the debugger report (the ANSI code page).
#include <windows.h>
#include <string>
#include <string_view>

namespace winkit
{
// Converts text in the given code page (CP_UTF8, CP_ACP) to UTF-16; invalid sequences become
// U+FFFD. Empty when the text is empty or cannot be converted.
std::wstring MultiByteToWide(UINT codePage, std::string_view text);
} // namespace winkit
