#pragma once
// A temporary folder tree built from a short description (tests/support/TreeDescription.h:
// folders, files holding one byte, and their attributes), removed again at the end of a test.
#include <windows.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace testsupport
{
class TempTree
{
public:
    TempTree();
    explicit TempTree(std::initializer_list<std::wstring> entries);
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    ~TempTree();

    void Build(const std::vector<std::wstring>& entries);
    // The root folder, without a trailing backslash (for example C:\users\...\Temp\nn-1a2b).
    const std::wstring& Root() const { return m_root; }
    // Root + "\" + relative path, forward slashes turned into backslashes; "" gives the root.
    std::wstring Path(const std::wstring& relative) const;
    bool Exists(const std::wstring& relative) const;
    DWORD Attributes(const std::wstring& relative) const;

private:
    std::wstring m_root;
};

// Removes a folder and everything below it; clears read-only and similar attributes first.
// Links are removed, never entered.
void RemoveTree(const std::wstring& path);
} // namespace testsupport
