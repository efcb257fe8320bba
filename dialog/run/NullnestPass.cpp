#include "dialog/run/NullnestPass.h"

#include "dialog/engine/EntryRules.h"
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderDeletion.h"
#include "dialog/engine/FolderScan.h"
#include "dialog/resources/resource.h"
#include "dialog/run/FailureReport.h"
#include "dialog/run/WaitDlg.h"
#include "nullnest/NullnestApi.h"
#include "winkit/Module.h"
#include "winkit/PathForms.h"
#include "winkit/ResourceText.h"
#include "winkit/TextList.h"

#include <optional>
#include <utility>

const wchar_t kLinkNoticeOne[] = L"This folder is a junction or symbolic link to another location, so it was not "
                                 L"scanned.\n\nYou can scan the link's target location instead.";
const wchar_t kLinkNoticeMany[] = L"The selected folders are junctions or symbolic links to other locations, so they "
                                  L"were not scanned.\n\nYou can scan the links' target locations instead.";

namespace
{
constexpr DWORD kDirectoryReparsePoint = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT; // 0x410

// The notice lists this many paths that cannot be scanned, each cut to this many characters.
constexpr size_t kListedUnusablePaths = 10;
constexpr size_t kListedPathChars = 300;
} // namespace

std::wstring UnusablePathsNotice(HMODULE module, const std::vector<std::wstring>& paths)
{
    // Line breaks as message formatting writes those of the text around the list.
    const std::wstring listed = winkit::ListWithRest(paths, kListedUnusablePaths, L"\r\n", kListedPathChars);
    const UINT id = paths.size() == 1 ? IDS_UNUSABLE_ONE : IDS_UNUSABLE_MANY;
    return winkit::FormatWithText(winkit::LoadResourceString(module, id), listed);
}

NullnestPass::NullnestPass(HWND owner, const FolderPathList& paths, bool fromBackground)
    : m_owner(owner), m_background(fromBackground)
{
    m_skippedLinks = 0;
    for (const std::wstring& path : paths)
    {
        // An empty string names nothing, like a path that does not exist.
        if (path.empty())
            continue;
        // Every later step (the root test, the rows, the shortcut's comparison, the deletion's
        // link checks) takes the root in this one form.
        std::optional<std::wstring> plain = ToPlainFullPath(path);
        if (!plain)
        {
            m_unusable.push_back(path);
            continue;
        }
        switch (ProbePath(*plain))
        {
        case Probe::Root:
            m_roots.push_back(std::move(*plain));
            break;
        case Probe::Link:
            ++m_skippedLinks;
            break;
        case Probe::Dropped:
            break;
        }
    }
}

NullnestPass::Probe NullnestPass::ProbePath(const std::wstring& path)
{
    FileSystem& fileSystem = FileSystem::Current();
    const std::wstring longPath = ToLongPath(path);

    // Reads the entry's own reparse tag: a find on the path itself, without a wildcard. A link
    // whose find fails cannot be told from a link, so it counts as one.
    auto isLink = [&]
    {
        WIN32_FIND_DATAW entry{};
        const SeamFindHandle find(fileSystem, fileSystem.FindFirst(longPath.c_str(), &entry));
        if (!find)
            return true;
        return IsLinkEntry(entry);
    };

    DWORD attributes = fileSystem.GetAttributes(longPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        // A reparse point that stands for no other name (a cloud placeholder) is an ordinary
        // folder.
        if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || !isLink())
            return Probe::Root;
    }
    attributes = fileSystem.GetAttributes(longPath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kDirectoryReparsePoint) == kDirectoryReparsePoint && isLink())
        return Probe::Link;
    return Probe::Dropped;
}

void NullnestPass::Run(MFolderReview& review)
{
    if (!m_unusable.empty())
    {
        ::MessageBoxW(m_owner, UnusablePathsNotice(winkit::ResourceModule(), m_unusable).c_str(), nullnest::kCaption,
                      MB_OK | MB_ICONWARNING);
        // The notice said why nothing is scanned; an empty results dialog would say nothing more.
        if (m_roots.empty() && m_skippedLinks == 0)
            return;
    }
    if (m_roots.empty() && m_skippedLinks > 0)
    {
        ::MessageBoxW(m_owner, m_skippedLinks == 1 ? kLinkNoticeOne : kLinkNoticeMany, nullnest::kCaption,
                      MB_OK | MB_ICONINFORMATION);
        return;
    }

    bool aborted = false;
    {
        WaitDlg progress;
        progress.Open(m_owner);
        aborted = !FindEmptyFoldersInRoots(m_found, m_roots, progress, &m_contentHints, &m_identities);
        progress.Close();
    }
    if (aborted)
        return;

    // The folder the user picked is itself the only empty one: nothing to review. Not from a
    // folder's background, where the user stands inside the folder and should see it listed.
    if (!m_background && m_roots.size() == 1 && m_found.size() == 1 && m_roots.front() == m_found.front())
    {
        DeleteFoldersAndReport(m_owner, m_roots, std::vector<std::wstring>{m_found.front()}, std::move(m_contentHints),
                               &m_identities);
        return;
    }

    // The review's wait cursor is gone when it returns, and the deletion follows without a message
    // in between, so the arrow never shows; the deletion puts it back before its report.
    std::vector<std::wstring> toDelete;
    if (!review.Review(std::move(m_found), toDelete))
        return;
    DeleteFoldersAndReport(m_owner, m_roots, toDelete, std::move(m_contentHints), &m_identities);
}

void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& folders)
{
    DeleteFoldersAndReport(owner, folders, folders);
}

void DeleteFoldersAndReport(HWND owner, const std::vector<std::wstring>& roots, const std::vector<std::wstring>& folders,
                            ContentHints hints, FolderIdentities* pins)
{
    std::vector<std::wstring> failed;
    std::vector<LostAttributes> lost;
    if (DeleteFolders(owner, roots, folders, failed, std::move(hints), pins, &lost) || failed.empty())
        return;
    ShowFailureReport(owner, failed, lost);
}
