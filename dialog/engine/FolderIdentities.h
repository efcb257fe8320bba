#pragma once
// What the pass's roots opened when they were scanned, so that the deletion acts below a root only
// while its path still opens that folder. Between the scan and Delete the review may take as long
// as the user likes; meanwhile a link above a root may be retargeted, a mapped drive or a junction
// changed, and the root's path then opens a folder elsewhere that may hold the same names. The
// text of a path cannot tell; the identity (volume serial number and file id) can.
// Found folders are not pinned: under Wine 8 an identity read costs about 600 us (a handle open,
// 120 us, and the volume serial number, the rest), more than the removal of an empty folder, and
// one per found folder took the scan from 1.0 to 1.9 of its floor and the removal of the
// benchmark's tree from 1.8 to 3.3 (docs/performance.md).
#include "dialog/engine/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FolderIdentities
{
public:
    // Reads what `openPath` opens now and keeps it for the folder whose long form
    // (ToLongFolderPath) is `longPath`. `openPath` is that long form, except for a volume or share
    // root, which opens as itself only with its separator (FolderOpenPath). A folder whose
    // identity cannot be read is kept as unknown.
    void Pin(const std::wstring& longPath, const std::wstring& openPath);

    // The deletion, once before its first question: puts the identities in order for the lookups.
    void Prepare();

    // Whether `openPath` still opens what the folder at `longPath` opened when it was pinned
    // (after Prepare). False when it was not pinned, its identity was unknown then or cannot be
    // read now, or the identities differ.
    bool StillOpens(const std::wstring& longPath, const std::wstring& openPath) const;

private:
    // Whether `identity` is the one pinned for the folder at `longPath`.
    bool IsPinned(const std::wstring& longPath, const FileIdentity& identity) const;

    // Folders are known by a 64-bit hash of their long form: of two folders of the same hash, the
    // one whose identity the lookup does not give is taken for another folder, and what is below
    // it stays and is reported.
    struct Pinned
    {
        std::uint64_t hash;
        FileIdentity identity;
        bool operator<(const Pinned& other) const { return hash < other.hash; }
    };
    static std::uint64_t Hash(const std::wstring& longPath);

    std::vector<Pinned> m_folders;
};

// What a path opens now, read through the seam into a fresh identity: false when it cannot be
// read, or when the read answered success and filled in nothing (no real identity is all zero).
bool ReadIdentity(const std::wstring& path, FileIdentity& identity);
