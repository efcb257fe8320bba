#pragma once
// The short description of a folder tree that the tests' trees are built from, one entry a
// string, relative to the tree's root:
//   "A/"                    a folder (its parents are made as needed)
//   "A/B/x.txt"             a file
//   "A/desktop.ini:hidden"  an entry with attributes: hidden, system, readonly (comma-separated)
//   "A/:hidden"             attributes of the folder A itself
// The in-memory file system takes more words, for what a real tree under Wine cannot hold:
//   junction, mount, symlink, tag0, placeholder   a reparse point with that tag
//   unlistable                                    a folder whose listing cannot be opened
//   fails-after-N                                 a folder whose listing fails after N entries
//   keep                                          an entry that refuses removal
// Header-only and free of the test framework, so that the benchmarks use it too.
#include <windows.h>

#include <stdexcept>
#include <string>

namespace testsupport
{
struct TreeEntry
{
    // Relative to the root, with forward slashes and without the folder's trailing slash.
    std::wstring path;
    bool folder = false;
    // FILE_ATTRIBUTE_HIDDEN, _SYSTEM and _READONLY as described.
    DWORD attributes = 0;
    // A reparse point, with the platform's tag (0 for a Linux symbolic link as Wine shows one).
    bool reparsePoint = false;
    DWORD reparseTag = 0;
    bool unlistable = false;
    int failsAfter = -1;
    bool keep = false;

    // Whether the entry needs more than a real folder or file with attributes.
    bool NeedsSeam() const { return reparsePoint || unlistable || failsAfter >= 0 || keep; }
};

// Root + "\" + a relative path, forward slashes as backslashes (no separator doubled after a
// root that ends in one); "" gives the root.
inline std::wstring TreePath(const std::wstring& root, const std::wstring& relative)
{
    std::wstring path = root;
    if (relative.empty())
        return path;
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    for (wchar_t c : relative)
        path += c == L'/' ? L'\\' : c;
    return path;
}

// Throws std::invalid_argument for a word the description does not know.
inline TreeEntry ParseTreeEntry(const std::wstring& description)
{
    TreeEntry entry;
    entry.path = description;
    std::wstring words;
    const size_t colon = entry.path.rfind(L':');
    if (colon != std::wstring::npos)
    {
        words = entry.path.substr(colon + 1);
        entry.path.resize(colon);
    }
    entry.folder = !entry.path.empty() && entry.path.back() == L'/';
    if (entry.folder)
        entry.path.pop_back();

    static const struct
    {
        const wchar_t* word;
        DWORD tag;
    } kTags[] = {{L"junction", IO_REPARSE_TAG_MOUNT_POINT},
                 {L"mount", IO_REPARSE_TAG_MOUNT_POINT},
                 {L"symlink", IO_REPARSE_TAG_SYMLINK},
                 {L"tag0", 0},
                 // Not a name surrogate: the scan goes into it like into a folder.
                 {L"placeholder", IO_REPARSE_TAG_CLOUD}};
    size_t start = 0;
    while (start < words.size())
    {
        size_t end = words.find(L',', start);
        if (end == std::wstring::npos)
            end = words.size();
        const std::wstring word = words.substr(start, end - start);
        start = end + 1;
        bool known = true;
        if (word.empty())
            continue;
        if (word == L"hidden")
            entry.attributes |= FILE_ATTRIBUTE_HIDDEN;
        else if (word == L"system")
            entry.attributes |= FILE_ATTRIBUTE_SYSTEM;
        else if (word == L"readonly")
            entry.attributes |= FILE_ATTRIBUTE_READONLY;
        else if (word == L"unlistable")
            entry.unlistable = true;
        else if (word == L"keep")
            entry.keep = true;
        else if (word.rfind(L"fails-after-", 0) == 0)
            entry.failsAfter = std::stoi(word.substr(12));
        else
            known = false;
        for (const auto& tag : kTags)
            if (word == tag.word)
            {
                entry.reparsePoint = true;
                entry.reparseTag = tag.tag;
                known = true;
            }
        if (!known)
            throw std::invalid_argument("unknown word in a tree entry");
    }
    return entry;
}
} // namespace testsupport
