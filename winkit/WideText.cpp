/*
 * Converts narrow text of a chosen code page to UTF-16, measuring first and then filling.
 */
#include "winkit/WideText.h"

#include <climits>

namespace winkit
{
std::wstring MultiByteToWide(UINT codePage, std::string_view text)
{
    // The API takes an int length, so longer text gives an empty result.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return {};
    const int size = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring result(static_cast<size_t>(needed), L'\0');
    if (::MultiByteToWideChar(codePage, 0, text.data(), size, result.data(), needed) != needed)
        return {};
    return result;
}
} // namespace winkit
