#include "dialog/engine/FolderIdentities.h"

#include <algorithm>

bool ReadIdentity(const std::wstring& path, FileIdentity& identity)
{
    identity = FileIdentity{};
    return FileSystem::Current().GetIdentity(path.c_str(), identity) && !(identity == FileIdentity{});
}

void FolderIdentities::Pin(const std::wstring& longPath, const std::wstring& openPath)
{
    FileIdentity identity;
    if (!ReadIdentity(openPath, identity))
        identity = FileIdentity{};
    m_folders.push_back(Pinned{Hash(longPath), identity});
}

void FolderIdentities::Prepare()
{
    // A folder pinned twice keeps its first identity: the stable sort leaves it first among its
    // equals.
    std::stable_sort(m_folders.begin(), m_folders.end());
}

bool FolderIdentities::IsPinned(const std::wstring& longPath, const FileIdentity& identity) const
{
    const std::uint64_t hash = Hash(longPath);
    const auto found = std::lower_bound(m_folders.begin(), m_folders.end(), Pinned{hash, {}});
    return found != m_folders.end() && found->hash == hash && !(found->identity == FileIdentity{}) && found->identity == identity;
}

bool FolderIdentities::StillOpens(const std::wstring& longPath, const std::wstring& openPath) const
{
    FileIdentity now;
    return ReadIdentity(openPath, now) && IsPinned(longPath, now);
}

// FNV-1a over the code units: a pin costs a handle open, beside which the hash is nothing.
std::uint64_t FolderIdentities::Hash(const std::wstring& longPath)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t unit : longPath)
        hash = (hash ^ static_cast<std::uint16_t>(unit)) * 1099511628211ull;
    return hash;
}
