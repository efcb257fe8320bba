#include "winkit/TextList.h"

namespace winkit
{
std::wstring ListWithRest(const std::vector<std::wstring>& items, std::size_t listed, const wchar_t* lineBreak,
                          std::size_t itemChars)
{
    std::wstring text;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i == listed)
        {
            text += lineBreak;
            text += L"... and " + std::to_wstring(items.size() - listed) + L" more";
            break;
        }
        if (i > 0)
            text += lineBreak;
        if (itemChars > 0 && items[i].size() > itemChars)
            text.append(items[i], 0, itemChars).append(L"...");
        else
            text += items[i];
    }
    return text;
}
} // namespace winkit
