/*
 * Creates a uniquely named folder under the user's temp path, fills it from entry descriptions and
 * deletes it with everything below on destruction. Build parses each description, makes the parent
 * folders, writes the file and applies attributes. Paths are kept in plain form and converted by
 * Long at each file call, so helpers can pass them to one another.
 */
#include "tests/support/TempTree.h"

#include "tests/support/TreeDescription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace testsupport
{
namespace
{
// Every file call goes through the long form, so that trees may hold names that plain paths
// cannot reach: a trailing dot or space (plain parsing drops it and finds a namesake).
std::wstring Long(const std::wstring& path)
{
    // "C:\a" becomes "\\?\C:\a". A path that already starts with two backslashes is returned
    // unchanged, so applying this twice does no harm.
    return path.compare(0, 2, L"\\\\") == 0 ? path : L"\\\\?\\" + path;
}

// Starts at index 3 to skip the drive root. For "C:\a\b" it creates "C:\a" at i = 4 and "C:\a\b"
// at i = 6. Results are ignored because a folder that already exists also makes the call fail.
void MakeFolders(const std::wstring& path)
{
    // Creates every missing folder of `path`, outermost first.
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == L'\\')
            ::CreateDirectoryW(Long(path.substr(0, i)).c_str(), nullptr);
}
} // namespace

TempTree::TempTree()
{
    // Separates trees made by one process within the same clock tick; the process id separates
    // concurrent processes.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring base = temp;
    // GetTempPathW ends its result with a backslash. A doubled one would matter here, since the
    // long form is not normalised.
    if (!base.empty() && base.back() == L'\\')
        base.pop_back();
    m_root = base + L"\\nn-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64()) + L"-" +
             std::to_wstring(counter++);
    MakeFolders(m_root);
}

TempTree::TempTree(std::initializer_list<std::wstring> entries) : TempTree()
{
    Build(entries);
}

TempTree::~TempTree()
{
    RemoveTree(m_root);
}

std::wstring TempTree::Path(const std::wstring& relative) const
{
    return TreePath(m_root, relative);
}

bool TempTree::Exists(const std::wstring& relative) const
{
    // Any failure to read the attributes counts as absent, not just a missing name.
    return Attributes(relative) != INVALID_FILE_ATTRIBUTES;
}

DWORD TempTree::Attributes(const std::wstring& relative) const
{
    return ::GetFileAttributesW(Long(Path(relative)).c_str());
}

void TempTree::Build(const std::vector<std::wstring>& entries)
{
    for (const std::wstring& description : entries)
    {
        TreeEntry entry;
        try
        {
            entry = ParseTreeEntry(description);
        }
        catch (const std::invalid_argument&)
        {
            // A bad entry fails the test but the remaining entries are still built.
            ADD_FAILURE() << "unknown attribute in tree entry";
            continue;
        }
        if (entry.NeedsSeam())
        {
            ADD_FAILURE() << "a tree on disk holds folders and files with attributes only";
            continue;
        }
        const bool folder = entry.folder;
        const DWORD attributes = entry.attributes;
        const std::wstring path = Path(entry.path);
        if (folder)
        {
            MakeFolders(path);
        }
        else
        {
            // The file's own name is cut off: for "...\sub\f.txt" the folders down to "sub" are
            // made, so entries need not list parents first.
            MakeFolders(path.substr(0, path.rfind(L'\\')));
            HANDLE file =
                ::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            // A fatal assertion returns from Build, leaving later entries uncreated.
            ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create a file of the tree";
            DWORD written = 0;
            ::WriteFile(file, "x", 1, &written, nullptr);
            ::CloseHandle(file);
        }
        // Applied last, once the content is written and the handle closed.
        if (attributes)
            ::SetFileAttributesW(Long(path).c_str(), (folder ? FILE_ATTRIBUTE_DIRECTORY : 0) | attributes);
    }
}

void RemoveTree(const std::wstring& path)
{
    const std::wstring target = Long(path);
    // A path that is already gone is no error, so a test may delete parts of its tree, or the
    // root, itself.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    ::SetFileAttributesW(target.c_str(), attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        ::DeleteFileW(target.c_str());
        return;
    }
    // For a junction or directory link the listing is skipped and RemoveDirectoryW below removes
    // just the link, leaving the target's contents alone.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    {
        WIN32_FIND_DATAW data;
        // The search handle is closed before the folder is removed, as an open one can keep the
        // folder in place.
        HANDLE find = ::FindFirstFileW((target + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE)
        {
            do
            {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..")
                    RemoveTree(path + L"\\" + name);
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
    }
    ::RemoveDirectoryW(target.c_str());
}
} // namespace testsupport
