#pragma once
// One pass over the paths a user picked: the probing of the paths (folders become scan roots,
// links are counted and skipped, anything else is dropped), the notices for paths that cannot be
// scanned and for links, the scan under the progress window, the review in the results dialog
// (skipped when a single picked folder is itself the only empty one) and the deletion of the
// folders it hands back, with the failure report. The review is asked through `MFolderReview`:
// the pass knows nothing of the results dialog that implements it.
#include "dialog/engine/ContentHints.h"
#include "dialog/engine/FolderIdentities.h"
#include "dialog/run/FolderPathList.h"

#include <windows.h>
#include <string>
#include <vector>

// The user's review of what a scan found.
class MFolderReview
{
public:
    // Shows `found` (in the scan's order) for review; true when the user confirmed, with the
    // folders to delete in `toDelete`, in list order. Nothing is deleted here.
    virtual bool Review(std::vector<std::wstring> found, std::vector<std::wstring>& toDelete) = 0;

protected:
    ~MFolderReview() = default;
};

class NullnestPass
{
public:
    // `owner` (may be null) owns every window of the pass.
    NullnestPass(HWND owner, const FolderPathList& paths, bool fromBackground);
    NullnestPass(const NullnestPass&) = delete;
    NullnestPass& operator=(const NullnestPass&) = delete;

    // The whole pass: notices, scan under the progress window, shortcut or review, deletion.
    void Run(MFolderReview& review);

private:
    // The tests' view of the probed paths.
    friend class NullnestPassInspection;

    enum class Probe
    {
        Root,
        Link,
        Dropped,
    };
    static Probe ProbePath(const std::wstring& path);

    HWND m_owner;
    std::vector<std::wstring> m_roots;
    // Given paths that name no folder on a drive or a share (a server alone, a relative path).
    std::vector<std::wstring> m_unusable;
    int m_skippedLinks = 0;
    bool m_background;
    // What the scan found, handed to the review.
    std::vector<std::wstring> m_found;
    // What the scan saw in the folders it found, for the removal after Delete.
    ContentHints m_contentHints;
    // What the roots and the found folders opened when they were scanned, for the deletion.
    FolderIdentities m_identities;
};

// The texts of the link notice, for one link and for several.
extern const wchar_t kLinkNoticeOne[];
extern const wchar_t kLinkNoticeMany[];
// The notice for given paths that cannot be scanned, naming them (at most ten, the rest counted).
std::wstring UnusablePathsNotice(HMODULE module, const std::vector<std::wstring>& paths);

// The pass's last step: sends the folders to the Recycle Bin through the shell, removes directly
// whatever is still there and still empty, and reports the folders that remain. `owner` owns
// every window shown. `roots` are the folders the user chose (plain form): no folder between a
// root and a folder below it may be a link, or that folder is not touched and is named in the
// report; a folder below no root is not touched either. Without roots each folder is its own.
// `hints`: what the scan noted of the folders; `pins`: what the roots and folders opened at the
// scan (DeleteFolders).
void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders,
                            ContentHints hints = {}, FolderIdentities* pins = nullptr);
void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& folders);
