#include "dialog/engine/FolderDeletion.h"

#include "dialog/engine/EntryRules.h"
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderScan.h"
#include "dialog/engine/FolderWalk.h"
#include "dialog/engine/LongPath.h"
#include "dialog/results/WaitCursor.h"
#include "nullnest/NullnestApi.h"
#include "winkit/ComPtr.h"
#include "winkit/ErrorGuards.h"
#include "winkit/UniqueHandle.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cwchar>

namespace
{
// The report lists this many folders by name and counts the rest.
constexpr size_t kListedFailures = 10;

// The attributes SetFileAttributesW takes; the others of a listing entry (directory, reparse
// point, compressed...) are the file system's own.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsNotFoundError(DWORD error);
DWORD LookAtFolder(const std::wstring& longPath, bool& gone);
bool IsGone(const std::wstring& longPath);

// Removes the tree by path. A folder may be swapped for a link (a junction) at any moment, and
// a path through it reaches the link's target: so every folder is checked by itself right before
// it is listed, once more before what its listing showed is acted on, right before each call on
// a file in it and right before it is removed. Files are touched only once the folder's
// subfolders are gone, right before the folder's own removal. A path leaves a gap of one call
// after each check; a walk by handle would close it, but under Wine a handle opened on a link
// without following it follows it all the same.
// A removal or delete that answers success counts only once a look finds its folder or file
// gone: in a parent the process cannot write to, Wine answers TRUE and removes nothing, and on
// Windows a delete stays pending while another handle is open. The folder handed over, whose
// outcome the report tells, is looked at in full (LookAtFolder: "not found", and a find that
// agrees); below it an attributes read that answers "not found" is enough, as a folder or file
// below that is still there keeps the one handed over, whose own look then tells. (Under Wine a
// find on a name that is gone costs about as much as the removal itself.)
class EmptyTreeRemoval
{
public:
    // `rootAttributes`: the root's attributes when the caller read them right before the walk
    // (that read is then the root's check), otherwise INVALID_FILE_ATTRIBUTES.
    explicit EmptyTreeRemoval(DWORD rootAttributes) : m_rootAttributes(rootAttributes) {}

    EnterStep Enter(const std::wstring& folder)
    {
        FileSystem& fs = FileSystem::Current();
        const std::wstring path = ToLongPath(folder);
        DWORD attributes = std::exchange(m_rootAttributes, INVALID_FILE_ATTRIBUTES);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            attributes = fs.GetAttributes(path.c_str());
        if (FolderKindOf(path.c_str(), attributes) != FolderKind::Folder)
            return EnterStep::Stop;
        // Most folders here are empty, and for an empty folder a listing changes nothing: the
        // removal itself takes a folder only while it holds nothing, so it is tried first and
        // the folder is listed only when it refuses. A placeholder (a reparse point that is a
        // folder) is listed first, as its listing may bring in what it holds only remotely.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return EnterStep::List;
        fs.RemoveDirectory(path.c_str());
        // Whatever the removal answered, the look decides; when the folder is still there, the
        // look is also its check before the listing.
        bool gone = false;
        attributes = LookAfterRemoval(path, std::exchange(m_first, false), gone);
        if (gone)
            return EnterStep::Done;
        return FolderKindOf(path.c_str(), attributes) == FolderKind::Folder ? EnterStep::List : EnterStep::Stop;
    }

    WalkStep Entry(const std::wstring&, const WIN32_FIND_DATAW& entry)
    {
        if (IsLinkEntry(entry))
            return WalkStep::Stop;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            m_subfolders = true;
            return WalkStep::Descend;
        }
        if (!IsIgnorableFile(entry))
            return WalkStep::Stop;
        m_files.push_back(File{entry.cFileName, entry.dwFileAttributes});
        return WalkStep::Continue;
    }

    // A folder that cannot be listed may still be removable; its removal decides.
    bool Unlistable(const std::wstring&) { return true; }

    bool Listed(const std::wstring& folder)
    {
        // The listing may have gone through a link swapped in after the check before it; its
        // subfolders are entered only once the folder is seen to be one still.
        if (std::exchange(m_subfolders, false) && !IsFolder(folder))
            return false;
        // The ignorable files wait until the folder's subfolders are gone: a folder that stays
        // because something turned up deeper down keeps its desktop.ini (its icon and name).
        m_pending.push_back(std::move(m_files));
        m_files.clear();
        return true;
    }

    bool Leave(const std::wstring& folder)
    {
        std::vector<File> files = std::move(m_pending.back());
        m_pending.pop_back();
        const bool handedOver = m_pending.empty();
        FileSystem& fs = FileSystem::Current();
        const std::wstring longFolder = ToLongPath(folder);
        // The folder's check, as IsFolder, but without allocating: between clearing a file's
        // attributes and putting them back nothing may fail, or the file would stay visible.
        auto isFolder = [&fs, &longFolder]
        { return FolderKindOf(longFolder.c_str(), fs.GetAttributes(longFolder.c_str())) == FolderKind::Folder; };
        for (const File& file : files)
        {
            const std::wstring path = longFolder + L'\\' + file.name;
            if (!isFolder())
                return false;
            // desktop.ini is often read-only as well: clear that first, or the delete is refused.
            fs.SetAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (isFolder() && fs.DeleteFile(path.c_str()) && IsGoneBelow(path))
                continue;
            // Left visible and writable, the file would make its folder count as not empty at
            // every later scan.
            if (isFolder())
            {
                const DWORD original = file.attributes & kSettableAttributes;
                fs.SetAttributes(path.c_str(), original ? original : FILE_ATTRIBUTE_NORMAL);
            }
            return false;
        }
        return isFolder() && fs.RemoveDirectory(longFolder.c_str()) &&
               (handedOver ? IsGone(longFolder) : IsGoneBelow(longFolder));
    }

private:
    static bool IsFolder(const std::wstring& folder) { return CheckFolder(folder) == FolderKind::Folder; }

    // The look after a removal or delete (see above): its attributes, or INVALID_FILE_ATTRIBUTES
    // with `gone` set when it is gone. Nothing here allocates (see the files in Leave).
    static DWORD LookAfterRemoval(const std::wstring& longPath, bool handedOver, bool& gone)
    {
        if (handedOver)
            return LookAtFolder(longPath, gone);
        const DWORD attributes = FileSystem::Current().GetAttributes(longPath.c_str());
        gone = attributes == INVALID_FILE_ATTRIBUTES && IsNotFoundError(::GetLastError());
        return attributes;
    }
    static bool IsGoneBelow(const std::wstring& longPath)
    {
        bool gone = false;
        LookAfterRemoval(longPath, false, gone);
        return gone;
    }

    struct File
    {
        std::wstring name;
        DWORD attributes;
    };
    std::vector<File> m_files;
    // The ignorable files of each folder listed and not yet left, innermost last.
    std::vector<std::vector<File>> m_pending;
    bool m_first = true; // the next folder entered is the one handed over
    bool m_subfolders = false;
    DWORD m_rootAttributes;
};

// COM for the length of the shell step, only when the thread had none.
class ComScope
{
public:
    ComScope() = default;
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope()
    {
        if (m_initialised)
            ::CoUninitialize();
    }
    bool Initialise()
    {
        // S_FALSE (already initialised) also takes a reference that must be given back.
        m_initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        return m_initialised;
    }

private:
    bool m_initialised = false;
};

winkit::ComPtr<IFileOperation> CreateFileOperation(ComScope& com)
{
    winkit::ComPtr<IFileOperation> operation;
    HRESULT hr = ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, __uuidof(IFileOperation), operation.put_void());
    if (hr == CO_E_NOTINITIALIZED && com.Initialise())
        hr = ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, __uuidof(IFileOperation), operation.put_void());
    if (FAILED(hr))
        operation.reset();
    return operation;
}

// Whether the shell item stands for exactly this folder: its file-system path is the folder's
// (trailing separators aside, which name no other folder).
bool IsItemOf(IShellItem& item, const std::wstring& folder)
{
    winkit::UniqueCoTaskMemString path;
    if (FAILED(item.GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path)
        return false;
    return WithoutTrailingSeparators(path.get()) == WithoutTrailingSeparators(folder);
}

// Hands the folders that are still empty to the shell's delete (to the Recycle Bin, with the
// shell's own windows). `heldBack[i]` is set for a folder that no longer passes the scan's rule:
// the shell would take it together with what it gained since the scan. True when cancelled.
bool RecycleFolders(IFileOperation& operation, HWND owner, const std::vector<std::wstring>& folders, std::vector<bool>& heldBack)
{
    operation.SetOwnerWindow(owner);
    // Without FOF_ALLOWUNDO the shell would delete permanently; then rather not use it at all.
    if (FAILED(operation.SetOperationFlags(FOF_ALLOWUNDO)))
        return false;
    size_t queued = 0;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        if (!IsEmptyFolder(folders[i]))
        {
            heldBack[i] = true;
            continue;
        }
        winkit::ComPtr<IShellItem> item;
        if (FAILED(::SHCreateItemFromParsingName(folders[i].c_str(), nullptr, __uuidof(IShellItem), item.put_void())))
            continue;
        // Parsing drops a trailing dot or space from every name (C:\W\Dot. becomes C:\W\Dot) and
        // cannot take the long form: the item may be a namesake of the folder just checked, with
        // the user's files in it. Such a folder is left to the direct removal, which works on the
        // long form.
        if (!IsItemOf(*item.get(), folders[i]))
            continue;
        if (SUCCEEDED(operation.DeleteItem(item.get(), nullptr)))
            ++queued;
    }
    if (queued == 0)
        return false;
    const HRESULT hr = operation.PerformOperations();
    BOOL aborted = FALSE;
    if (FAILED(operation.GetAnyOperationsAborted(&aborted)))
        aborted = FALSE;
    return aborted || hr == HRESULT_FROM_WIN32(ERROR_CANCELLED);
}

bool IsNotFoundError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A folder's attributes, read by its long path; `gone` is set when it no longer exists. A failed
// attributes call alone does not say so: it also fails when access is denied or the volume
// hiccups, and a folder taken for gone is neither removed directly nor named in the report. Only
// "not found", confirmed by a find on the path itself, counts. The same look tells whether a
// file is gone.
DWORD LookAtFolder(const std::wstring& longPath, bool& gone)
{
    FileSystem& fs = FileSystem::Current();
    gone = false;
    const DWORD attributes = fs.GetAttributes(longPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES || !IsNotFoundError(::GetLastError()))
        return attributes;
    WIN32_FIND_DATAW entry = {};
    const SeamFindHandle find(fs, fs.FindFirst(longPath.c_str(), &entry));
    if (!find)
    {
        gone = IsNotFoundError(::GetLastError());
        return INVALID_FILE_ATTRIBUTES;
    }
    // The find reads the last name as a pattern, in which a trailing dot or space also matches a
    // namesake without it ("Dot." finds "Dot"): an entry of another name is not this folder.
    // Case aside (a root may be given in another case than the disk's) or by its short name, the
    // entry's name is the folder's own. Nothing here allocates (see the removal's files).
    const wchar_t* separator = std::wcsrchr(longPath.c_str(), L'\\');
    const wchar_t* name = separator ? separator + 1 : longPath.c_str();
    auto isName = [name](const wchar_t* other) { return ::CompareStringOrdinal(other, -1, name, -1, TRUE) == CSTR_EQUAL; };
    gone = !isName(entry.cFileName) && !(entry.cAlternateFileName[0] && isName(entry.cAlternateFileName));
    return INVALID_FILE_ATTRIBUTES;
}

bool IsGone(const std::wstring& longPath)
{
    bool gone = false;
    LookAtFolder(longPath, gone);
    return gone;
}

TaskDialogIndirectFunction g_taskDialog = nullptr;

// The task dialog lives in common controls 6 only, which the library's activation context
// provides; the export is looked up so that the library also loads where only version 5 is.
HRESULT ShowTaskDialog(const TASKDIALOGCONFIG& config)
{
    if (g_taskDialog)
        return g_taskDialog(&config, nullptr, nullptr, nullptr);
    winkit::UniqueHmodule comctl(::LoadLibraryW(L"comctl32.dll"));
    RETURN_HR_IF(HRESULT_FROM_WIN32(::GetLastError()), !comctl);
    const FARPROC proc = ::GetProcAddress(comctl.get(), "TaskDialogIndirect");
    RETURN_HR_IF(E_NOTIMPL, !proc);
    const auto taskDialogIndirect = reinterpret_cast<TaskDialogIndirectFunction>(reinterpret_cast<void*>(proc));
    return taskDialogIndirect(&config, nullptr, nullptr, nullptr);
}
} // namespace

bool RemoveEmptyTree(const std::wstring& path)
{
    EmptyTreeRemoval removal(INVALID_FILE_ATTRIBUTES);
    return WalkFolderTree(path, removal);
}

bool DeleteFolders(HWND owner, const std::vector<std::wstring>& folders, std::vector<std::wstring>& failed)
{
    if (folders.empty())
        return false;
    WaitCursor cursor;
    bool cancelled = false;
    std::vector<bool> heldBack(folders.size(), false);
    {
        ComScope com;
        if (winkit::ComPtr<IFileOperation> operation = CreateFileOperation(com))
            cancelled = RecycleFolders(*operation.get(), owner, folders, heldBack);
    }
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const std::wstring longPath = ToLongPath(WithoutTrailingSeparators(folders[i]));
        bool gone = false;
        // Read right before the removal's first call on the folder, these attributes are its
        // first check as well.
        const DWORD attributes = LookAtFolder(longPath, gone);
        if (gone)
            continue;
        if (!cancelled && !heldBack[i])
        {
            // The walk answers true only once a look found the folder gone.
            EmptyTreeRemoval removal(attributes);
            if (WalkFolderTree(folders[i], removal))
                continue;
        }
        // The first look may have failed for another reason than the folder being there (access
        // denied, a sharing violation): the folder is named only when it is really still there.
        if (IsGone(longPath))
            continue;
        failed.push_back(folders[i]);
    }
    return cancelled;
}

std::wstring FailureInstruction(size_t count)
{
    return count == 1 ? L"1 folder could not be deleted" : std::to_wstring(count) + L" folders could not be deleted";
}

std::wstring FailureContent(size_t count)
{
    return count == 1 ? L"It may be in use by another program, or you may not have permission to delete it."
                      : L"They may be in use by another program, or you may not have permission to delete them.";
}

std::wstring FailureDetails(const std::vector<std::wstring>& failed)
{
    std::wstring details;
    for (size_t i = 1; i <= failed.size(); ++i)
    {
        if (i > kListedFailures)
        {
            details += L"\n... and " + std::to_wstring(failed.size() - kListedFailures) + L" more";
            break;
        }
        if (i > 1)
            details += L'\n';
        details += failed[i - 1];
    }
    return details;
}

void ShowFailureReport(HWND owner, const std::vector<std::wstring>& failed)
{
    const std::wstring instruction = FailureInstruction(failed.size());
    const std::wstring content = FailureContent(failed.size());
    const std::wstring details = FailureDetails(failed);

    TASKDIALOGCONFIG config = {};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = nullnest::kProductName;
    config.pszMainIcon = TD_WARNING_ICON;
    config.pszMainInstruction = instruction.c_str();
    config.pszContent = content.c_str();
    config.pszExpandedInformation = details.c_str();
    config.pszExpandedControlText = L"Hide details";
    config.pszCollapsedControlText = L"Show details";
    if (FAILED(ShowTaskDialog(config)))
        ::MessageBoxW(owner, (instruction + L"\n\n" + details).c_str(), nullnest::kProductName, MB_OK | MB_ICONWARNING);
}

void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& folders)
{
    std::vector<std::wstring> failed;
    if (DeleteFolders(owner, folders, failed) || failed.empty())
        return;
    ShowFailureReport(owner, failed);
}

ScopedTaskDialog::ScopedTaskDialog(TaskDialogIndirectFunction replacement) : m_previous(g_taskDialog)
{
    g_taskDialog = replacement;
}

ScopedTaskDialog::~ScopedTaskDialog()
{
    g_taskDialog = m_previous;
}
