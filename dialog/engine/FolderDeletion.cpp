#include "dialog/engine/FolderDeletion.h"

#include "dialog/engine/EntryRules.h"
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderIdentities.h"
#include "dialog/engine/FolderScan.h"
#include "dialog/engine/FolderWalk.h"
#include "winkit/ComPtr.h"
#include "winkit/PathForms.h"
#include "winkit/UniqueHandle.h"
#include "winkit/WaitCursor.h"

#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cstdint>
#include <cwchar>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace
{
// The attributes SetFileAttributesW takes; the others of a listing entry (directory, reparse
// point, compressed...) are the file system's own.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsNotFoundError(DWORD error);
bool IsGoneBelow(const std::wstring& longPath);
struct TickedFolder;
class WayDown;
bool IsWayClear(WayDown& way, const TickedFolder& folder);

// Removes the tree by path. A folder may be swapped for a link (a junction) at any moment, and
// a path through it reaches the link's target: so every folder is checked by itself right before
// it is listed, once more before what its listing showed is acted on, right before each call on
// a file in it and right before it is removed. Files are touched only once the folder's
// subfolders are gone, right before the folder's own removal. A path leaves a gap of one call
// after each check; a walk by handle would close it, but under Wine a handle opened on a link
// without following it follows it all the same. Paths are the walk's, in the long form.
// A removal or delete that answers success may have done nothing (in a parent the process cannot
// write to, Wine answers TRUE and removes nothing; on Windows a delete stays pending while another
// handle is open), and once a folder is gone its path may lead elsewhere (Wine answers the path
// of a removed folder with a case twin beside it, as a folder with per-directory case sensitivity
// can hold on Windows too). So a folder whose removal answered success is never looked at or
// acted on again through its path, and nothing below the folder handed over is looked at after
// its removal: whatever such a removal or delete left keeps its parent, and at last the folder
// handed over, from being removed, and the look that tells whether the folder handed over is gone
// is the caller's, one listing of its parent by exact names (ConfirmByParent). Only a file whose
// attributes were cleared is looked at after its delete, to put them back if it stayed.
class EmptyTreeRemoval
{
public:
    // `rootAttributes`: the root's attributes when the caller read them right before the walk
    // (that read is then the root's check), otherwise INVALID_FILE_ATTRIBUTES. `hints`: the scan's
    // notes, or null.
    EmptyTreeRemoval(DWORD rootAttributes, const ContentHints* hints) : m_hints(hints), m_rootAttributes(rootAttributes) {}

    // The way down to check before every listing, delete and removal: from the root the user
    // chose down to the folder handed over (`folder`). A folder on the way swapped for a link to a
    // tree with the same names below would take every call through it, while the checks of the
    // folders acted on see only their namesakes there. The caller has checked the way right
    // before the walk's first call.
    void CheckWayDown(const TickedFolder& folder, WayDown& way)
    {
        m_folder = &folder;
        m_way = &way;
    }

    EnterStep Enter(const std::wstring& path)
    {
        FileSystem& fs = FileSystem::Current();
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
            return WayDownIntact(path) ? EnterStep::List : EnterStep::Stop;
        if (!WayDownIntact(path))
            return EnterStep::Stop;
        if (fs.RemoveDirectory(path.c_str()))
            return EnterStep::Done;
        // Refused: the folder holds something (or is gone, which its check tells). It is checked
        // again right before it is listed, and so is the way down to it.
        return CheckFolder(path) == FolderKind::Folder && WayDownIntact(path) ? EnterStep::List : EnterStep::Stop;
    }

    // The scan's rule (EmptinessStep); the ignorable files, which the scan passes over, are
    // kept to be deleted with their folder.
    WalkStep Entry(const std::wstring&, const WIN32_FIND_DATAW& entry)
    {
        const EntryKind kind = ClassifyEntry(entry);
        if (kind == EntryKind::Subfolder)
            m_subfolders = true;
        else if (kind == EntryKind::Ignorable)
            m_files.push_back(File{entry.cFileName, entry.dwFileAttributes});
        return EmptinessStep(kind);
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
        FileSystem& fs = FileSystem::Current();
        // The folder's check, as IsFolder, but without allocating: between clearing a file's
        // attributes and putting them back nothing may fail, or the file would stay visible.
        auto isFolder = [&fs, &folder]
        { return FolderKindOf(folder.c_str(), fs.GetAttributes(folder.c_str())) == FolderKind::Folder; };
        for (const File& file : files)
        {
            const std::wstring path = folder + L'\\' + file.name;
            // The way checked once serves the calls on this one file, which follow each other:
            // between clearing its attributes and putting them back nothing may allocate.
            if (!WayDownIntact(path) || !isFolder())
                return false;
            // The delete is tried on the file as it is: hidden and system files delete as they
            // are, and only a read-only one is refused. A delete that answered success and did
            // nothing keeps the folder from being removed; nothing was changed, so nothing is put
            // back.
            if (fs.DeleteFile(path.c_str()))
                continue;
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
            if (isFolder() && !PutBack(path, file.attributes & kSettableAttributes) && m_lost)
                m_lost->push_back(LostAttributes{folder, file.name});
            return false;
        }
        return WayDownIntact(folder) && isFolder() && fs.RemoveDirectory(folder.c_str());
    }

    // Where the attributes of an ignorable file that stayed could not be put back (the folder's
    // long path and the file's name), or null.
    std::vector<LostAttributes>* m_lost = nullptr;

private:
    static bool IsFolder(const std::wstring& folder) { return CheckFolder(folder) == FolderKind::Folder; }

    // Whether every folder from the root the user chose down to the folder handed over is still a
    // folder and no link (CheckWayDown), asked top down, as below a link every look goes through
    // it. Below the folder handed over each folder is checked itself before it is acted on, not
    // its ancestors there: that would cost a call per level at every call (a chain of 10,000
    // levels then took more than four minutes in memory). The first call of the walk takes the
    // caller's check, made right before it.
    bool WayDownIntact(const std::wstring&)
    {
        if (std::exchange(m_wayJustChecked, false))
            return true;
        return !m_folder || IsWayClear(*m_way, *m_folder);
    }

    // Puts a file's attributes back and reads them again: under Wine a file's read-only attribute
    // is applied first (by the Linux mode), after which a process that is not its owner can no
    // longer write its hidden and system attributes, and the call still answers success. So
    // when they did not come back, hidden and system go first and read-only after. False when
    // they are still not what they were.
    static bool PutBack(const std::wstring& path, DWORD original)
    {
        constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
        FileSystem& fs = FileSystem::Current();
        // A read that fails (once more too) tells nothing, and nothing is said of the file.
        auto isBack = [&]
        {
            DWORD now = fs.GetAttributes(path.c_str());
            if (now == INVALID_FILE_ATTRIBUTES)
                now = fs.GetAttributes(path.c_str());
            return now == INVALID_FILE_ATTRIBUTES || (now & kKept) == (original & kKept);
        };
        fs.SetAttributes(path.c_str(), original ? original : FILE_ATTRIBUTE_NORMAL);
        if (isBack())
            return true;
        if (original & FILE_ATTRIBUTE_READONLY)
        {
            const DWORD first = original & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            fs.SetAttributes(path.c_str(), first ? first : FILE_ATTRIBUTE_NORMAL);
            fs.SetAttributes(path.c_str(), original);
        }
        return isBack();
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
    bool m_subfolders = false;
    DWORD m_rootAttributes;
    const TickedFolder* m_folder = nullptr;
    WayDown* m_way = nullptr;
    bool m_wayJustChecked = true;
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
    return ReadIdentity(folderLongPath, ofFolder) && ReadIdentity(ToLongFolderPath(path.get()), ofItem) && ofFolder == ofItem;
}

// A root of the pass in the forms the deletion reaches it by, made once: `plain` without trailing
// separators (the rows are built from it and the names below it), its long form (ToLongFolderPath,
// which its pin is kept by and which leads its folders' long forms) and the form it opens as itself
// by (FolderOpenPath: a volume or share root with its separator), the first folder of every way
// down from it.
struct RootForms
{
    std::wstring plain;
    std::wstring longPath;
    std::wstring openPath;
};

// A folder handed to the deletion, in the forms its steps take, each made once: as the user saw
// it (the rows' plain form, which the report names), the root it was found below, and its long
// form without trailing separators, in which every check, the walk, the way down from its root
// and the looks reach it.
struct TickedFolder
{
    const std::wstring& shown;
    const RootForms* root;
    std::wstring longPath;
    // Where the way down from the root starts in `longPath`: the length of the root's long form,
    // which the folder's own continues with a separator and its names. kNoWay for the root itself.
    size_t wayFrom = kNoWay;
    // Whether its last name is the disk's own, as the scan's listing gave it (a folder below its
    // root); otherwise it is the user's text, which may differ in case or be a short name.
    bool nameAsListed = false;
    // For a name that is not the disk's own: what the folder opened before anything was removed,
    // so that the look after its removal tells it from a case twin (`pinned` when it was read).
    bool pinned = false;
    FileIdentity identity;

    static constexpr size_t kNoWay = static_cast<size_t>(-1);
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
        // Reserved: the map's keys are views of the forms' own strings, which must not move.
        m_forms.reserve(roots.size());
        for (const std::wstring& root : roots)
        {
            std::wstring plain = WithoutTrailingSeparators(root);
            if (m_roots.count(plain))
                continue;
            m_forms.push_back(RootForms{std::move(plain), ToLongFolderPath(root), FolderOpenPath(root)});
            m_roots.emplace(m_forms.back().plain, &m_forms.back());
        }
    }

    // The folder in the deletion's forms, below its root.
    TickedFolder Ticked(const std::wstring& folder) const
    {
        TickedFolder ticked{folder, Of(folder), ToLongFolderPath(folder), TickedFolder::kNoWay, false, false, {}};
        if (!ticked.root)
            return ticked;
        const std::wstring& rootLong = ticked.root->longPath;
        if (ticked.longPath.size() <= rootLong.size())
            return ticked;
        // The root's long form leads the folder's, as its plain form leads the row; a root in a
        // form whose long form does not (no drive, no share) leaves the folder below no root.
        if (ticked.longPath.compare(0, rootLong.size(), rootLong) != 0 || ticked.longPath[rootLong.size()] != L'\\')
        {
            ticked.root = nullptr;
            return ticked;
        }
        ticked.wayFrom = rootLong.size();
        ticked.nameAsListed = true;
        return ticked;
    }

private:
    const RootForms* Of(const std::wstring& folder) const
    {
        const std::wstring_view text = folder;
        for (size_t end = text.find(L'\\');; end = text.find(L'\\', end + 1))
        {
            const auto found = m_roots.find(text.substr(0, end == std::wstring_view::npos ? text.size() : end));
            if (found != m_roots.end())
                return found->second;
            if (end == std::wstring_view::npos)
                return nullptr;
        }
    }

    std::vector<RootForms> m_forms;
    std::unordered_map<std::wstring_view, const RootForms*> m_roots;
};

// Whether a root still opens the folder it opened when it was scanned (FolderIdentities), asked
// once in each step right before the first folder below it is touched there. A root that opens
// another folder (a link above it retargeted during the review, a mapped drive or a junction
// changed) stays so: nothing below it is touched any further, and its folders are reported.
class RootPins
{
public:
    explicit RootPins(const FolderIdentities* pins) : m_pins(pins) {}

    bool Moved(const RootForms* root)
    {
        if (!m_pins || !root)
            return false;
        const auto known = m_moved.find(root);
        if (known != m_moved.end())
            return known->second;
        // A read may fail for another reason than the root being elsewhere (access denied, a
        // sharing violation): a root is taken for moved only when a second read agrees, since
        // every folder below it is then named in the report, also those the shell step took.
        const bool moved =
            !m_pins->StillOpens(root->longPath, root->openPath) && !m_pins->StillOpens(root->longPath, root->openPath);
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
    std::unordered_map<const RootForms*, bool> m_moved;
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
// Asked top down: below a link, every look goes through it. The folders on the way are asked in
// their long forms, the leading parts of the folder's own, the root first in the form it opens
// by; they are made in one buffer, kept from folder to folder.
class WayDown
{
public:
    PathToFolder Check(const TickedFolder& folder)
    {
        if (!folder.root)
            return PathToFolder::Link;
        if (folder.wayFrom == TickedFolder::kNoWay)
            return PathToFolder::Clear;
        const std::wstring* way = &folder.root->openPath;
        for (size_t end = folder.wayFrom;;)
        {
            switch (CheckFolder(*way))
            {
            case FolderKind::Link:
                return PathToFolder::Link;
            case FolderKind::NoFolder:
                return PathToFolder::NoFolder;
            case FolderKind::Folder:
                break;
            }
            end = folder.longPath.find(L'\\', end + 1);
            if (end == std::wstring::npos)
                return PathToFolder::Clear;
            m_way.assign(folder.longPath, 0, end);
            way = &m_way;
        }
    }

private:
    std::wstring m_way;
};

bool IsWayClear(WayDown& way, const TickedFolder& folder)
{
    return way.Check(folder) == PathToFolder::Clear;
}

// Hands the folders that are still empty to the shell's delete (to the Recycle Bin, with the
// shell's own windows). `heldBack[i]` is set for a folder that no longer passes the scan's rule
// (the shell would take it together with what it gained since the scan) or whose path now goes
// through a link. True when cancelled.
bool RecycleFolders(IFileOperation& operation, HWND owner, const std::vector<TickedFolder>& folders, std::vector<bool>& heldBack,
                    RootPins& roots, WayDown& way)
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
        if (roots.Moved(folder.root) || !IsWayClear(way, folder) || !IsEmptyFolderAt(folder.longPath))
        {
            heldBack[i] = true;
            continue;
        }
        // The shell parses plain paths only (it refuses the long form).
        const std::wstring parsed = ToShellPath(folder.shown);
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

// A file is gone when its attributes read answers "not found": a file seen in its folder's
// listing has no case twin there, or the walk would have stopped at it. Nothing here allocates
// (see the removal's files).
bool IsGoneBelow(const std::wstring& longPath)
{
    return FileSystem::Current().GetAttributes(longPath.c_str()) == INVALID_FILE_ATTRIBUTES && IsNotFoundError(::GetLastError());
}

// What one listing of its parent says of a folder.
enum class Presence : unsigned char
{
    Gone,       // no entry of the listing is the folder
    There,      // an entry is the folder: by its exact name, or by its identity
    Unverified, // the listing cannot tell (it failed, was cut short, or shows the name but for case
                // without an identity to tell): taken to be there, and not acted on
};

// One folder looked for in its parent's listing.
struct Sought
{
    std::wstring_view name;
    const FileIdentity* identity; // what it opened before its removal, or null
    bool nameAsListed;
    Presence presence = Presence::Gone;
    std::wstring exactName; // the disk's name, when the identity found it under another spelling
};

// Lists the parent once and tells, for each sought folder, whether it is still there. An entry
// is the folder only when it is: its exact name (ordinal, case included; or its short name
// exactly), or, for a name that is the user's text rather than the disk's, an entry of that name
// but for case whose identity is the one read before the removal. Under Wine the path of a folder
// that is gone is answered by a case twin, and a find reads a trailing dot or space as a pattern
// ("Dot." finds "Dot"): a look by path cannot tell these apart, the listing's names can. A listing
// that fails or is cut short tells nothing of what it did not show, but for the listing of a
// volume or share root (`volumeRoot`) that finds no entry: such a root lists no "." and "..",
// so once its last folder is gone its listing fails with ERROR_FILE_NOT_FOUND.
void LookInParent(std::wstring& parentLongPath, std::vector<Sought>& sought, bool volumeRoot = false);

// One listing of the parent, as above; false when it could not tell all (it failed, or was cut
// short).
bool ListParentOnce(std::wstring& parentLongPath, std::vector<Sought>& sought, bool volumeRoot)
{
    for (Sought& folder : sought)
    {
        folder.presence = Presence::Gone;
        folder.exactName.clear();
    }
    FolderEnumerator listing;
    // A parent that cannot be listed tells nothing of its folders, not even when it is not found:
    // a folder on the way down may be missing for a moment (a swap that is not atomic), and a
    // folder is concluded gone only while the way down to it is intact.
    if (!listing.OpenLong(parentLongPath))
    {
        if (volumeRoot && ::GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        for (Sought& folder : sought)
            folder.presence = Presence::Unverified;
        return false;
    }
    std::unordered_multimap<std::wstring_view, size_t> byName;
    byName.reserve(sought.size());
    std::vector<size_t> userSpelled;
    for (size_t i = 0; i < sought.size(); ++i)
    {
        byName.emplace(sought[i].name, i);
        if (!sought[i].nameAsListed)
            userSpelled.push_back(i);
    }
    auto mark = [&](const wchar_t* name)
    {
        const auto range = byName.equal_range(std::wstring_view(name));
        for (auto it = range.first; it != range.second; ++it)
            sought[it->second].presence = Presence::There;
    };
    while (listing.NextOfFolder())
    {
        const WIN32_FIND_DATAW& entry = listing.Entry();
        mark(entry.cFileName);
        if (entry.cAlternateFileName[0])
            mark(entry.cAlternateFileName);
        for (size_t i : userSpelled)
        {
            Sought& folder = sought[i];
            if (folder.presence == Presence::There)
                continue;
            auto asideCase = [&folder](const wchar_t* other) {
                return ::CompareStringOrdinal(other, -1, folder.name.data(), static_cast<int>(folder.name.size()), TRUE) ==
                       CSTR_EQUAL;
            };
            if (!asideCase(entry.cFileName) && !(entry.cAlternateFileName[0] && asideCase(entry.cAlternateFileName)))
                continue;
            FileIdentity identity;
            if (!folder.identity || !ReadIdentity(parentLongPath + L'\\' + entry.cFileName, identity))
                folder.presence = Presence::Unverified;
            else if (identity == *folder.identity)
            {
                folder.presence = Presence::There;
                folder.exactName = entry.cFileName;
            }
        }
    }
    if (listing.Complete())
        return true;
    for (Sought& folder : sought)
        if (folder.presence == Presence::Gone)
            folder.presence = Presence::Unverified;
    return false;
}

// A listing that could not tell is made once more: a failure of one call (a sharing violation, a
// network hiccup) neither hides a folder that is there nor names one that is gone.
void LookInParent(std::wstring& parentLongPath, std::vector<Sought>& sought, bool volumeRoot)
{
    if (!ListParentOnce(parentLongPath, sought, volumeRoot))
        ListParentOnce(parentLongPath, sought, volumeRoot);
}

size_t LastSeparator(const std::wstring& longPath)
{
    const size_t separator = longPath.rfind(L'\\');
    return separator == std::wstring::npos ? 0 : separator;
}

// Whether each of the `which` ticked folders is still there, by one listing of each parent they
// share: one listing confirms the removals of all the folders of one parent, instead of a look
// at each gone name, which under Wine costs time that grows with the parent's entries. The way
// down from the root to the parent is checked right before its listing; through a link nothing is
// listed, and the folders count as there. With `adopt`, a folder found under the disk's spelling
// of its name is reached by that name from then on.
void ConfirmByParent(std::vector<TickedFolder>& ticked, const std::vector<size_t>& which, std::vector<Presence>& presence,
                     bool adopt, WayDown& way)
{
    std::unordered_map<std::wstring, size_t> groupOf;
    std::vector<std::vector<size_t>> groups;
    for (size_t i : which)
    {
        const TickedFolder& folder = ticked[i];
        std::wstring key = folder.longPath.substr(0, LastSeparator(folder.longPath));
        key += L'\n';
        key += std::to_wstring(reinterpret_cast<std::uintptr_t>(folder.root));
        const auto made = groupOf.emplace(std::move(key), groups.size());
        if (made.second)
            groups.emplace_back();
        groups[made.first->second].push_back(i);
    }
    std::vector<Sought> sought;
    for (const std::vector<size_t>& group : groups)
    {
        const TickedFolder& first = ticked[group.front()];
        // A folder is concluded gone only while the way down to it is intact: through a link, or
        // with a folder on the way missing (a swap that is not atomic leaves it missing for a
        // moment), its parent's listing says nothing of it, and it counts as there. A way found
        // broken is asked once more, as one failed read is no broken way.
        if (!IsWayClear(way, first) && !IsWayClear(way, first))
        {
            for (size_t i : group)
                presence[i] = Presence::Unverified;
            continue;
        }
        std::wstring parent = first.longPath.substr(0, LastSeparator(first.longPath));
        sought.clear();
        for (size_t i : group)
        {
            const TickedFolder& folder = ticked[i];
            sought.push_back(Sought{std::wstring_view(folder.longPath).substr(LastSeparator(folder.longPath) + 1),
                                    folder.pinned ? &folder.identity : nullptr,
                                    folder.nameAsListed,
                                    Presence::Gone,
                                    {}});
        }
        // Right below a volume or share root, which opens as itself only with its separator.
        const bool volumeRoot = first.wayFrom == parent.size() && first.root->openPath.size() > parent.size();
        LookInParent(parent, sought, volumeRoot);
        for (size_t k = 0; k < group.size(); ++k)
        {
            presence[group[k]] = sought[k].presence;
            if (adopt && !sought[k].exactName.empty())
            {
                TickedFolder& folder = ticked[group[k]];
                folder.longPath = parent + L'\\' + sought[k].exactName;
                folder.nameAsListed = true;
            }
        }
    }
}

// For each ticked folder, the first of the others that is it or holds it (the outermost), or
// kNone. Overlapping roots hand over a folder twice, or a folder and one below it; once the
// outer one's removal answered success, the inner one is gone with it or stays with it, and is
// never reached through a path whose folder may be gone.
constexpr size_t kNone = static_cast<size_t>(-1);
std::vector<size_t> OuterFolders(const std::vector<TickedFolder>& ticked)
{
    std::unordered_map<std::wstring_view, size_t> first;
    first.reserve(ticked.size());
    for (size_t i = 0; i < ticked.size(); ++i)
        first.emplace(ticked[i].longPath, i);
    std::vector<size_t> outer(ticked.size(), kNone);
    for (size_t i = 0; i < ticked.size(); ++i)
    {
        const std::wstring_view path = ticked[i].longPath;
        for (size_t end = path.find(L'\\'); outer[i] == kNone; end = path.find(L'\\', end + 1))
        {
            const auto found = first.find(path.substr(0, end == std::wstring_view::npos ? path.size() : end));
            if (found != first.end() && found->second != i)
                outer[i] = found->second;
            if (end == std::wstring_view::npos)
                break;
        }
    }
    return outer;
}

} // namespace

bool RemoveEmptyTree(const std::wstring& path)
{
    std::wstring longPath = ToLongFolderPath(path);
    EmptyTreeRemoval removal(INVALID_FILE_ATTRIBUTES, nullptr);
    if (!WalkFolderTree(longPath, removal))
        return false;
    std::wstring parent = longPath.substr(0, LastSeparator(longPath));
    std::vector<Sought> sought{
        Sought{std::wstring_view(longPath).substr(LastSeparator(longPath) + 1), nullptr, false, Presence::Gone, {}}};
    LookInParent(parent, sought);
    return sought.front().presence == Presence::Gone;
}

bool DeleteFolders(HWND owner, const std::vector<std::wstring>& folders, std::vector<std::wstring>& failed)
{
    return DeleteFolders(owner, folders, folders, failed);
}

bool DeleteFolders(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders,
                   std::vector<std::wstring>& failed, ContentHints hints, FolderIdentities* pins,
                   std::vector<LostAttributes>* lost)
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
    {
        ticked.push_back(rootTable.Ticked(folder));
        TickedFolder& made = ticked.back();
        // Read before the shell or the removal may take the folder, while its path still opens it.
        if (made.root && !made.nameAsListed)
            made.pinned = ReadIdentity(made.longPath, made.identity);
    }
    WayDown way;
    bool cancelled = false;
    std::vector<bool> heldBack(folders.size(), false);
    {
        ComScope com;
        if (winkit::ComPtr<IFileOperation> operation = CreateFileOperation(com))
            cancelled = RecycleFolders(*operation.get(), owner, ticked, heldBack, rootPins, way);
    }
    rootPins.NextStep();

    enum class Outcome : unsigned char
    {
        Pending,
        Confirm, // still there or not: its parent's listing tells
        Failed,
        Gone,
        Follows, // as the folder that holds it (OuterFolders)
    };
    std::vector<Outcome> outcome(folders.size(), Outcome::Pending);
    std::vector<Presence> presence(folders.size(), Presence::There);
    // Whether the folder's removal answered success, or it was gone after the shell's step:
    // what is below it follows it.
    std::vector<bool> taken(folders.size(), false);
    const std::vector<size_t> outer = OuterFolders(ticked);
    // Which folders are there to be removed is told by their parents' listings, and only those are
    // acted on: after the shell's step, or anyone else's removal since the scan, a folder's path may
    // be answered by a case twin beside it.
    // A root that opens another folder now: nothing below it is looked at.
    std::vector<size_t> which;
    for (size_t i = 0; i < ticked.size(); ++i)
        if (rootPins.Moved(ticked[i].root))
            outcome[i] = Outcome::Failed;
        else if (outer[i] == kNone)
            which.push_back(i);
    ConfirmByParent(ticked, which, presence, true, way);
    for (size_t i : which)
    {
        if (presence[i] == Presence::Gone)
        {
            outcome[i] = Outcome::Gone;
            taken[i] = true;
        }
        else if (presence[i] == Presence::Unverified)
            outcome[i] = Outcome::Failed;
    }
    for (size_t i = 0; i < folders.size(); ++i)
    {
        if (outcome[i] != Outcome::Pending)
            continue;
        if (outer[i] != kNone && outcome[outer[i]] != Outcome::Pending && taken[outer[i]])
        {
            outcome[i] = Outcome::Follows;
            continue;
        }
        const std::wstring& longPath = ticked[i].longPath;
        // Right before the first look at the folder, which would already go through a link above
        // it. Through a link the folder's own path says nothing about the folder: it stays
        // named in the report.
        const PathToFolder wayNow = way.Check(ticked[i]);
        if (wayNow == PathToFolder::Link)
        {
            outcome[i] = Outcome::Failed;
            continue;
        }
        outcome[i] = Outcome::Confirm;
        if (wayNow == PathToFolder::NoFolder || cancelled || heldBack[i])
            continue;
        // Read right before the removal's first call on the folder, these attributes are its
        // first check as well; a failed read is made once more by the removal.
        const DWORD attributes = FileSystem::Current().GetAttributes(longPath.c_str());
        EmptyTreeRemoval removal(attributes, &hints);
        std::vector<LostAttributes> lostHere;
        removal.m_lost = &lostHere;
        removal.CheckWayDown(ticked[i], way);
        taken[i] = WalkFolderTree(longPath, removal);
        // The walk's long paths as the user sees them: the folder handed over as shown, and the
        // names below it.
        if (lost)
            for (LostAttributes& file : lostHere)
                lost->push_back(LostAttributes{folders[i] + file.folder.substr(longPath.size()), std::move(file.file)});
    }
    which.clear();
    for (size_t i = 0; i < folders.size(); ++i)
        if (outcome[i] == Outcome::Confirm)
            which.push_back(i);
    ConfirmByParent(ticked, which, presence, false, way);
    for (size_t i : which)
        outcome[i] = presence[i] == Presence::Gone ? Outcome::Gone : Outcome::Failed;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const Outcome own = outcome[i] == Outcome::Follows ? outcome[outer[i]] : outcome[i];
        if (own != Outcome::Gone)
            failed.push_back(folders[i]);
    }
    return cancelled;
}
