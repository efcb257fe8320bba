#pragma once
// The walk shared by the re-check before deletion and the direct removal: depth first, the
// contents of a folder before the folder itself, one listing handle open at a time (a folder's
// listing is read to its end and closed before any of its subfolders is opened), and no
// recursion, so that however deep a tree is, the walk costs heap and never stack.
#include "dialog/EntryRules.h"
#include "dialog/FileSystem.h"
#include "dialog/FolderEnumerator.h"
#include "dialog/LongPath.h"

#include <string>
#include <utility>
#include <vector>

enum class WalkStep
{
    Continue, // the entry is dealt with
    Descend,  // a subfolder to walk after this listing
    Stop,     // the walk ends, unsuccessfully
};

// The path handed to the file system for a folder given in its display form: without trailing
// separators, so that joining a name never doubles one (C:\ lists as \\?\C:\*, C:\ + A is C:\A).
inline std::wstring ListingBase(const std::wstring& folder)
{
    size_t end = folder.size();
    while (end > 0 && folder[end - 1] == L'\\')
        --end;
    return end == 0 ? folder : folder.substr(0, end);
}

// Whether the folder itself is a link. The listing of its parent tells (only there is the reparse
// tag); a folder whose own entry cannot be read (a volume root, a vanished folder) is not a link.
inline bool IsLinkFolder(const std::wstring& listingBase)
{
    WIN32_FIND_DATAW data = {};
    FileSystem& fs = FileSystem::Current();
    HANDLE find = fs.FindFirst(ToLongPath(listingBase).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    fs.FindClose(find);
    return IsLinkEntry(data);
}

// visitor.Entry(folderPath, entry) -> WalkStep, for every entry but "." and "..";
// visitor.Unlistable(folderPath) -> bool, true to go on as if the folder were empty;
// visitor.Leave(folderPath) -> bool, after everything below the folder; false stops the walk.
// Paths are listing paths (no trailing separator). Returns false when the walk was stopped.
template <typename Visitor> bool WalkFolderTree(const std::wstring& root, Visitor& visitor)
{
    struct Frame
    {
        size_t pathLength;
        std::vector<std::wstring> subfolders;
        size_t next = 0;
    };
    std::wstring path = ListingBase(root);

    auto list = [&visitor](const std::wstring& folder, Frame& frame)
    {
        FolderEnumerator listing;
        if (!listing.Open(folder))
            return visitor.Unlistable(folder);
        while (listing.Next())
        {
            const WIN32_FIND_DATAW& entry = listing.Entry();
            if (IsDotEntry(entry))
                continue;
            const WalkStep step = visitor.Entry(folder, entry);
            if (step == WalkStep::Stop)
                return false;
            if (step == WalkStep::Descend)
                frame.subfolders.emplace_back(entry.cFileName);
        }
        return listing.Complete();
    };

    std::vector<Frame> stack;
    stack.push_back(Frame{path.size(), {}});
    if (!list(path, stack.back()))
        return false;
    while (!stack.empty())
    {
        Frame& top = stack.back();
        path.resize(top.pathLength);
        if (top.next < top.subfolders.size())
        {
            path += L'\\';
            path += std::exchange(top.subfolders[top.next++], std::wstring());
            Frame child{path.size(), {}};
            if (!list(path, child))
                return false;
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
