#include "dialog/engine/FolderEnumerator.h"

#include "dialog/engine/FileSystem.h"
#include "dialog/engine/LongPath.h"

bool FolderEnumerator::Open(const std::wstring& path)
{
    Close();
    AssignLongPath(m_pattern, path);
    m_pattern += L"\\*";
    m_find = FileSystem::Current().FindFirst(m_pattern.c_str(), &m_data);
    m_firstPending = IsOpen();
    m_complete = false;
    return IsOpen();
}

bool FolderEnumerator::Next()
{
    if (!IsOpen())
        return false;
    if (m_firstPending)
    {
        m_firstPending = false;
        return true;
    }
    if (FileSystem::Current().FindNext(m_find, &m_data))
        return true;
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    Close();
    m_complete = complete;
    return false;
}

void FolderEnumerator::Close()
{
    if (IsOpen())
        FileSystem::Current().FindClose(m_find);
    m_find = INVALID_HANDLE_VALUE;
    m_firstPending = false;
}
