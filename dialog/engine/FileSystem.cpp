/*
 * Passes file-system calls on to Win32 and decides which implementation a caller reaches.
 * Current() gives the replacement noted in g_current while a scope has one in place, otherwise the
 * one shared real object. A caller keeps the reference it was given, so a swap reaches only those
 * who ask afterwards.
 */
#include "dialog/engine/FileSystem.h"

#include "winkit/UniqueHandle.h"

#include <cstring>

namespace
{
// A file or folder opened with CreateFileW: its "none" is INVALID_HANDLE_VALUE.
using UniqueFile = winkit::UniqueAny<winkit::detail::InvalidValueTraits<winkit::detail::CloseHandleFn>>;

// The forwarding calls must leave the thread's last error as Win32 set it: the deletion reads
// GetLastError right after GetAttributes, DeleteFile and FindFirst to tell "not found" from a
// refusal.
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
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override
    {
        // Folders open only with backup semantics; reading attributes needs no other right.
        UniqueFile file(::CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file)
            return false;
        // Clears all sixteen bytes, as the fallback below fills only the first eight while
        // operator== compares the whole array.
        identity = FileIdentity{};
        // The 128-bit id where the file system has one (ReFS ids do not fit 64 bits), else the
        // file index of the older call.
        FILE_ID_INFO id{};
        if (::GetFileInformationByHandleEx(file.get(), FileIdInfo, &id, sizeof(id)))
        {
            identity.volume = id.VolumeSerialNumber;
            static_assert(sizeof(id.FileId.Identifier) == sizeof(identity.file), "a 128-bit file id");
            std::memcpy(identity.file, id.FileId.Identifier, sizeof(identity.file));
            return true;
        }
        BY_HANDLE_FILE_INFORMATION information{};
        if (!::GetFileInformationByHandle(file.get(), &information))
            return false;
        identity.volume = information.dwVolumeSerialNumber;
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and
        // low 2 give 0x100000002.
        const ULONGLONG index = (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        std::memcpy(identity.file, &index, sizeof(index));
        return true;
    }
};

// Null stands for the real file system. Nothing is owned here, so a replacement must outlive its
// scope.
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
    // Scopes nest and must end in reverse order: with A, then B in place, B's end brings A back.
    g_current = m_previous;
}
