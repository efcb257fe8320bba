#pragma once
// The real file system behind the dialog library's seam, with some paths (by their long form)
// answered differently: what Wine cannot make for a path the run is handed (a junction, a
// symbolic link, a placeholder, a link whose own find fails), while every other path is real.
#include "dialog/engine/FileSystem.h"

#include <cwchar>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testsupport
{
class OverlayFileSystem final : public FileSystem
{
public:
    struct Entry
    {
        DWORD attributes = INVALID_FILE_ATTRIBUTES;
        DWORD tag = 0;
        bool findFails = false;
    };

    std::map<std::wstring, Entry> entries;
    std::vector<std::wstring> asked;
    // Called before every call with its path; may throw.
    std::function<void(const std::wstring&)> before;

    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override
    {
        Note(pattern);
        auto found = entries.find(pattern);
        if (found == entries.end())
            return Real().FindFirst(pattern, data);
        if (found->second.findFails)
            return INVALID_HANDLE_VALUE;
        *data = WIN32_FIND_DATAW{};
        data->dwFileAttributes = found->second.attributes;
        data->dwReserved0 = found->second.tag;
        const std::wstring name = found->first.substr(found->first.rfind(L'\\') + 1);
        wcsncpy_s(data->cFileName, name.c_str(), _TRUNCATE);
        return kOverlayFind;
    }
    bool FindNext(HANDLE find, WIN32_FIND_DATAW* data) override
    {
        return find == kOverlayFind ? false : Real().FindNext(find, data);
    }
    void FindClose(HANDLE find) override
    {
        if (find != kOverlayFind)
            Real().FindClose(find);
    }
    DWORD GetAttributes(const wchar_t* path) override
    {
        Note(path);
        auto found = entries.find(path);
        return found == entries.end() ? Real().GetAttributes(path) : found->second.attributes;
    }
    bool SetAttributes(const wchar_t* path, DWORD attributes) override { return Real().SetAttributes(path, attributes); }
    bool DeleteFile(const wchar_t* path) override { return Real().DeleteFile(path); }
    bool RemoveDirectory(const wchar_t* path) override { return Real().RemoveDirectory(path); }
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override { return Real().GetIdentity(path, identity); }

private:
    void Note(const wchar_t* path)
    {
        asked.push_back(path);
        if (before)
            before(path);
    }
    static inline const HANDLE kOverlayFind = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x4E4E));
};

} // namespace testsupport
