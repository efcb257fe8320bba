#include "winkit/PathForms.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwctype>
#include <vector>

namespace
{
bool StartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}
} // namespace

bool HasLongPrefix(std::wstring_view path)
{
    return StartsWith(path, kLongPrefix);
}

bool HasLongUncPrefix(std::wstring_view path)
{
    return StartsWith(path, kLongUncPrefix);
}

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
            into.assign(kLongUncPrefix).append(path, 2, std::wstring::npos);
        return;
    }
    if (path.size() >= 2 && path[1] == L':')
        into.assign(kLongPrefix).append(path);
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

std::wstring ToLongFolderPath(const std::wstring& path)
{
    return ToLongPath(WithoutTrailingSeparators(path));
}

namespace
{
bool StartsWithNoCase(const std::wstring& text, size_t at, const wchar_t* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= text.size() || ::towupper(text[at + i]) != ::towupper(prefix[i]))
            return false;
    return true;
}

bool IsDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The names of `rest` (separated by backslashes) appended to `names`; false for "." or ".."
// where they cannot be taken (`literal`, the long form).
bool AppendNames(const std::wstring& rest, bool literal, std::vector<std::wstring>& names)
{
    size_t start = 0;
    while (start <= rest.size())
    {
        size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos)
            end = rest.size();
        const std::wstring name = rest.substr(start, end - start);
        if (name == L"." || name == L"..")
        {
            if (literal)
                return false;
            if (name == L".." && !names.empty())
                names.pop_back();
        }
        else if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    return true;
}

// The current folder of a drive (Y:\ when it has none of its own), as the process keeps it.
std::optional<std::wstring> DriveCurrentFolder(wchar_t letter)
{
    const wchar_t drive[] = {letter, L':', 0};
    std::wstring full(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = ::GetFullPathNameW(drive, static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0)
            return std::nullopt;
        if (length < full.size())
        {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    if (full.size() < 3 || full[1] != L':' || full[2] != L'\\')
        return std::nullopt;
    return full;
}
} // namespace

std::optional<std::wstring> ToPlainFullPath(const std::wstring& given)
{
    std::wstring path = given;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    // The long and the device forms: \\?\ takes names literally, \\.\ is normalised like a plain path.
    bool literal = false;
    if (path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\')
    {
        literal = path[2] == L'?';
        if (StartsWithNoCase(path, 4, L"UNC\\"))
            path = L"\\\\" + path.substr(kLongUncPrefix.size());
        else if (path.size() >= 6 && IsDriveLetter(path[4]) && path[5] == L':' && (path.size() == 6 || path[6] == L'\\'))
            path.erase(0, 4);
        else if (literal && StartsWithNoCase(path, 4, L"Volume{") && path.find(L'}') != std::wstring::npos)
        {
            const size_t close = path.find(L'}');
            if (close + 1 < path.size() && path[close + 1] != L'\\')
                return std::nullopt;
            std::vector<std::wstring> names;
            if (!AppendNames(path.substr(close + 1), true, names))
                return std::nullopt;
            std::wstring plain = path.substr(0, close + 1) + L'\\';
            for (size_t i = 0; i < names.size(); ++i)
                plain += (i ? L"\\" : L"") + names[i];
            return plain;
        }
        else
            return std::nullopt;
    }

    std::wstring head;
    std::vector<std::wstring> names;
    if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\')
    {
        // \\server\share: both names there, and no more separators before them.
        const size_t serverEnd = path.find(L'\\', 2);
        if (serverEnd == std::wstring::npos || serverEnd == 2)
            return std::nullopt;
        size_t shareEnd = path.find(L'\\', serverEnd + 1);
        if (shareEnd == std::wstring::npos)
            shareEnd = path.size();
        const std::wstring share = path.substr(serverEnd + 1, shareEnd - serverEnd - 1);
        if (share.empty() || share == L"." || share == L"..")
            return std::nullopt;
        head = path.substr(0, shareEnd);
        path.erase(0, shareEnd);
    }
    else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':')
    {
        head = path.substr(0, 2);
        if (path.size() == 2 || path[2] != L'\\')
        {
            const std::optional<std::wstring> current = DriveCurrentFolder(path[0]);
            if (!current)
                return std::nullopt;
            AppendNames(current->substr(3), false, names);
        }
        path.erase(0, 2);
    }
    else
        return std::nullopt;
    if (!AppendNames(path, literal, names))
        return std::nullopt;
    std::wstring plain = head;
    for (const std::wstring& name : names)
        plain += L'\\' + name;
    if (names.empty() && head[1] == L':')
        plain += L'\\';
    return plain;
}

std::wstring ToShellPath(const std::wstring& path)
{
    return ToPlainFullPath(path).value_or(path);
}

// The root test of the shell takes plain paths only, and one trailing separator at most (under
// Wine it answers no for \\?\UNC\server\share, for Y:\\ and for \\server\share\): it is asked
// about the plain form with the trailing separators cut, and once more with one put back.
bool IsVolumeOrShareRoot(const std::wstring& root)
{
    if (HasLongPrefix(root) && !HasLongUncPrefix(root))
    {
        // A volume named by its identifier has no plain form: \\?\Volume{...} is its root.
        constexpr wchar_t kVolume[] = L"Volume{";
        const size_t close = root.find(L'}');
        if (root.compare(kLongPrefix.size(), 7, kVolume) == 0 && close != std::wstring::npos &&
            root.find_first_not_of(L'\\', close + 1) == std::wstring::npos)
            return true;
    }
    const std::wstring base = WithoutTrailingSeparators(FromExtendedLengthPath(root));
    if (base.empty())
        return false;
    return ::PathIsRootW(base.c_str()) || ::PathIsRootW((base + L'\\').c_str());
}

std::wstring FolderOpenPath(const std::wstring& folder)
{
    std::wstring longPath = ToLongFolderPath(folder);
    if (IsVolumeOrShareRoot(folder))
        longPath += L'\\';
    return longPath;
}

std::wstring ToExtendedLengthPath(const std::wstring& path)
{
    if (HasLongPrefix(path))
        return path;
    if (StartsWith(path, L"\\\\"))
        return std::wstring(kLongUncPrefix) + path.substr(2);
    return std::wstring(kLongPrefix) + path;
}

std::wstring FromExtendedLengthPath(const std::wstring& path)
{
    if (HasLongUncPrefix(path))
        return L"\\\\" + path.substr(kLongUncPrefix.size());
    if (HasLongPrefix(path))
        return path.substr(kLongPrefix.size());
    return path;
}
