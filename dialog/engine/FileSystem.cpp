#include "dialog/engine/FileSystem.h"

namespace
{
class RealFileSystem final : public FileSystem
{
public:
    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override { return ::FindFirstFileW(pattern, data); }
    bool FindNext(HANDLE find, WIN32_FIND_DATAW* data) override { return ::FindNextFileW(find, data) != FALSE; }
    void FindClose(HANDLE find) override { ::FindClose(find); }
    DWORD GetAttributes(const wchar_t* path) override { return ::GetFileAttributesW(path); }
    bool SetAttributes(const wchar_t* path, DWORD attributes) override { return ::SetFileAttributesW(path, attributes) != FALSE; }
    bool DeleteFile(const wchar_t* path) override { return ::DeleteFileW(path) != FALSE; }
    bool RemoveDirectory(const wchar_t* path) override { return ::RemoveDirectoryW(path) != FALSE; }
};

FileSystem* g_current = nullptr;
} // namespace

FileSystem& FileSystem::Real()
{
    static RealFileSystem real;
    return real;
}

FileSystem& FileSystem::Current()
{
    return g_current ? *g_current : Real();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : m_previous(g_current)
{
    g_current = &replacement;
}

ScopedFileSystem::~ScopedFileSystem()
{
    g_current = m_previous;
}
