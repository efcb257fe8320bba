#pragma once
// One directory listing: the entries of a folder, read one at a time through the file-system
// seam. "." and ".." come through Next like any other entry; NextOfFolder skips them.
#include "dialog/engine/EntryRules.h"

#include <windows.h>

#include <string>

class FileSystem;

class FolderEnumerator
{
public:
    FolderEnumerator() = default;
    FolderEnumerator(const FolderEnumerator&) = delete;
    FolderEnumerator& operator=(const FolderEnumerator&) = delete;
    ~FolderEnumerator() { Close(); }

    // Lists ToLongPath(path) + "\*". False when no listing handle results. The pattern is built in
    // a buffer of the enumerator's own, so that an enumerator opened folder after folder makes no
    // string per folder.
    bool Open(const std::wstring& path);
    // The same for a path already in the long form: "\*" is appended to the caller's buffer for
    // the call and cut off again, so that a walk keeping its folder's path in one buffer (the
    // scan's) copies none of it per folder.
    bool OpenLong(std::wstring& longPath);
    // The next entry, or false when the listing is over. A failing find-next call ends the
    // listing whatever its reason, and closes the handle. The entry the listing opened with is
    // handed out here, without a call, as every listing's first.
    bool Next()
    {
        if (m_firstPending)
        {
            m_firstPending = false;
            return true;
        }
        return IsOpen() && NextFromFileSystem();
    }
    // The next entry of the folder itself: "." and ".." are passed over.
    bool NextOfFolder()
    {
        while (Next())
            if (!IsDotEntry(m_data))
                return true;
        return false;
    }
    // After the listing is over: whether it ran to its end. A listing cut short by an error (a
    // network drop, a folder removed meanwhile) has not shown every entry, so the folder's
    // content is unknown; the scan and the removal take it as not empty.
    bool Complete() const { return m_complete; }
    const WIN32_FIND_DATAW& Entry() const { return m_data; }
    void Close();
    bool IsOpen() const { return m_find != INVALID_HANDLE_VALUE; }

private:
    bool NextFromFileSystem();

    WIN32_FIND_DATAW m_data = {};
    std::wstring m_pattern;
    // The file system that opened the listing, asked for its entries and its close: looked up
    // once per listing instead of once per entry.
    FileSystem* m_fileSystem = nullptr;
    HANDLE m_find = INVALID_HANDLE_VALUE;
    bool m_firstPending = false;
    bool m_complete = false;
};
