#pragma once
// The paths a pass was started on: one copy of each non-null path, in the order given. Empty
// strings are kept like any other; the pass's probing decides what they are.
#include <string>
#include <vector>

class FolderPathList
{
public:
    void Append(std::wstring path) { m_paths.push_back(std::move(path)); }
    const std::vector<std::wstring>& Paths() const { return m_paths; }
    size_t Count() const { return m_paths.size(); }

    auto begin() const { return m_paths.begin(); }
    auto end() const { return m_paths.end(); }

private:
    std::vector<std::wstring> m_paths;
};
