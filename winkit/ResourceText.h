#pragma once
// Texts from a module's string table, and message-style formatting of a text with one number
// ("%1!d! empty folders found" with 12 reads "12 empty folders found") or one text.
#include <windows.h>

#include <string>

namespace winkit
{
// The string-table entry `id` of `module`; empty when there is none.
std::wstring LoadResourceString(HMODULE module, UINT id);
// `format` with the inserts of FormatMessage, %1 taking `value`; the format itself on failure.
std::wstring FormatWithNumber(const std::wstring& format, int value);
// `format` with the inserts of FormatMessage, %1 taking `text` as it is (a % in it is no insert);
// the format's own line breaks come out as \r\n. The format itself on failure.
std::wstring FormatWithText(const std::wstring& format, const std::wstring& text);
} // namespace winkit
