#pragma once
// The file-system calls of the dialog library, behind one narrow interface so that tests can
// produce what the real file system under Wine cannot: reparse tags (junctions, mount points,
// symbolic links, cloud placeholders), listings that fail half-way, access denied, folders that
// vanish or gain content while a pass runs. Production code always goes through Current(),
// whose default is the real Win32 call.
#include <windows.h>

#include <cstring>

// What a path opens: the volume's serial number and the file's id on it. Two paths that give
// the same identity name the same file, whatever their text (another case, a short name, the
// long form).
struct FileIdentity
{
    ULONGLONG volume = 0;
    BYTE file[16] = {};

    bool operator==(const FileIdentity& other) const
    {
        return volume == other.volume && std::memcmp(file, other.file, sizeof(file)) == 0;
    }
};

class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // As FindFirstFileW; the reparse tag of a reparse point is in dwReserved0.
    virtual HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) = 0;
    virtual bool FindNext(HANDLE find, WIN32_FIND_DATAW* data) = 0;
    virtual void FindClose(HANDLE find) = 0;
    virtual DWORD GetAttributes(const wchar_t* path) = 0;
    virtual bool SetAttributes(const wchar_t* path, DWORD attributes) = 0;
    virtual bool DeleteFile(const wchar_t* path) = 0;
    virtual bool RemoveDirectory(const wchar_t* path) = 0;
    // The identity of what the path opens, opened without following a reparse point (a link is
    // a file of its own) and without keeping anyone from anything; false when it cannot be opened.
    virtual bool GetIdentity(const wchar_t* path, FileIdentity& identity) = 0;

    // The file system every part of the library uses.
    static FileSystem& Current();
    // The real one.
    static FileSystem& Real();
};

// Owns a find handle of the seam and closes it through the file system that opened it, so a
// test's file system sees every handle it handed out come back.
class SeamFindHandle
{
public:
    SeamFindHandle(FileSystem& fileSystem, HANDLE find) noexcept : m_fileSystem(fileSystem), m_find(find) {}
    SeamFindHandle(const SeamFindHandle&) = delete;
    SeamFindHandle& operator=(const SeamFindHandle&) = delete;
    ~SeamFindHandle()
    {
        if (m_find != INVALID_HANDLE_VALUE)
            m_fileSystem.FindClose(m_find);
    }
    HANDLE get() const noexcept { return m_find; }
    explicit operator bool() const noexcept { return m_find != INVALID_HANDLE_VALUE; }

private:
    FileSystem& m_fileSystem;
    HANDLE m_find;
};

// Puts another file system in place for the length of a scope (tests only).
class ScopedFileSystem
{
public:
    explicit ScopedFileSystem(FileSystem& replacement);
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
    ~ScopedFileSystem();

private:
    FileSystem* m_previous;
};
