#include "dialog/engine/FolderEnumerator.h"

#include "dialog/engine/FileSystem.h"
#include "winkit/PathForms.h"

bool FolderEnumerator::Open(const std::wstring& path)
{
    AssignLongPath(m_pattern, path);
    return OpenLong(m_pattern);
}

bool FolderEnumerator::OpenLong(std::wstring& longPath)
{
    // Comes before m_fileSystem is replaced, so that an earlier listing's handle is closed by the
    // file system that opened it.
    Close();
    // The caller's path is given back as it was, also when the file system throws.
    struct Restore
    {
        std::wstring& path;
        size_t length;
        ~Restore() { path.resize(length); }
    } restore{longPath, longPath.size()};
    longPath += L"\\*";
    m_fileSystem = &FileSystem::Current();
    m_find = m_fileSystem->FindFirst(longPath.c_str(), &m_data);
    m_firstPending = IsOpen();
    m_complete = false;
    return IsOpen();
}

bool FolderEnumerator::NextFromFileSystem()
{
    if (m_fileSystem->FindNext(m_find, &m_data))
        return true;
    // Read before Close, whose FindClose call may overwrite the thread's last error.
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    Close();
    m_complete = complete;
    return false;
}

void FolderEnumerator::Close()
{
    if (IsOpen())
        m_fileSystem->FindClose(m_find);
    // With the handle reset, a repeated Close, such as the destructor's, closes nothing twice.
    m_find = INVALID_HANDLE_VALUE;
    m_firstPending = false;
}
