#pragma once
// What the scan saw in the folders it found empty, handed on to the direct removal. A folder that
// held subfolders or ignorable files refuses its removal until they are gone, and the removal
// would learn that only by trying; told by the scan, it lists such a folder first and tries the
// removal at once only where the scan saw nothing. It is a hint and no more: the removal makes
// the same checks either way, and a folder that changed since the scan is only dealt with in
// the other order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ContentHints
{
public:
    // The scan: the folder whose long form (ToLongFolderPath) is the first `length` code units of
    // `longPath` held subfolders or ignorable files and nothing else.
    void Add(const wchar_t* longPath, size_t length) { m_folders.push_back(Hash(longPath, length)); }

    // The removal, once before its first question: puts the hints in order for the lookups.
    void Prepare();

    // Whether the scan saw something in the folder at `longPath` (the walk's long form), after
    // Prepare. Folders are known by a 64-bit hash of their path, so a folder the scan did not
    // note is taken for one that it did once in about 2^64 / (notes) paths: that costs a listing
    // and nothing else.
    bool HeldSomething(const std::wstring& longPath) const;

    size_t Count() const { return m_folders.size(); }

private:
    static std::uint64_t Hash(const wchar_t* text, size_t length);

    std::vector<std::uint64_t> m_folders;
};
