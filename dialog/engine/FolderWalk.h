#pragma once
// The walk shared by the re-check before deletion and the direct removal: depth first, the
// contents of a folder before the folder itself, one listing handle open at a time (a folder's
// listing is read to its end and closed before any of its subfolders is opened), and no
// recursion, so that however deep a tree is, the walk costs heap and never stack. The scan walks
// its tree in memory with a loop of its own (FolderScan.cpp, where it says why) in the same steps.
#include "dialog/engine/EntryRules.h"
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderEnumerator.h"
#include "winkit/PathForms.h"

#include <string>
#include <utility>
#include <vector>

// What a walk does with an entry it met; the scan's walk of its node store answers the same.
enum class WalkStep
{
    Continue, // the entry is dealt with: nothing below it is walked
    Descend,  // a subfolder to walk (after this listing, when the walk lists)
    Stop,     // the walk ends, unsuccessfully
};

// The rule of empty folders as a walk's step (ClassifyEntry): a subfolder is walked into, an
// ignorable file passed, and a link or any other file ends the walk. The re-check before the
// shell's step and the direct removal both take it.
inline WalkStep EmptinessStep(EntryKind kind)
{
    switch (kind)
    {
    case EntryKind::Subfolder:
        return WalkStep::Descend;
    case EntryKind::Dot:
    case EntryKind::Ignorable:
        return WalkStep::Continue;
    case EntryKind::Link:
    case EntryKind::Content:
        break;
    }
    return WalkStep::Stop;
}

// What the walk does with a folder it is about to list.
enum class EnterStep
{
    List, // list it, then walk what the listing showed
    Done, // the visitor dealt with it (it is gone): neither listed nor left
    Stop, // the walk ends, unsuccessfully
};

enum class FolderKind
{
    Folder,   // a folder (a reparse point that stands for no other name, such as a cloud placeholder, included)
    Link,     // a junction, mount point or symbolic link: never listed, never removed
    NoFolder, // gone, a file, or its attributes cannot be read
};

// What a folder is, from the attributes just read of the folder itself: they show a link's
// reparse bit without following it; only then is the tag read, from a find on the folder itself
// (no wildcard), so that an ordinary folder costs no call beyond the read.
inline FolderKind FolderKindOf(const wchar_t* longPath, DWORD attributes)
{
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FolderKind::NoFolder;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return FolderKind::Folder;
    FileSystem& fs = FileSystem::Current();
    WIN32_FIND_DATAW data = {};
    const SeamFindHandle find(fs, fs.FindFirst(longPath, &data));
    // A reparse point whose tag cannot be read is taken for a link.
    if (!find)
        return FolderKind::Link;
    return IsLinkEntry(attributes, data.dwReserved0) ? FolderKind::Link : FolderKind::Folder;
}

// What a folder is right now, asked of the folder itself and never through its parent's listing:
// the walk asks right before it lists a folder and right before it removes it or a file in it,
// so that a folder swapped for a link since its parent was listed is not followed. `longPath` is
// the folder's long form (ToLongPath), as the walk's paths are.
inline FolderKind CheckFolder(const std::wstring& longPath)
{
    return FolderKindOf(longPath.c_str(), FileSystem::Current().GetAttributes(longPath.c_str()));
}

// visitor.Enter(folderPath) -> EnterStep, right before the folder is listed;
// visitor.Entry(folderPath, entry) -> WalkStep, for every entry but "." and "..";
// visitor.Unlistable(folderPath) -> bool, true to go on as if the folder were empty;
// visitor.Listed(folderPath) -> bool, after the listing is closed and before any subfolder is
// entered; false stops the walk;
// visitor.Leave(folderPath) -> bool, after everything below the folder; false stops the walk.
// The walk goes in the long form, in which every path reaches the file system: `root` is the
// folder's long form without trailing separators (ToLongFolderPath, made once by the caller),
// and each folder below it is its parent's path, a backslash and its name. Returns false when the walk was stopped.
template <typename Visitor> bool WalkFolderTree(const std::wstring& root, Visitor& visitor)
{
    struct Frame
    {
        size_t pathLength;
        std::vector<std::wstring> subfolders;
        size_t next = 0;
    };
    std::wstring path = root;

    auto list = [&visitor](const std::wstring& folder, Frame& frame)
    {
        const EnterStep enter = visitor.Enter(folder);
        if (enter != EnterStep::List)
            return enter;
        auto listed = [&] { return visitor.Listed(folder) ? EnterStep::List : EnterStep::Stop; };
        FolderEnumerator listing;
        if (!listing.Open(folder))
            return visitor.Unlistable(folder) ? listed() : EnterStep::Stop;
        while (listing.NextOfFolder())
        {
            const WalkStep step = visitor.Entry(folder, listing.Entry());
            if (step == WalkStep::Stop)
                return EnterStep::Stop;
            if (step == WalkStep::Descend)
                frame.subfolders.emplace_back(listing.Entry().cFileName);
        }
        return listing.Complete() ? listed() : EnterStep::Stop;
    };

    std::vector<Frame> stack;
    stack.push_back(Frame{path.size(), {}});
    const EnterStep first = list(path, stack.back());
    if (first != EnterStep::List)
        return first == EnterStep::Done;
    while (!stack.empty())
    {
        Frame& top = stack.back();
        path.resize(top.pathLength);
        if (top.next < top.subfolders.size())
        {
            path += L'\\';
            path += std::exchange(top.subfolders[top.next++], std::wstring());
            Frame child{path.size(), {}};
            const EnterStep step = list(path, child);
            if (step == EnterStep::Stop)
                return false;
            if (step == EnterStep::List)
                stack.push_back(std::move(child));
        }
        else
        {
            if (!visitor.Leave(path))
                return false;
            stack.pop_back();
        }
    }
    return true;
}
