#pragma once
// A list of texts for a box or a report, shortened the one way the product shortens lists: the
// first few items, one a line, then one line that counts the rest ("... and 3 more").
#include <cstddef>
#include <string>
#include <vector>

namespace winkit
{
// The first `listed` items with `lineBreak` between them, each cut to `itemChars` characters
// followed by "..." (0: never cut); when there are more, a last line "... and N more".
std::wstring ListWithRest(const std::vector<std::wstring>& items, std::size_t listed, const wchar_t* lineBreak,
                          std::size_t itemChars = 0);
} // namespace winkit
