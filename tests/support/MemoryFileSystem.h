#pragma once
// An in-memory folder tree behind the dialog library's file-system seam. It produces what the
// real file system under Wine cannot: reparse tags (junctions, mount points, symbolic links,
// tag 0, cloud placeholders), listings that cannot be opened or that fail half-way, refused
// removals; and it counts open listing handles. Header-only, so that the benchmark uses it too.
//
// Entries are described like the tests' temporary trees (tests/support/TreeDescription.h), with
// the words only this tree can make: "A/J/:junction" is a reparse point (a link keeps its
// children, which stand for its target), "A/U/:unlistable" a folder whose listing cannot be
// opened, "A/H/:fails-after-1" one whose listing fails after that many entries (dots excluded),
// "A/K/:keep" a folder that refuses removal and "A/f:keep" a file that refuses deletion.
// A test may also swap a folder for a link while a pass runs (SwapForLink, from beforeCall).
#include "dialog/engine/FileSystem.h"
#include "tests/support/TreeDescription.h"
#include "winkit/PathForms.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace enginetest
{
class MemoryFileSystem final : public FileSystem
{
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    struct Node
    {
        std::wstring name;
        DWORD attributes = 0;
        DWORD tag = 0;
        std::uint32_t parent = kNone;
        std::vector<std::uint32_t> children;
        bool removed = false;
        bool unlistable = false;
        int failsAfter = -1;
        bool keep = false;
        std::uint64_t hash = 0;
    };

    // `root` is the display path of the tree's top folder, for example C:\T or \\server\share.
    explicit MemoryFileSystem(const std::wstring& root = L"C:\\T") : m_root(root)
    {
        Node top;
        top.name = root;
        top.attributes = FILE_ATTRIBUTE_DIRECTORY;
        top.hash = Hash(Key(ToLongPath(root)));
        m_nodes.push_back(top);
        m_index.emplace(top.hash, 0);
    }

    const std::wstring& Root() const { return m_root; }
    // Root + "\" + relative path with forward slashes as backslashes (no separator doubled).
    std::wstring Path(const std::wstring& relative) const { return testsupport::TreePath(m_root, relative); }

    void Build(const std::vector<std::wstring>& entries)
    {
        for (const std::wstring& entry : entries)
            Add(entry);
    }

    // Adds one described entry (its parents as plain folders when missing); returns its node.
    std::uint32_t Add(const std::wstring& description)
    {
        const testsupport::TreeEntry entry = testsupport::ParseTreeEntry(description);
        const std::wstring& name = entry.path;
        std::uint32_t node = 0;
        size_t start = 0;
        while (start < name.size())
        {
            size_t end = name.find(L'/', start);
            const bool last = end == std::wstring::npos;
            if (last)
                end = name.size();
            node = Child(node, name.substr(start, end - start), last && !entry.folder);
            start = end + 1;
        }
        Node& made = m_nodes[node];
        made.attributes |= entry.attributes;
        if (entry.reparsePoint)
        {
            made.attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            made.tag = entry.reparseTag;
        }
        made.unlistable = made.unlistable || entry.unlistable;
        made.keep = made.keep || entry.keep;
        if (entry.failsAfter >= 0)
            made.failsAfter = entry.failsAfter;
        return node;
    }

    // A child below a node, made when missing; used by generators of big trees.
    std::uint32_t Child(std::uint32_t parent, const std::wstring& name, bool file = false)
    {
        for (std::uint32_t child : m_nodes[parent].children)
            if (m_nodes[child].name == name && !m_nodes[child].removed)
                return child;
        return AddChild(parent, name, file ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_DIRECTORY);
    }
    // A new child, without looking for an existing one of that name.
    std::uint32_t AddChild(std::uint32_t parent, const std::wstring& name, DWORD attributes)
    {
        Node node;
        node.name = name;
        node.attributes = attributes;
        node.parent = parent;
        node.hash = Extend(m_nodes[parent].hash, name);
        const std::uint32_t index = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.push_back(std::move(node));
        m_nodes[parent].children.push_back(index);
        m_index.emplace(m_nodes.back().hash, index);
        return index;
    }

    // Room for this many entries in all: a generator of a big tree that says so first makes it
    // without the copies of growing, whose peak would stay the process's highest.
    void Reserve(size_t entries)
    {
        m_nodes.reserve(entries);
        m_index.reserve(entries);
    }

    Node& At(std::uint32_t index) { return m_nodes[index]; }
    size_t NodeCount() const { return m_nodes.size(); }
    bool Exists(const std::wstring& relative) const { return Find(Key(ToLongPath(Path(relative)))) != kNone; }
    const Node* Lookup(const std::wstring& relative) const
    {
        const std::uint32_t index = Find(Key(ToLongPath(Path(relative))));
        return index == kNone ? nullptr : &m_nodes[index];
    }

    // What the engine did, for the tests to check.
    int OpenListings() const { return m_open; }
    int MaxOpenListings() const { return m_maxOpen; }
    std::vector<std::wstring> listed;   // folders whose listing was opened (long form), when recording
    std::vector<std::wstring> removals; // folders and files removed, in order (long form), when recording
    bool record = true;
    // Called before every listing is opened, with the folder's long path: lets a test change the
    // tree while a pass runs.
    std::function<void(const std::wstring&)> beforeListing;
    // Called before every call of the seam, before it is answered.
    std::function<void()> beforeCall;
    // Every call with a path, in order (long form; a listing's path without "\*"), when recording.
    enum class CallKind
    {
        Attributes, // GetAttributes
        Entry,      // FindFirst of the path itself
        Listing,    // FindFirst of the path's entries
        SetAttributes,
        DeleteFile,
        RemoveDirectory,
        Identity, // GetIdentity
    };
    struct Call
    {
        CallKind kind;
        std::wstring path;
    };
    std::vector<Call> calls;
    // GetAttributes fails with this error for these long paths (access denied, a dropped network).
    std::unordered_map<std::wstring, DWORD> attributeErrors;
    // DeleteFile fails with this error for these long paths (a sharing violation, say).
    std::unordered_map<std::wstring, DWORD> deleteErrors;
    // GetIdentity fails with this error for these long paths (access denied).
    std::unordered_map<std::wstring, DWORD> identityErrors;

    // Replaces the folder at `relative` by a junction with the described entries below it (they
    // stand for its target, outside the tree); the folder itself moves away with its contents.
    // Returns the nodes made, the link first; none when the folder is no longer there.
    std::vector<std::uint32_t> SwapForLink(const std::wstring& relative, const std::vector<std::wstring>& target)
    {
        const std::uint32_t folder = Find(Key(ToLongPath(Path(relative))));
        if (folder == kNone)
            return {};
        m_nodes[folder].removed = true;
        const std::uint32_t first = static_cast<std::uint32_t>(m_nodes.size());
        Add(relative + L"/:junction");
        for (const std::wstring& entry : target)
            Add(relative + L"/" + entry);
        std::vector<std::uint32_t> made;
        for (std::uint32_t i = first; i < m_nodes.size(); ++i)
            made.push_back(i);
        return made;
    }

    // Replaces the folder at `relative` by another folder of the same name holding the described
    // entries (the first moves away with its contents, as a rename would take it). Returns the
    // nodes made, the new folder first; none when the folder is no longer there.
    std::vector<std::uint32_t> Replace(const std::wstring& relative, const std::vector<std::wstring>& entries)
    {
        const std::uint32_t folder = Find(Key(ToLongPath(Path(relative))));
        if (folder == kNone)
            return {};
        m_nodes[folder].removed = true;
        const std::uint32_t first = static_cast<std::uint32_t>(m_nodes.size());
        Add(relative + L"/");
        for (const std::wstring& entry : entries)
            Add(relative + L"/" + entry);
        std::vector<std::uint32_t> made;
        for (std::uint32_t i = first; i < m_nodes.size(); ++i)
            made.push_back(i);
        return made;
    }

    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override
    {
        Before();
        std::wstring path = pattern;
        const bool listing = path.size() >= 2 && path.compare(path.size() - 2, 2, L"\\*") == 0;
        Note(listing ? CallKind::Listing : CallKind::Entry, listing ? path.substr(0, path.size() - 2) : path);
        if (!listing)
        {
            const std::uint32_t index = Find(Key(path));
            if (index == kNone)
                return Fail(ERROR_FILE_NOT_FOUND);
            Fill(m_nodes[index], data);
            auto* find = new Listing{};
            find->done = true;
            ++m_open;
            return Track(find);
        }
        path.resize(path.size() - 2);
        if (beforeListing)
            beforeListing(path);
        const std::uint32_t index = Find(Key(path));
        if (index == kNone)
            return Fail(ERROR_PATH_NOT_FOUND);
        const Node& folder = m_nodes[index];
        if (!(folder.attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Fail(ERROR_DIRECTORY);
        if (folder.unlistable)
            return Fail(ERROR_ACCESS_DENIED);
        if (record)
            listed.push_back(path);
        auto* find = new Listing{};
        find->folder = index;
        find->failsAfter = folder.failsAfter;
        for (std::uint32_t child : folder.children)
            if (!m_nodes[child].removed)
                find->entries.push_back(child);
        ++m_open;
        FillDot(L".", data);
        find->position = 0;
        find->dots = 1;
        return Track(find);
    }

    bool FindNext(HANDLE handle, WIN32_FIND_DATAW* data) override
    {
        Before();
        Listing* find = reinterpret_cast<Listing*>(handle);
        if (find->done)
        {
            ::SetLastError(ERROR_NO_MORE_FILES);
            return false;
        }
        if (find->dots < 2)
        {
            ++find->dots;
            FillDot(L"..", data);
            return true;
        }
        if (find->failsAfter >= 0 && find->position >= static_cast<size_t>(find->failsAfter))
        {
            ::SetLastError(ERROR_NETNAME_DELETED);
            return false;
        }
        if (find->position >= find->entries.size())
        {
            ::SetLastError(ERROR_NO_MORE_FILES);
            return false;
        }
        Fill(m_nodes[find->entries[find->position++]], data);
        return true;
    }

    void FindClose(HANDLE handle) override
    {
        Before();
        delete reinterpret_cast<Listing*>(handle);
        --m_open;
    }

    DWORD GetAttributes(const wchar_t* path) override
    {
        Before();
        Note(CallKind::Attributes, path);
        auto error = attributeErrors.find(path);
        if (error != attributeErrors.end())
        {
            ::SetLastError(error->second);
            return INVALID_FILE_ATTRIBUTES;
        }
        const std::uint32_t index = Find(Key(path));
        if (index == kNone)
        {
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_FILE_ATTRIBUTES;
        }
        return m_nodes[index].attributes;
    }

    bool SetAttributes(const wchar_t* path, DWORD attributes) override
    {
        Before();
        Note(CallKind::SetAttributes, path);
        const std::uint32_t index = Find(Key(path));
        if (index == kNone)
            return false;
        Node& node = m_nodes[index];
        const DWORD kept = node.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
        node.attributes = kept | (attributes == FILE_ATTRIBUTE_NORMAL && kept ? 0 : attributes);
        return true;
    }

    bool DeleteFile(const wchar_t* path) override
    {
        Before();
        Note(CallKind::DeleteFile, path);
        const auto error = deleteErrors.find(path);
        if (error != deleteErrors.end())
            return Refuse(error->second);
        const std::uint32_t index = Find(Key(path));
        if (index == kNone)
            return Refuse(ERROR_FILE_NOT_FOUND);
        Node& node = m_nodes[index];
        if (node.attributes & FILE_ATTRIBUTE_DIRECTORY)
            return Refuse(ERROR_ACCESS_DENIED);
        // As on Windows, a read-only file is not deleted.
        if (node.keep || (node.attributes & FILE_ATTRIBUTE_READONLY))
            return Refuse(ERROR_ACCESS_DENIED);
        Remove(index, path);
        return true;
    }

    bool RemoveDirectory(const wchar_t* path) override
    {
        Before();
        Note(CallKind::RemoveDirectory, path);
        const std::uint32_t index = Find(Key(path));
        if (index == kNone)
            return Refuse(ERROR_PATH_NOT_FOUND);
        Node& node = m_nodes[index];
        if (!(node.attributes & FILE_ATTRIBUTE_DIRECTORY) || node.keep)
            return Refuse(ERROR_ACCESS_DENIED);
        // A link goes by itself; its target is not touched.
        if (!(node.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            for (std::uint32_t child : node.children)
                if (!m_nodes[child].removed)
                    return Refuse(ERROR_DIR_NOT_EMPTY);
        Remove(index, path);
        return true;
    }

    // A node's index is its file id, on one volume.
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override
    {
        Before();
        Note(CallKind::Identity, path);
        const auto error = identityErrors.find(path);
        if (error != identityErrors.end())
            return Refuse(error->second);
        const std::uint32_t index = Find(Key(path));
        if (index == kNone)
            return Refuse(ERROR_FILE_NOT_FOUND);
        identity = FileIdentity{};
        identity.volume = 1;
        std::memcpy(identity.file, &index, sizeof(index));
        return true;
    }

private:
    struct Listing
    {
        std::uint32_t folder = kNone;
        std::vector<std::uint32_t> entries;
        size_t position = 0;
        int dots = 0;
        int failsAfter = -1;
        bool done = false;
    };

    void Before()
    {
        if (beforeCall)
            beforeCall();
    }
    void Note(CallKind kind, const std::wstring& path)
    {
        if (record)
            calls.push_back(Call{kind, path});
    }

    HANDLE Track(Listing* find)
    {
        if (m_open > m_maxOpen)
            m_maxOpen = m_open;
        return reinterpret_cast<HANDLE>(find);
    }
    static HANDLE Fail(DWORD error)
    {
        ::SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    static bool Refuse(DWORD error)
    {
        ::SetLastError(error);
        return false;
    }

    void Remove(std::uint32_t index, const wchar_t* path)
    {
        m_nodes[index].removed = true;
        if (record)
            removals.push_back(path);
    }

    static void FillDot(const wchar_t* name, WIN32_FIND_DATAW* data)
    {
        *data = WIN32_FIND_DATAW{};
        data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        std::wcscpy(data->cFileName, name);
    }
    static void Fill(const Node& node, WIN32_FIND_DATAW* data)
    {
        *data = WIN32_FIND_DATAW{};
        data->dwFileAttributes = node.attributes;
        data->dwReserved0 = (node.attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? node.tag : 0;
        const size_t length = node.name.size() < MAX_PATH - 1 ? node.name.size() : MAX_PATH - 1;
        std::wmemcpy(data->cFileName, node.name.c_str(), length);
    }

    // Paths are looked up by the hash of their long form without trailing separators; the
    // last name is compared as well.
    static std::wstring Key(std::wstring path)
    {
        while (!path.empty() && path.back() == L'\\')
            path.pop_back();
        return path;
    }
    static std::uint64_t Hash(const std::wstring& text) { return Extend(14695981039346656037ull, text.c_str(), text.size()); }
    static std::uint64_t Extend(std::uint64_t hash, const wchar_t* text, size_t length)
    {
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ static_cast<std::uint16_t>(text[i])) * 1099511628211ull;
        return hash;
    }
    static std::uint64_t Extend(std::uint64_t hash, const std::wstring& name)
    {
        hash = Extend(hash, L"\\", 1);
        return Extend(hash, name.c_str(), name.size());
    }

    std::uint32_t Find(const std::wstring& key) const
    {
        auto range = m_index.equal_range(Hash(key));
        for (auto it = range.first; it != range.second; ++it)
        {
            const Node& node = m_nodes[it->second];
            if (node.removed || !Reachable(it->second))
                continue;
            if (it->second == 0 ||
                (key.size() > node.name.size() && key.compare(key.size() - node.name.size(), node.name.size(), node.name) == 0))
                return it->second;
        }
        return kNone;
    }

    // Below a removed folder (a link that went by itself) nothing is reachable any more.
    bool Reachable(std::uint32_t index) const
    {
        for (; index != kNone; index = m_nodes[index].parent)
            if (m_nodes[index].removed)
                return false;
        return true;
    }

    std::wstring m_root;
    std::vector<Node> m_nodes;
    std::unordered_multimap<std::uint64_t, std::uint32_t> m_index;
    int m_open = 0;
    int m_maxOpen = 0;
};
} // namespace enginetest
