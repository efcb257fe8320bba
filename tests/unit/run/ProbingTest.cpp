// What the run makes of the paths it is given, through the file-system seam where Wine cannot
// produce the case (reparse tags: junctions, mount points, symbolic links, placeholders), the
// export's exception boundary and Explore through its seam. The link notices, which Wine's own
// links produce, are end-to-end tests of the run.
#include "tests/support/PassRunner.h"

#include "dialog/engine/FileSystem.h"
#include "dialog/resources/resource.h"
#include "dialog/results/NullnestDlg.h"
#include "dialog/run/FolderPathList.h"
#include "dialog/run/NullnestPass.h"
#include "dialog/exports/NullnestRun.h"
#include "tests/support/DialogInternals.h"
#include "tests/support/OverlayFileSystem.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowDriver.h"
#include "winkit/Module.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;

std::wstring LongForm(const std::wstring& path)
{
    return L"\\\\?\\" + path;
}

// Appends in the given order and filters nothing, so empty, relative and repeated paths reach the
// pass as a caller would hand them over.
FolderPathList ListOf(const std::vector<std::wstring>& paths)
{
    FolderPathList list;
    for (const auto& path : paths)
        list.Append(path);
    return list;
}
} // namespace

TEST(PathProbing, FoldersBecomeRootsLinksAreCountedTheRestIsDropped)
{
    TempTree tree({L"Plain/", L"file.txt"});
    // Not created on disk: the path exists only for the cases that give it an overlay entry.
    const std::wstring fake = tree.Path(L"Fake");
    enum Outcome
    {
        Root,
        Link,
        Dropped
    };
    struct Case
    {
        const char* name;
        OverlayFileSystem::Entry entry; // for the path "Fake"; attributes INVALID leaves it unknown
        std::wstring path;
        Outcome outcome;
    };
    // For a directory the reparse tag decides: mount point, symbolic link and tag 0 count as
    // links, while a cloud placeholder is scanned like a plain folder. Without the directory
    // attribute the path is dropped, even when its tag says symbolic link, and it is not counted
    // as a link.
    const Case cases[] = {
        {"plain folder", {}, tree.Path(L"Plain"), Root},
        {"junction or mount point", {kDirectory | kReparse, IO_REPARSE_TAG_MOUNT_POINT}, fake, Link},
        {"symbolic link", {kDirectory | kReparse, IO_REPARSE_TAG_SYMLINK}, fake, Link},
        {"reparse tag 0", {kDirectory | kReparse, 0}, fake, Link},
        {"cloud placeholder", {kDirectory | kReparse, IO_REPARSE_TAG_CLOUD}, fake, Root},
        {"link whose find fails", {kDirectory | kReparse, IO_REPARSE_TAG_SYMLINK, true}, fake, Link},
        {"file symbolic link", {FILE_ATTRIBUTE_ARCHIVE | kReparse, IO_REPARSE_TAG_SYMLINK}, fake, Dropped},
        {"file", {}, tree.Path(L"file.txt"), Dropped},
        {"missing", {}, tree.Path(L"Missing"), Dropped},
        {"empty string", {}, L"", Dropped},
    };
    for (const Case& c : cases)
    {
        // A new overlay for each case, so that neither the entry for Fake nor the list of asked
        // paths carries over to the next one.
        OverlayFileSystem files;
        if (c.entry.attributes != INVALID_FILE_ATTRIBUTES)
            files.entries[LongForm(fake)] = c.entry;
        ScopedFileSystem scope(files);
        NullnestPass pass(nullptr, ListOf({c.path}), false);
        // Link and Dropped both leave the roots empty; the count of skipped links below tells them
        // apart.
        EXPECT_EQ(Inspect(pass).Roots(), c.outcome == Root ? std::vector<std::wstring>{c.path} : std::vector<std::wstring>{})
            << c.name;
        EXPECT_EQ(Inspect(pass).SkippedLinks(), c.outcome == Link ? 1 : 0) << c.name;
        if (!c.path.empty())
        {
            for (const std::wstring& asked : files.asked)
                EXPECT_EQ(asked.rfind(L"\\\\?\\", 0), 0u) << c.name << ": every call takes the long form";
        }
    }
}

TEST(PathProbing, RootsKeepTheirOrderInTheirPlainFormAndLinksAreCounted)
{
    TempTree tree({L"A/", L"B/"});
    OverlayFileSystem files;
    files.entries[LongForm(tree.Path(L"J1"))] = {kDirectory | kReparse, IO_REPARSE_TAG_MOUNT_POINT};
    files.entries[LongForm(tree.Path(L"J2"))] = {kDirectory | kReparse, IO_REPARSE_TAG_SYMLINK};
    ScopedFileSystem scope(files);
    // B comes before A in the list, so the expected roots show the order of the input and not an
    // alphabetical one. The trailing backslash here and the dot segments in the next path must be
    // gone from the roots.
    const std::wstring b = tree.Path(L"B") + L"\\";
    const std::wstring a = tree.Path(L"B/../A/.");
    NullnestPass pass(nullptr, ListOf({b, L"\\\\srv", tree.Path(L"J1"), a, tree.Path(L"J2"), L"relative"}), true);
    EXPECT_EQ(Inspect(pass).Roots(), (std::vector<std::wstring>{tree.Path(L"B"), tree.Path(L"A")}));
    EXPECT_EQ(Inspect(pass).SkippedLinks(), 2);
    // A server without a share and a relative path are neither roots nor links; they are kept as
    // they were given, in their order, for the notice.
    EXPECT_EQ(Inspect(pass).Unusable(), (std::vector<std::wstring>{L"\\\\srv", L"relative"}));
    EXPECT_TRUE(Inspect(pass).FromBackground());
}

// The notice names ten paths at most and counts the rest; a path of thousands of characters is
// cut so that the box stays readable.
TEST(PathProbing, UnusablePathsNoticeListsTenAndCountsTheRest)
{
    const HMODULE module = winkit::ResourceModule();
    std::vector<std::wstring> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.push_back(L"\\\\server" + std::to_wstring(i));
    const std::wstring many = UnusablePathsNotice(module, twelve);
    EXPECT_NE(many.find(L"so they were not scanned:\r\n\r\n\\\\server1\r\n\\\\server2\r\n"), std::wstring::npos);
    EXPECT_NE(many.find(L"\\\\server10\r\n... and 2 more\r\n\r\nYou can select folders"), std::wstring::npos);
    // Twelve paths give ten names and "2 more", so server11 is the first that must not appear.
    EXPECT_EQ(many.find(L"server11"), std::wstring::npos);

    // 9 + 5000 + 2 = 5011 characters, of which the notice shows the first 300 and three dots. The
    // %1 lies beyond the cut, so finding it in the text would mean that the tail had come through
    // or a placeholder had stayed unfilled.
    const std::wstring longPath = L"relative\\" + std::wstring(5000, L'x') + L"%1";
    const std::wstring one = UnusablePathsNotice(module, {longPath});
    EXPECT_NE(one.find(L"so it was not scanned:\r\n\r\n" + longPath.substr(0, 300) + L"...\r\n\r\nYou can select a folder"),
              std::wstring::npos);
    EXPECT_EQ(one.find(L"%1"), std::wstring::npos);
}

TEST(ExportBoundary, NoExceptionLeavesThePassAndNoWindowStays)
{
    TempTree tree({L"Top/f.txt", L"Top/A/", L"Top/B/"});
    const std::wstring top = tree.Path(L"Top");
    struct Case
    {
        const char* name;
        // Which call throws: the probing's first attribute read, or the scan's first listing.
        bool inScan;
        std::function<void()> raise;
    };
    // The thrown int is not derived from std::exception, so a boundary that catches only that type
    // would fail the last case.
    const Case cases[] = {
        {"out of memory while probing", false, [] { throw std::bad_alloc(); }},
        {"runtime error while probing", false, [] { throw std::runtime_error("probe"); }},
        {"out of memory while scanning", true, [] { throw std::bad_alloc(); }},
        {"an int while scanning", true, [] { throw 42; }},
    };
    for (const Case& c : cases)
    {
        OverlayFileSystem files;
        bool raised = false;
        files.before = [&](const std::wstring& path)
        {
            // A listing is asked for with a pattern ending in \*, any other path counts as
            // probing. The length check comes first because size() - 2 would wrap for a shorter
            // string and make compare throw an exception of its own.
            const bool listing = path.size() > 2 && path.compare(path.size() - 2, 2, L"\\*") == 0;
            if (listing == c.inScan && !raised)
            {
                // Set before the throw, since raise does not return. Later calls then go through
                // normally.
                raised = true;
                c.raise();
            }
        };
        ScopedFileSystem scope(files);
        rune2e::WindowCreationLog log;
        const wchar_t* paths[] = {top.c_str()};
        // Called without a try block: an exception that got out would end the test here and fail
        // it.
        RunNullnestPass(nullptr, 1, paths, false);
        EXPECT_TRUE(raised) << c.name;
        // Probing comes before the progress window is created, so a failure there leaves no trace
        // of one, while a failure in the scan finds it already created.
        EXPECT_EQ(log.Count(rune2e::kProgressTitle), c.inScan ? 1 : 0) << c.name;
        EXPECT_EQ(log.Count(rune2e::kResultsTitle), 0) << c.name;
        EXPECT_EQ(FindWindowNow({::GetCurrentThreadId(), L"", L"", false}), nullptr) << c.name << ": a window stayed";
    }
    EXPECT_TRUE(tree.Exists(L"Top/A"));
}

namespace
{
// The texts are copied, because the caller's pointers need to be valid only during the call. Null
// parameters and directory are noted as flags, which keeps them distinct from empty strings.
struct ExploreCall
{
    HWND owner;
    std::wstring verb;
    std::wstring file;
    bool noParameters;
    bool noDirectory;
    INT show;
};
std::vector<ExploreCall> g_exploreCalls;

HINSTANCE WINAPI RecordExplore(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show)
{
    g_exploreCalls.push_back({owner, verb ? verb : L"", file ? file : L"", parameters == nullptr, directory == nullptr, show});
    // ShellExecute reports success by a value above 32, so 42 reads as an opened folder.
    return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}
} // namespace

TEST(Explore, OpensTheFirstSelectedRowInTheOwnersName)
{
    TempTree tree({L"f.txt", L"E0/", L"E1/", L"E2/"});
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    g_exploreCalls.clear();
    NullnestDlg::s_shellExecute = RecordExplore;
    // Taken here because the lambda below runs on the driver's thread, where the same call would
    // return that thread's id.
    const DWORD mainThread = ::GetCurrentThreadId();
    NullnestDlg dialog(owner, ListOf({tree.Root()}), false);
    // The driver has to be started before Run, which returns only once the dialog is closed; the
    // Cancel click at the end of the lambda does that.
    DriverThread driver(
        [&]
        {
            HWND window = WaitForWindow({mainThread, L"#32770", L"Nullnest"});
            if (!window)
                return;
            HWND list = Control(window, IDC_FOLDERS_LIST);
            // No selection: nothing is opened.
            // Sent, not posted: each command is handled before the selection changes again.
            SelectListRows(list, {});
            ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(ID_EXPLORE, 0), 0);
            // Several rows, as a command from elsewhere could have it: the first selected one.
            SelectListRows(list, {1, 2});
            ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(ID_EXPLORE, 0), 0);
            Click(window, IDCANCEL);
        });
    dialog.Run();
    EXPECT_TRUE(driver.Join());
    // Put back before the ASSERT below, which leaves the test on failure and would otherwise leave
    // the recorder in place for later tests.
    NullnestDlg::s_shellExecute = ::ShellExecuteW;
    ::DestroyWindow(owner);
    // One call for two commands: the one without a selection opened nothing, and the one with rows
    // 1 and 2 selected opened E1 alone.
    ASSERT_EQ(g_exploreCalls.size(), 1u);
    const ExploreCall& call = g_exploreCalls[0];
    EXPECT_EQ(call.owner, owner);
    EXPECT_EQ(call.verb, L"explore");
    EXPECT_EQ(call.file, tree.Path(L"E1"));
    EXPECT_TRUE(call.noParameters);
    EXPECT_TRUE(call.noDirectory);
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
    EXPECT_TRUE(tree.Exists(L"E1"));
}
