// The engine on the real file system under Wine: hidden attributes as Wine keeps them, a real
// Linux symbolic link (a reparse point with tag 0), a deep chain, and the failure report read
// through the window driver.
#include "dialog/engine/FolderDeletion.h"
#include "dialog/run/FailureReport.h"
#include "dialog/run/NullnestPass.h"
#include "dialog/engine/FolderScan.h"
#include "tests/support/RecordingAbort.h"
#include "tests/support/RecycleBinTest.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestFileOperation.h"
#include "tests/support/TestOwners.h"
#include "tests/support/UnixSide.h"
#include "tests/support/WindowDriver.h"
#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

using enginetest::RecordingAbort;
using testsupport::TempTree;
using testsupport::UniqueFile;
using testsupport::UniqueFind;

namespace
{
std::vector<std::wstring> Scan(const std::wstring& root)
{
    RecordingAbort abort;
    std::vector<std::wstring> results;
    EXPECT_TRUE(FindEmptyFolders(results, root, abort));
    return results;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& t) { return t.find(text) != std::wstring::npos; });
}

TEST(EngineRealFs, ScanKeepsToTheIgnorableFileRule)
{
    TempTree tree{L"x.txt",
                  L"Ignorable/desktop.ini:hidden",
                  L"Ignorable/Thumbs.db:hidden,system",
                  L"Ignorable/Sub/",
                  L"Visible/desktop.ini",
                  L"Capital/Desktop.ini:hidden",
                  L"Hidden/other.txt:hidden",
                  L"Mixed/f.txt",
                  L"Mixed/E1/",
                  L"Mixed/E2/desktop.ini:hidden"};
    EXPECT_EQ(Scan(tree.Root()),
              (std::vector<std::wstring>{tree.Path(L"Ignorable"), tree.Path(L"Mixed/E1"), tree.Path(L"Mixed/E2")}));
}

class EngineRealFsLink : public testing::Test
{
protected:
    void SetUp() override
    {
        tree.Build({L"Target/E/", L"S/"});
        if (!testsupport::MakeUnixSymlink(tree.Path(L"Target"), tree.Path(L"S/link")))
            GTEST_SKIP() << "no Linux symbolic links here";
        // The case under test is the one Wine makes of such a link: it has no link tags, so the
        // link is a folder with the reparse bit and tag 0. Another answer is another case.
        WIN32_FIND_DATAW data;
        UniqueFind find(::FindFirstFileW(tree.Path(L"S/link").c_str(), &data));
        ASSERT_TRUE(find) << "Wine cannot find the Linux symbolic link itself";
        ASSERT_EQ(data.dwFileAttributes & kDirectoryReparsePoint, kDirectoryReparsePoint)
            << "Wine no longer shows a Linux symbolic link to a folder as a folder with the reparse bit";
        ASSERT_EQ(data.dwReserved0, 0u) << "Wine now gives a Linux symbolic link a reparse tag: it had none";
    }
    static constexpr DWORD kDirectoryReparsePoint = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    // The test tree's own removal would call RemoveDirectoryW on the link, which under Wine
    // removes its target: the link goes from the Linux side first.
    void TearDown() override { testsupport::RemoveFromUnixSide(tree.Path(L"S/link")); }

    TempTree tree;
};

TEST_F(EngineRealFsLink, TargetIsNeitherListedNorRemoved)
{
    RecordingAbort abort;
    std::vector<std::wstring> results;
    ASSERT_TRUE(FindEmptyFolders(results, tree.Path(L"S"), abort));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(abort.reported, std::vector<std::wstring>{tree.Path(L"S")});

    EXPECT_FALSE(IsEmptyFolder(tree.Path(L"S")));
    EXPECT_FALSE(IsEmptyFolder(tree.Path(L"S/link")));
    EXPECT_FALSE(RemoveEmptyTree(tree.Path(L"S")));
    EXPECT_FALSE(RemoveEmptyTree(tree.Path(L"S/link")));
    // Without the shell (Wine's answers E_NOTIMPL) the deletion goes straight to the removal.
    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(nullptr, {tree.Path(L"S"), tree.Path(L"S/link")}, failed));
    EXPECT_EQ(failed, (std::vector<std::wstring>{tree.Path(L"S"), tree.Path(L"S/link")}));
    EXPECT_TRUE(tree.Exists(L"Target/E"));
    EXPECT_TRUE(tree.Exists(L"S/link"));
}

// As deep as is practical on Wine's file system: its cost per call grows with the length of the
// path, and every path ends at Linux's 4,096 bytes.
TEST(EngineRealFs, DeepChainIsScannedReportedAndRemoved)
{
    TempTree tree{L"x.txt"};
    const size_t unixLength = testsupport::UnixPath(tree.Root()).size();
    constexpr size_t kTargetBytes = 4000;
    // Wine's cost grows with the number of levels as well: names of eight characters reach the
    // length in fewer of them.
    std::wstring path = tree.Path(L"deep");
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr));
    size_t levels = 1;
    while (unixLength + (path.size() - tree.Root().size()) < kTargetBytes)
    {
        path += L"\\dddddddd";
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr)) << levels;
        ++levels;
    }
    tree.Build({path.substr(tree.Root().size() + 1) + L"\\desktop.ini:hidden,readonly"});

    EXPECT_EQ(Scan(tree.Root()), std::vector<std::wstring>{tree.Path(L"deep")});
    EXPECT_TRUE(IsEmptyFolder(tree.Path(L"deep")));
    const bool removed = RemoveEmptyTree(tree.Path(L"deep"));
    EXPECT_TRUE(removed) << levels << " levels";
    EXPECT_FALSE(tree.Exists(L"deep"));
    if (!removed)
        testsupport::RemoveFromUnixSide(tree.Path(L"deep"));
    std::printf("deep chain: %zu levels, %zu bytes of Linux path\n", levels,
                unixLength + (path.size() - tree.Root().size()) + std::strlen("/desktop.ini"));
}

// A file in use cannot be deleted; the removal then puts back the attributes it cleared, or the
// file would stay visible and make its folder count as not empty at every later scan.
TEST(EngineRealFs, IgnorableFileInUseKeepsItsAttributes)
{
    TempTree tree{L"A/desktop.ini:hidden,readonly", L"A/B/"};
    UniqueFile inUse(::CreateFileW(tree.Path(L"A/desktop.ini").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(inUse);
    EXPECT_FALSE(RemoveEmptyTree(tree.Path(L"A")));
    ASSERT_TRUE(tree.Exists(L"A/desktop.ini"));
    const DWORD attributes = tree.Attributes(L"A/desktop.ini");
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    inUse.reset();
    EXPECT_TRUE(IsEmptyFolder(tree.Path(L"A")));
}

// The direct removal tries to remove each folder before it lists it and counts on the file
// system to refuse a folder that holds anything, as Wine's does: what holds data stays, at any
// depth, and only a tree of folders and ignorable files goes.
TEST(EngineRealFs, RemovalTriedFirstTakesOnlyEmptyFolders)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> entries;
        bool removed;
        std::vector<std::wstring> survivors;
    };
    const Case cases[] = {
        {"folders_and_ignorable_files", {L"A/B/C/", L"A/D/desktop.ini:hidden,readonly", L"A/E/"}, true, {}},
        {"file_in_the_folder", {L"A/x.txt"}, false, {L"A/x.txt"}},
        {"file_two_levels_down", {L"A/B/C/x.txt"}, false, {L"A/B/C/x.txt"}},
        {"hidden_file_not_ignorable", {L"A/B/.keep:hidden"}, false, {L"A/B/.keep"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.Build(c.entries);
        EXPECT_EQ(RemoveEmptyTree(tree.Path(L"A")), c.removed);
        EXPECT_EQ(tree.Exists(L"A"), !c.removed);
        for (const std::wstring& survivor : c.survivors)
            EXPECT_TRUE(tree.Exists(survivor));
    }
}

// The report, as the user meets it, and the deletion around it.
class EngineRealFsReport : public enginetest::RecycleBinTest
{
protected:
    void SetUp() override
    {
        RecycleBinTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::wstring bin = Bin();
        script.deleteItem = [bin](const std::wstring& path) { return enginetest::MoveToFolder(path, bin); };
    }

    // Runs the deletion with its report; a second thread reads the report's texts (with the
    // details shown) and presses OK.
    std::vector<std::wstring> DeleteAndReadReport(const std::vector<std::wstring>& folders, const std::wstring& shot)
    {
        std::vector<std::wstring> texts;
        testsupport::DriverThread driver(
            [&texts, shot]
            {
                // The task dialog's window exists before it is shown.
                HWND report = testsupport::WaitForWindow({0, L"#32770", L"Nullnest", true});
                if (!report)
                    return;
                texts = testsupport::ChildTexts(report);
                if (testsupport::ClickButtonByText(report, L"Show details"))
                {
                    testsupport::WaitUntil([&] { return Contains(testsupport::ChildTexts(report), L"Hide details"); });
                    texts = testsupport::ChildTexts(report);
                }
                testsupport::SaveScreenshot(testsupport::ArtifactPath(shot), report);
                testsupport::ClickButtonByText(report, L"OK");
                testsupport::WaitForWindowGone(report);
            });
        DeleteFoldersAndReport(nullptr, folders);
        EXPECT_TRUE(driver.Join());
        return texts;
    }
};

// A folder that gained a file after the scan is not handed to the shell, whose delete would
// take the file along to the Recycle Bin.
TEST_F(EngineRealFsReport, FolderThatGainedAFileKeepsItAndIsNamedInTheReport)
{
    tree.Build({L"W/x.txt", L"W/A/desktop.ini:hidden", L"W/A/Sub/", L"W/B/"});
    const std::vector<std::wstring> found = Scan(tree.Path(L"W"));
    ASSERT_EQ(found, (std::vector<std::wstring>{tree.Path(L"W/A"), tree.Path(L"W/B")}));
    tree.Build({L"W/A/new.txt"});

    const std::vector<std::wstring> texts = DeleteAndReadReport(found, L"engine-report-one.bmp");
    EXPECT_TRUE(tree.Exists(L"W/A/new.txt"));
    EXPECT_TRUE(tree.Exists(L"W/A/Sub"));
    EXPECT_FALSE(tree.Exists(L"W/B"));
    EXPECT_EQ(script.queued, std::vector<std::wstring>{tree.Path(L"W/B")});
    EXPECT_TRUE(Contains(texts, L"1 folder could not be deleted"));
    EXPECT_TRUE(Contains(texts, L"It may be in use by another program, or you may not have permission to delete it."));
    EXPECT_TRUE(Contains(texts, tree.Path(L"W/A")));
}

// Plain path parsing drops a trailing dot or space from every name, so the shell's item for
// W\Dot. is W\Dot, a namesake with the user's files. Such folders never reach the shell; the
// direct removal, which works on the long form, takes them.
TEST_F(EngineRealFsReport, NamesakesWithTheUsersFilesAreNeverHandedToTheShell)
{
    tree.Build({L"W/Plain/", L"W/Dot./", L"W/Dot/precious.txt", L"W/Sp /", L"W/Sp/precious.txt", L"W/Sub./E/", L"W/Sub./x.txt",
                L"W/Sub/E/precious.txt"});
    const std::vector<std::wstring> folders = Scan(tree.Path(L"W"));
    ASSERT_EQ(folders, (std::vector<std::wstring>{tree.Path(L"W/Dot."), tree.Path(L"W/Plain"), tree.Path(L"W/Sp "),
                                                  tree.Path(L"W/Sub./E")}));

    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(nullptr, folders, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(script.queued, std::vector<std::wstring>{tree.Path(L"W/Plain")});
    for (const wchar_t* kept : {L"W/Dot/precious.txt", L"W/Sp/precious.txt", L"W/Sub/E/precious.txt", L"W/Sub./x.txt"})
        EXPECT_TRUE(tree.Exists(kept)) << std::string(kept, kept + std::wcslen(kept));
    for (const wchar_t* gone : {L"W/Plain", L"W/Dot.", L"W/Sp ", L"W/Sub./E"})
        EXPECT_FALSE(tree.Exists(gone)) << std::string(gone, gone + std::wcslen(gone));
}

// A folder made immutable from the Linux side for the length of a scope.
class ImmutableFolder
{
public:
    explicit ImmutableFolder(std::wstring folder) : m_folder(std::move(folder)), m_set(testsupport::SetImmutable(m_folder, true))
    {
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    ~ImmutableFolder()
    {
        if (m_set)
            EXPECT_TRUE(testsupport::SetImmutable(m_folder, false)) << "the folder stays immutable";
    }
    explicit operator bool() const { return m_set; }

private:
    std::wstring m_folder;
    bool m_set;
};

// In a folder nothing can be removed from (made immutable here, which stops root too), Wine's
// RemoveDirectoryW and DeleteFileW answer TRUE and remove nothing; on Windows a delete stays
// pending while another handle is open. A folder counts as deleted only when a look finds it
// gone, so each one that stays is named in the report, and an ignorable file whose delete did
// not take keeps the attributes it had. (The shell's step fails on these folders: a move out
// of an immutable folder is refused.)
TEST_F(EngineRealFsReport, RemovalsAnsweringSuccessWithoutEffectAreReported)
{
    struct Case
    {
        const wchar_t* name;
        std::vector<std::wstring> entries;
        const wchar_t* immutable;
        const wchar_t* folder;
        const wchar_t* ignorable; // an ignorable file that must stay as it was, if any
    };
    const Case cases[] = {
        {L"empty_folder", {L"P/keep.txt", L"P/E/"}, L"P", L"P/E", nullptr},
        {L"folder_after_its_desktop_ini", {L"P/keep.txt", L"P/W/desktop.ini:hidden"}, L"P", L"P/W", nullptr},
        {L"desktop_ini", {L"W/desktop.ini:hidden,readonly"}, L"W", L"W", L"W/desktop.ini"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        const std::wstring base = std::wstring(c.name) + L"/";
        std::vector<std::wstring> entries;
        for (const std::wstring& entry : c.entries)
            entries.push_back(base + entry);
        tree.Build(entries);
        const DWORD attributes = c.ignorable ? tree.Attributes(base + c.ignorable) : 0;
        const std::wstring folder = tree.Path(base + c.folder);
        std::vector<std::wstring> texts;
        {
            ImmutableFolder immutable(tree.Path(base + c.immutable));
            if (!immutable)
                GTEST_SKIP() << "no folder can be made immutable here (chattr +i)";
            texts = DeleteAndReadReport({folder}, L"engine-report-no-effect.bmp");
        }
        EXPECT_TRUE(tree.Exists(base + c.folder));
        EXPECT_TRUE(Contains(texts, L"1 folder could not be deleted"));
        EXPECT_TRUE(Contains(texts, folder));
        if (c.ignorable)
        {
            EXPECT_TRUE(tree.Exists(base + c.ignorable));
            EXPECT_EQ(tree.Attributes(base + c.ignorable), attributes);
        }
    }
}

TEST_F(EngineRealFsReport, LockedFoldersSkippedByTheShellAreReported)
{
    std::vector<std::wstring> folders;
    std::vector<UniqueFile> locks;
    for (int i = 1; i <= 12; ++i)
    {
        const std::wstring name = L"L" + std::wstring(i < 10 ? L"0" : L"") + std::to_wstring(i);
        tree.Build({name + L"/"});
        folders.push_back(tree.Path(name));
        locks.emplace_back(::CreateFileW(folders.back().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(locks.back());
    }
    script.deleteItem = [](const std::wstring&) { return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION); };

    const std::vector<std::wstring> texts = DeleteAndReadReport(folders, L"engine-report-twelve.bmp");
    EXPECT_TRUE(Contains(texts, L"12 folders could not be deleted"));
    EXPECT_TRUE(Contains(texts, L"They may be in use by another program, or you may not have permission to delete them."));
    EXPECT_TRUE(Contains(texts, tree.Path(L"L10")));
    EXPECT_FALSE(Contains(texts, tree.Path(L"L11")));
    EXPECT_TRUE(Contains(texts, L"... and 2 more"));
}

TEST_F(EngineRealFsReport, MessageBoxStandsInWhenThereIsNoTaskDialog)
{
    tree.Build({L"A/"});
    UniqueFile lock(::CreateFileW(tree.Path(L"A").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(lock);
    script.deleteItem = [](const std::wstring&) { return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION); };
    ScopedTaskDialog unavailable([](const TASKDIALOGCONFIG*, int*, int*, BOOL*) -> HRESULT { return E_NOTIMPL; });

    std::wstring text;
    testsupport::DriverThread driver(
        [&text]
        {
            HWND box = testsupport::WaitForWindow({0, L"#32770", L"Nullnest", true});
            if (!box)
                return;
            for (HWND label : testsupport::ChildrenOfClass(box, L"Static"))
                if (testsupport::WindowText(label).size() > text.size())
                    text = testsupport::WindowText(label);
            // WM_CLOSE would answer IDCANCEL; press the button as a user would.
            testsupport::ClickButtonByText(box, L"OK");
            testsupport::WaitForWindowGone(box);
        });
    DeleteFoldersAndReport(nullptr, {tree.Path(L"A")});
    ASSERT_TRUE(driver.Join());
    EXPECT_EQ(text, L"1 folder could not be deleted\n\n" + tree.Path(L"A"));
}
} // namespace
