#pragma once
#include <string>
#include <string_view>

namespace winkit
{
// Converts UTF-8 text (exception messages) to UTF-16; invalid sequences become U+FFFD.
std::wstring Utf8ToWide(std::string_view text);
// Converts UTF-16 text to UTF-8; unpaired surrogates become U+FFFD.
std::string WideToUtf8(std::wstring_view text);
} // namespace winkit
