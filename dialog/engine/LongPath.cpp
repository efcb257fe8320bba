#include "dialog/engine/LongPath.h"

std::wstring ToLongPath(const std::wstring& path)
{
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\')
    {
        if (path.size() >= 3 && path[2] == L'?')
            return path;
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    if (path.size() >= 2 && path[1] == L':')
        return L"\\\\?\\" + path;
    return path;
}

std::wstring WithoutTrailingSeparators(const std::wstring& path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == L'\\')
        --end;
    return end == 0 ? path : path.substr(0, end);
}
