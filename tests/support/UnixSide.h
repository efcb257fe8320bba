#pragma once
// What the tests do from the Linux side of Wine: real symbolic links (CreateSymbolicLinkW under
// Wine returns TRUE and makes nothing) and their removal (RemoveDirectoryW on such a link removes
// its target instead), and folders nothing can be removed from. Wine starts Linux programs given
// by their Z: path.
#include <windows.h>

#include <string>

#include "tests/support/Process.h"

namespace testsupport
{
// The Linux path of a Windows path, or "" off Wine.
inline std::string UnixPath(const std::wstring& path)
{
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const FARPROC proc = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!proc)
        return {};
    char* unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(proc))(path.c_str());
    if (!unix)
        return {};
    std::string result = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return result;
}

// Starts a Linux program (by its Linux path) with the given arguments and waits a little for it.
// Wine gives no dependable exit code for such a process: callers check the program's effect.
inline bool RunUnix(const std::string& program, const std::string& arguments)
{
    std::wstring command = L"Z:";
    for (char c : program)
        command += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    command += L' ';
    for (char c : arguments)
        command += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return RunProgram(command, 10000) != kNotStarted;
}

// Waits (bounded) until a path exists or not.
inline bool WaitForPath(const std::wstring& path, bool exists)
{
    for (int i = 0; i < 200; ++i)
    {
        if ((::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) == exists)
            return true;
        ::Sleep(25);
    }
    return false;
}

// Whether the parent's listing holds the path's last name exactly (case included): a look by
// path would also be answered by a case twin.
inline bool HasExactName(const std::wstring& path)
{
    const size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos)
        return false;
    const std::wstring name = path.substr(separator + 1);
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((path.substr(0, separator) + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do
        found = name == data.cFileName;
    while (!found && ::FindNextFileW(find, &data));
    ::FindClose(find);
    return found;
}

// Waits (bounded) until the path's last name is listed exactly.
inline bool WaitForExactName(const std::wstring& path)
{
    for (int i = 0; i < 200; ++i)
    {
        if (HasExactName(path))
            return true;
        ::Sleep(25);
    }
    return false;
}

inline std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Makes `link` a Linux symbolic link to `target`; false when that cannot be done here.
inline bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link)
{
    const std::string unixTarget = UnixPath(target);
    const std::string unixLink = UnixPath(link);
    return !unixTarget.empty() && !unixLink.empty() && RunUnix("/bin/ln", "-s " + Quoted(unixTarget) + " " + Quoted(unixLink)) &&
           WaitForPath(link, true);
}

// Makes the folder `relative` (names separated by '/') and any missing parents below `base`, an
// existing folder, from the Linux side, where a name is taken exactly as given: Wine's
// CreateDirectoryW, and its mapping of a path that does not exist yet to a Linux one, find a
// case twin of a new name already there (its lookup falls back to a case-insensitive match), so
// folders that differ only in case are made here. False when that cannot be done here.
inline bool MakeUnixFolder(const std::wstring& base, const std::string& relative)
{
    const std::string unix = UnixPath(base);
    std::wstring folder = base + L'\\';
    for (char c : relative)
        folder += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return !unix.empty() && RunUnix("/bin/mkdir", "-p " + Quoted(unix + "/" + relative)) && WaitForExactName(folder);
}

// Sets or clears a folder's immutable flag from the Linux side (chattr, which root may use on
// ext4 and most Linux file systems). Nothing can be made in, removed from or renamed in such a
// folder, by root neither, and Wine's RemoveDirectoryW and DeleteFileW on what it holds answer
// TRUE all the same. False when the flag could not be changed here. The program's exit code does
// not come back through Wine, so a marker file made after it succeeded tells.
inline bool SetImmutable(const std::wstring& folder, bool immutable)
{
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring marker = std::wstring(temp) + L"nn-chattr-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                std::to_wstring(::GetTickCount64());
    const std::string unixFolder = UnixPath(folder);
    const std::string unixMarker = UnixPath(marker);
    if (unixFolder.empty() || unixMarker.empty())
        return false;
    const std::string script =
        std::string("chattr ") + (immutable ? "+i" : "-i") + " '" + unixFolder + "' && touch '" + unixMarker + "'";
    const bool done = RunUnix("/bin/sh", "-c " + Quoted(script)) && WaitForPath(marker, true);
    ::DeleteFileW(marker.c_str());
    return done;
}

// Removes a file, a link or a whole tree from the Linux side (never through a link).
inline void RemoveFromUnixSide(const std::wstring& path)
{
    const std::string unix = UnixPath(path);
    if (!unix.empty() && RunUnix("/bin/rm", "-rf " + Quoted(unix)))
        WaitForPath(path, false);
}
} // namespace testsupport
