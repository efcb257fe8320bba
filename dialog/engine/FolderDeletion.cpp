#include "dialog/engine/FolderDeletion.h"

#include "dialog/engine/EntryRules.h"
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderIdentities.h"
#include "dialog/engine/FolderScan.h"
#include "dialog/engine/FolderWalk.h"
#include "dialog/engine/LongPath.h"
#include "winkit/ComPtr.h"
#include "winkit/UniqueHandle.h"
#include "winkit/WaitCursor.h"

#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cwchar>
#include <iterator>
#include <unordered_map>

namespace
{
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
// without following it follows it all the same. Paths are the walk's, in the long form.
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
    // (that read is then the root's check), otherwise INVALID_FILE_ATTRIBUTES. `hints`: the scan's
    // notes, or null.
    EmptyTreeRemoval(DWORD rootAttributes, const ContentHints* hints) : m_hints(hints), m_rootAttributes(rootAttributes) {}

    EnterStep Enter(const std::wstring& path)
    {
        FileSystem& fs = FileSystem::Current();
        const bool handedOver = std::exchange(m_first, false);
        DWORD attributes = std::exchange(m_rootAttributes, INVALID_FILE_ATTRIBUTES);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            attributes = fs.GetAttributes(path.c_str());
        if (FolderKindOf(path.c_str(), attributes) != FolderKind::Folder)
            return EnterStep::Stop;
        // Most folders here are empty, and for an empty folder a listing changes nothing: the
        // removal itself takes a folder only while it holds nothing, so it is tried first and
        // the folder is listed only when it refuses. Where the scan saw subfolders or ignorable
        // files the removal would refuse, so such a folder is listed first. So is a placeholder
        // (a reparse point that is a folder), as its listing may bring in what it holds only
        // remotely.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (m_hints && m_hints->HeldSomething(path)))
            return EnterStep::List;
        fs.RemoveDirectory(path.c_str());
        // Whatever the removal answered, the look decides; when the folder is still there, the
        // look is also its check before the listing.
        bool gone = false;
        attributes = LookAfterRemoval(path, handedOver, gone);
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
        // The folder's check, as IsFolder, but without allocating: between clearing a file's
        // attributes and putting them back nothing may fail, or the file would stay visible.
        auto isFolder = [&fs, &folder]
        { return FolderKindOf(folder.c_str(), fs.GetAttributes(folder.c_str())) == FolderKind::Folder; };
        for (const File& file : files)
        {
            const std::wstring path = folder + L'\\' + file.name;
            if (!isFolder())
                return false;
            // The delete is tried on the file as it is: hidden and system files delete as they
            // are, and only a read-only one is refused.
            if (fs.DeleteFile(path.c_str()))
            {
                if (IsGoneBelow(path))
                    continue;
                return false; // nothing was changed, so nothing is put back
            }
            // desktop.ini is often read-only as well: a delete refused for that is tried again
            // once the attributes are cleared, after the folder's check. Any other refusal has
            // changed nothing.
            if (::GetLastError() != ERROR_ACCESS_DENIED || !(file.attributes & FILE_ATTRIBUTE_READONLY) || !isFolder())
                return false;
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
        return isFolder() && fs.RemoveDirectory(folder.c_str()) && (handedOver ? IsGone(folder) : IsGoneBelow(folder));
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
    const ContentHints* m_hints;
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

// Whether the shell item stands for exactly this folder: its file-system path opens the same
// file as the folder's long form (`folderLongPath`). The texts may differ for the same folder
// (the shell gives the name's own case, and its long name for a short one) and agree for another:
// plain parsing drops a trailing dot or space, so the item of W\Dot. is W\Dot, whose identity is
// its own.
bool IsItemOf(IShellItem& item, const std::wstring& folderLongPath)
{
    winkit::UniqueCoTaskMemString path;
    if (FAILED(item.GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path)
        return false;
    FileIdentity ofFolder, ofItem;
    return ReadIdentity(folderLongPath, ofFolder) && ReadIdentity(ToLongPath(WithoutTrailingSeparators(path.get())), ofItem) &&
           ofFolder == ofItem;
}

// A folder handed to the deletion, in the forms its steps take: as the user saw it (the rows'
// plain form, which the report names), the root it was found below, and its long form without
// trailing separators, made once, in which every check, the walk and the looks reach it.
struct TickedFolder
{
    const std::wstring& shown;
    const std::wstring* root;
    std::wstring longPath;
};

// The roots by their form without trailing separators. A folder's root is the shortest of them
// that holds the folder (or is the folder), found among the folder's own leading parts, so that
// thousands of roots and folders cost one look per level of a folder rather than roots x folders
// comparisons. Rows are built from a root and the names below it, so a root is a leading part of
// its rows as text.
class RootTable
{
public:
    explicit RootTable(const std::vector<std::wstring>& roots)
    {
        for (const std::wstring& root : roots)
            m_roots.emplace(WithoutTrailingSeparators(root), &root);
    }

    const std::wstring* Of(const std::wstring& folder) const
    {
        for (size_t end = folder.find(L'\\');; end = folder.find(L'\\', end + 1))
        {
            const auto found = m_roots.find(folder.substr(0, end == std::wstring::npos ? folder.size() : end));
            if (found != m_roots.end())
                return found->second;
            if (end == std::wstring::npos)
                return nullptr;
        }
    }

private:
    std::unordered_map<std::wstring, const std::wstring*> m_roots;
};

// Whether a root still opens the folder it opened when it was scanned (FolderIdentities), asked
// once in each step right before the first folder below it is touched there. A root that opens
// another folder (a link above it retargeted during the review, a mapped drive or a junction
// changed) stays so: nothing below it is touched any further, and its folders are reported.
class RootPins
{
public:
    explicit RootPins(const FolderIdentities* pins) : m_pins(pins) {}

    bool Moved(const std::wstring* root)
    {
        if (!m_pins || !root)
            return false;
        const auto known = m_moved.find(root);
        if (known != m_moved.end())
            return known->second;
        // A read may fail for another reason than the root being elsewhere (access denied, a
        // sharing violation): a root is taken for moved only when a second read agrees, since
        // every folder below it is then named in the report, also those the shell step took.
        const std::wstring longPath = ToLongPath(WithoutTrailingSeparators(*root));
        const std::wstring openPath = FolderOpenPath(*root);
        const bool moved = !m_pins->StillOpens(longPath, openPath) && !m_pins->StillOpens(longPath, openPath);
        m_moved.emplace(root, moved);
        return moved;
    }
    // The next step asks again about every root that had not moved.
    void NextStep()
    {
        for (auto it = m_moved.begin(); it != m_moved.end();)
            it = it->second ? std::next(it) : m_moved.erase(it);
    }

private:
    const FolderIdentities* m_pins;
    std::unordered_map<const std::wstring*, bool> m_moved;
};

enum class PathToFolder
{
    Clear,   // folders only, from the root down to the folder's parent
    Link,    // a link on the way, or the folder below no root: the path is not followed
    NoFolder // something on the way is gone or no folder: so is the folder
};

// Whether the way from the root the user chose down to the folder's parent still goes through
// folders only. A folder above the one to delete swapped for a link (a junction, a mount point,
// a symbolic link) since the scan takes every call on the path to wherever the link points; the
// checks of the folder itself cannot see it, as its attributes are those of its namesake there.
// Asked top down: below a link, every look goes through it.
PathToFolder CheckPathToFolder(const std::wstring* root, const std::wstring& folder)
{
    if (!root)
        return PathToFolder::Link;
    const std::wstring base = WithoutTrailingSeparators(*root);
    const std::wstring target = WithoutTrailingSeparators(folder);
    if (target.size() <= base.size())
        return PathToFolder::Clear;
    // A volume or share root is looked at with its separator: C: names the drive, not its root
    // folder.
    const bool volumeOrShare = (base.size() == 2 && base[1] == L':') ||
                               (base.compare(0, 4, L"\\\\?\\") == 0 && base.back() == L'}') ||
                               (base.compare(0, 2, L"\\\\") == 0 && base.compare(0, 4, L"\\\\?\\") != 0 &&
                                base.find(L'\\', base.find(L'\\', 2) + 1) == std::wstring::npos);
    std::wstring way = volumeOrShare ? base + L'\\' : base;
    size_t end = base.size();
    for (;;)
    {
        switch (CheckFolder(ToLongPath(way)))
        {
        case FolderKind::Link:
            return PathToFolder::Link;
        case FolderKind::NoFolder:
            return PathToFolder::NoFolder;
        case FolderKind::Folder:
            break;
        }
        end = target.find(L'\\', end + 1);
        if (end == std::wstring::npos)
            return PathToFolder::Clear;
        way = target.substr(0, end);
    }
}

// Hands the folders that are still empty to the shell's delete (to the Recycle Bin, with the
// shell's own windows). `heldBack[i]` is set for a folder that no longer passes the scan's rule
// (the shell would take it together with what it gained since the scan) or whose path now goes
// through a link. True when cancelled.
bool RecycleFolders(IFileOperation& operation, HWND owner, const std::vector<TickedFolder>& folders, std::vector<bool>& heldBack,
                    RootPins& roots)
{
    operation.SetOwnerWindow(owner);
    // Without FOF_ALLOWUNDO the shell would delete permanently; then rather not use it at all.
    if (FAILED(operation.SetOperationFlags(FOF_ALLOWUNDO)))
        return false;
    size_t queued = 0;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        // What the shell is handed is a path, which it resolves once more itself: see
        // docs/architecture.md for the window that leaves.
        const TickedFolder& folder = folders[i];
        if (roots.Moved(folder.root) || CheckPathToFolder(folder.root, folder.shown) != PathToFolder::Clear ||
            !IsEmptyFolderAt(folder.longPath))
        {
            heldBack[i] = true;
            continue;
        }
        // The shell parses plain paths only (it refuses the long form).
        const std::wstring parsed = ToPlainFullPath(folder.shown).value_or(folder.shown);
        winkit::ComPtr<IShellItem> item;
        if (FAILED(::SHCreateItemFromParsingName(parsed.c_str(), nullptr, __uuidof(IShellItem), item.put_void())))
            continue;
        // Parsing drops a trailing dot or space from every name (C:\W\Dot. becomes C:\W\Dot): the
        // item may be a namesake of the folder just checked, with the user's files in it. Such a
        // folder is left to the direct removal, which works on the long form.
        if (!IsItemOf(*item.get(), folder.longPath))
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

} // namespace

bool RemoveEmptyTree(const std::wstring& path)
{
    EmptyTreeRemoval removal(INVALID_FILE_ATTRIBUTES, nullptr);
    return WalkFolderTree(ToLongPath(WithoutTrailingSeparators(path)), removal);
}

bool DeleteFolders(HWND owner, const std::vector<std::wstring>& folders, std::vector<std::wstring>& failed)
{
    return DeleteFolders(owner, folders, folders, failed);
}

bool DeleteFolders(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders,
                   std::vector<std::wstring>& failed, ContentHints hints, FolderIdentities* pins)
{
    if (folders.empty())
        return false;
    hints.Prepare();
    if (pins)
        pins->Prepare();
    RootPins rootPins(pins);
    winkit::WaitCursor cursor;
    const RootTable rootTable(roots);
    std::vector<TickedFolder> ticked;
    ticked.reserve(folders.size());
    for (const std::wstring& folder : folders)
        ticked.push_back(TickedFolder{folder, rootTable.Of(folder), ToLongPath(WithoutTrailingSeparators(folder))});
    bool cancelled = false;
    std::vector<bool> heldBack(folders.size(), false);
    {
        ComScope com;
        if (winkit::ComPtr<IFileOperation> operation = CreateFileOperation(com))
            cancelled = RecycleFolders(*operation.get(), owner, ticked, heldBack, rootPins);
    }
    rootPins.NextStep();
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const std::wstring& longPath = ticked[i].longPath;
        // A root that opens another folder now: nothing below it is looked at.
        if (rootPins.Moved(ticked[i].root))
        {
            failed.push_back(folders[i]);
            continue;
        }
        // Right before the first look at the folder, which would already go through a link above
        // it. Through a link the folder's own path says nothing about the folder: it stays
        // named in the report.
        const PathToFolder way = CheckPathToFolder(ticked[i].root, folders[i]);
        if (way == PathToFolder::Link)
        {
            failed.push_back(folders[i]);
            continue;
        }
        if (way == PathToFolder::NoFolder)
        {
            if (!IsGone(longPath))
                failed.push_back(folders[i]);
            continue;
        }
        bool gone = false;
        // Read right before the removal's first call on the folder, these attributes are its
        // first check as well.
        const DWORD attributes = LookAtFolder(longPath, gone);
        if (gone)
            continue;
        if (!cancelled && !heldBack[i])
        {
            // The walk answers true only once a look found the folder gone.
            EmptyTreeRemoval removal(attributes, &hints);
            if (WalkFolderTree(longPath, removal))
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
