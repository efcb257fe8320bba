#pragma once
// The generated trees that the benchmarks share: three levels whose leaves are, by the index of
// the second-level folder, empty subtrees (every other leaf holding a hidden desktop.ini),
// subtrees with a file in every tenth leaf, and subtrees with a file or a hidden desktop.ini in
// every leaf.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench
{
enum class Leaf
{
    Empty,
    Ignorable,
    File
};

inline Leaf LeafKind(size_t group, size_t leaf)
{
    switch (group % 3)
    {
    case 0:
        return leaf % 2 ? Leaf::Ignorable : Leaf::Empty;
    case 1:
        return leaf % 10 == 0 ? Leaf::File : Leaf::Empty;
    default:
        return leaf % 2 ? Leaf::File : Leaf::Ignorable;
    }
}

// Three levels whose fan-outs multiply to about `folders` leaves.
inline void FanOut(size_t folders, size_t& top, size_t& middle, size_t& leaves)
{
    leaves = folders >= 1000000 ? 100 : 50;
    top = folders >= 1000000 ? 100 : 20;
    middle = std::max<size_t>(1, folders / (top * leaves));
}

// One folder or file of a tree on the real file system.
struct Entry
{
    std::wstring path;
    bool file;
    // A file that the scan ignores (a hidden desktop.ini).
    bool ignorable;
};

inline bool MakeFolder(const std::wstring& path)
{
    return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

inline bool MakeFile(const std::wstring& path, DWORD attributes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

// Builds the three-level tree of about `wanted` leaves below `root` (made here too) and returns
// what it made, parents before their contents.
inline std::vector<Entry> BuildRealTree(const std::wstring& root, size_t wanted)
{
    size_t top, middle, leaves;
    FanOut(wanted, top, middle, leaves);
    std::vector<Entry> made;
    auto folder = [&](const std::wstring& path)
    {
        if (MakeFolder(path))
            made.push_back(Entry{path, false, false});
    };
    auto file = [&](const std::wstring& path, DWORD attributes, bool ignorable)
    {
        if (MakeFile(path, attributes))
            made.push_back(Entry{path, true, ignorable});
    };
    folder(root);
    for (size_t t = 0; t < top; ++t)
    {
        const std::wstring a = root + L"\\t" + std::to_wstring(t);
        folder(a);
        for (size_t m = 0; m < middle; ++m)
        {
            const std::wstring b = a + L"\\m" + std::to_wstring(m);
            folder(b);
            for (size_t l = 0; l < leaves; ++l)
            {
                const std::wstring c = b + L"\\leaf" + std::to_wstring(l);
                folder(c);
                switch (LeafKind(t * middle + m, l))
                {
                case Leaf::Ignorable:
                    file(c + L"\\desktop.ini", FILE_ATTRIBUTE_HIDDEN, true);
                    break;
                case Leaf::File:
                    file(c + L"\\notes.txt", FILE_ATTRIBUTE_NORMAL, false);
                    break;
                default:
                    break;
                }
            }
        }
    }
    return made;
}

inline size_t CountFolders(const std::vector<Entry>& entries)
{
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const Entry& entry) { return !entry.file; }));
}

// A folder below the temporary folder, named for this process.
inline std::wstring TempFolder(const std::wstring& name)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp) + name + L"-" + std::to_wstring(::GetCurrentProcessId());
}
} // namespace bench
