#include "winkit/ResourceText.h"

#include "winkit/UniqueHandle.h"

namespace winkit
{
std::wstring LoadResourceString(HMODULE module, UINT id)
{
    // With a zero buffer size LoadStringW hands out a read-only pointer into the resource, whose
    // strings are not NUL-terminated: the length it returns is the whole text.
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text)
        return std::wstring();
    return std::wstring(text, static_cast<size_t>(length));
}

namespace
{
// The format with its one insert filled from `arguments` (pointer-sized slots); the format
// itself when it cannot be formatted.
std::wstring FormatWithArguments(const std::wstring& format, DWORD_PTR* arguments)
{
    UniqueLocalString buffer;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                         format.c_str(), 0, 0, reinterpret_cast<LPWSTR>(buffer.put()), 0, reinterpret_cast<va_list*>(arguments));
    if (length == 0 || !buffer)
        return format;
    return std::wstring(buffer.get(), length);
}
} // namespace

std::wstring FormatWithNumber(const std::wstring& format, int value)
{
    // "!d!" reads the insert as a signed 32-bit int; the argument array holds pointer-sized slots.
    DWORD_PTR arguments[] = {static_cast<DWORD_PTR>(static_cast<INT_PTR>(value))};
    return FormatWithArguments(format, arguments);
}

std::wstring FormatWithText(const std::wstring& format, const std::wstring& text)
{
    DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
    return FormatWithArguments(format, arguments);
}
} // namespace winkit
