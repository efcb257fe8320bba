#include "dialog/engine/LongPath.h"

std::wstring ToLongPath(const std::wstring& path)
{
    std::wstring longPath;
    AssignLongPath(longPath, path);
    return longPath;
}

void AssignLongPath(std::wstring& into, const std::wstring& path)
{
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\')
    {
        if (path.size() >= 3 && path[2] == L'?')
            into.assign(path);
        else
            into.assign(L"\\\\?\\UNC\\").append(path, 2, std::wstring::npos);
        return;
    }
    if (path.size() >= 2 && path[1] == L':')
        into.assign(L"\\\\?\\").append(path);
    else
        into.assign(path);
}

std::wstring WithoutTrailingSeparators(const std::wstring& path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == L'\\')
        --end;
    return end == 0 ? path : path.substr(0, end);
}
