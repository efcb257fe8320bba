// The results dialog of a real pass: what it shows, how its check boxes, buttons and list menu
// behave, and what reaches the disk and the clipboard.
#include "tests/support/PassRunner.h"

#include "dialog/resources/resource.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestFileOperation.h"
#include "tests/support/TestOwners.h"
#include "tests/support/UnixSide.h"
#include "tests/support/WindowDriver.h"
#include "winkit/UniqueHandle.h"

#include <commctrl.h>
#include <commoncontrols.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace testsupport;
using namespace rune2e;

namespace
{
// A tree whose root holds a file (so the root is not empty and no shortcut applies) and
// `count` empty folders E0, E1, ... which become rows 0, 1, ... in that order.
std::vector<std::wstring> TreeWithEmptyFolders(int count)
{
    std::vector<std::wstring> entries{L"keep.txt"};
    for (int i = 0; i < count; ++i)
        entries.push_back(L"E" + std::to_wstring(i) + L"/");
    return entries;
}

// Runs a pass on the tree's root; `drive` gets the results dialog and its list. Unless `drive`
// ended the dialog, it is cancelled afterwards.
bool WithResultsDialog(const TempTree& tree, const std::function<void(HWND dialog, HWND list)>& drive)
{
    bool saw = false;
    const std::wstring root = tree.Root();
    RunPass({root.c_str()},
            [&](DWORD mainThread)
            {
                HWND dialog = WaitForResults(mainThread);
                if (!dialog)
                    return;
                saw = true;
                drive(dialog, Control(dialog, IDC_FOLDERS_LIST));
                if (::IsWindow(dialog) && ::IsWindowVisible(dialog))
                    Click(dialog, IDCANCEL);
                WaitForWindowGone(dialog);
            });
    return saw;
}

struct ButtonsView
{
    std::wstring label;
    std::wstring deleteText;
    bool deleteEnabled;
    int checkAll;
    bool checkAllEnabled;

    bool operator==(const ButtonsView& other) const
    {
        return label == other.label && deleteText == other.deleteText && deleteEnabled == other.deleteEnabled &&
               checkAll == other.checkAll && checkAllEnabled == other.checkAllEnabled;
    }
};

std::ostream& operator<<(std::ostream& out, const ButtonsView& view)
{
    auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    return out << "{" << narrow(view.label) << ", " << narrow(view.deleteText) << (view.deleteEnabled ? "" : " (disabled)")
               << ", check all " << view.checkAll << (view.checkAllEnabled ? "" : " (disabled)") << "}";
}

ButtonsView ViewOf(HWND dialog)
{
    return {ControlText(dialog, IDC_FOUND_LABEL), ControlText(dialog, IDOK), IsControlEnabled(dialog, IDOK),
            ButtonState(dialog, IDC_CHECK_ALL), IsControlEnabled(dialog, IDC_CHECK_ALL)};
}

// Waits until the view is the expected one (clicks are posted); returns the last one seen.
ButtonsView WaitForView(HWND dialog, const ButtonsView& expected)
{
    ButtonsView seen = ViewOf(dialog);
    WaitUntil([&] { return (seen = ViewOf(dialog)) == expected; }, 3000);
    return seen;
}

std::vector<std::wstring> Rows(HWND list)
{
    std::vector<std::wstring> rows;
    for (int row = 0; row < ListRowCount(list); ++row)
        rows.push_back(ListRowText(list, row));
    return rows;
}

std::vector<bool> Checks(HWND list)
{
    std::vector<bool> checks;
    for (int row = 0; row < ListRowCount(list); ++row)
        checks.push_back(ListRowChecked(list, row));
    return checks;
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& t) { return t.find(text) != std::wstring::npos; });
}

void SendCommand(HWND dialog, int id)
{
    // Sent rather than posted where the handler opens no window: it has run when this returns.
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}
} // namespace

TEST(ResultsDialog, LabelAndButtonsTellHowManyFoldersWereFound)
{
    struct Case
    {
        int folders;
        ButtonsView view;
    };
    const Case cases[] = {
        {0, {L"No empty folders found", L"Delete", false, BST_UNCHECKED, false}},
        {1, {L"1 empty folder found", L"Delete 1 Folder", true, BST_CHECKED, true}},
        {3, {L"3 empty folders found", L"Delete 3 Folders", true, BST_CHECKED, true}},
    };
    for (const Case& c : cases)
    {
        TempTree tree;
        tree.Build(TreeWithEmptyFolders(c.folders));
        std::vector<std::wstring> expectedRows;
        for (int i = 0; i < c.folders; ++i)
            expectedRows.push_back(tree.Path(L"E" + std::to_wstring(i)));
        ButtonsView view{};
        std::vector<std::wstring> rows;
        std::vector<bool> checks;
        bool hasImages = false;
        bool commonControls6 = false;
        std::wstring caption;
        EXPECT_TRUE(WithResultsDialog(tree,
                                      [&](HWND dialog, HWND list)
                                      {
                                          view = ViewOf(dialog);
                                          rows = Rows(list);
                                          checks = Checks(list);
                                          caption = WindowText(dialog);
                                          hasImages = ::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0) != 0;
                                          // Only the buttons of common controls 6 answer BCM_GETIDEALSIZE: the library's own
                                          // manifest took effect, although the test program's own names no common controls.
                                          SIZE ideal{};
                                          commonControls6 = ::SendMessageW(Control(dialog, IDOK), BCM_GETIDEALSIZE, 0,
                                                                           reinterpret_cast<LPARAM>(&ideal)) != 0;
                                      }));
        EXPECT_TRUE(commonControls6);
        EXPECT_EQ(view, c.view) << c.folders;
        EXPECT_EQ(rows, expectedRows);
        EXPECT_EQ(checks, std::vector<bool>(c.folders, true));
        EXPECT_EQ(caption, L"Nullnest");
        EXPECT_TRUE(hasImages) << "the shell's small system image list";
    }
}

namespace
{
// In common controls 6 an image list handle is the list's IImageList: a reference taken on it
// keeps the list readable after its owners let go, and the count that Release answers tells
// how many references the others still hold.
IImageList* AsImageList(LRESULT handle)
{
    return reinterpret_cast<IImageList*>(handle);
}
} // namespace

// Each pass's list control makes a state image list for its check boxes, which LVS_SHAREIMAGELISTS
// keeps it from destroying; the pass must, in the host's process, pass after pass. The small
// image list is the shell's, shared by every pass: it must outlive every dialog with its icons.
TEST(ResultsDialog, EachPassDestroysItsCheckBoxImagesAndKeepsTheShellsIcons)
{
    // Explorer keeps the shell loaded, and with it the system image list, which the shell
    // destroys itself when it is unloaded: so must this process, or each pass's unloading of the
    // library would take the list along.
    winkit::UniqueHmodule shell32(::LoadLibraryW(L"shell32.dll"));
    ASSERT_TRUE(shell32);
    for (int pass = 1; pass <= 3; ++pass)
    {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        TempTree tree;
        tree.Build(TreeWithEmptyFolders(2));
        LONG_PTR style = 0;
        IImageList* state = nullptr;
        IImageList* shell = nullptr;
        ULONG shellReferences = 0;
        EXPECT_TRUE(WithResultsDialog(tree,
                                      [&](HWND, HWND list)
                                      {
                                          style = ::GetWindowLongPtrW(list, GWL_STYLE);
                                          state = AsImageList(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
                                          shell = AsImageList(::SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
                                          if (state)
                                              state->AddRef();
                                          if (shell)
                                              shellReferences = shell->AddRef();
                                      }));
        EXPECT_TRUE(style & LVS_SHAREIMAGELISTS) << "the list must not destroy the shell's image list";
        ASSERT_NE(state, nullptr) << "check boxes come with a state image list";
        ASSERT_NE(shell, nullptr);
        ASSERT_NE(state, shell);
        EXPECT_EQ(state->Release(), 0u) << "the pass left its state image list alive";

        int icons = 0;
        EXPECT_EQ(shell->GetImageCount(&icons), S_OK);
        EXPECT_GT(icons, 0);
        EXPECT_EQ(shell->Release(), shellReferences - 1) << "the pass released the shell's image list";
    }
}

TEST(ResultsDialog, CheckBoxesDriveTheDeleteButtonAndCheckAll)
{
    // Names as a user's folders have them.
    TempTree tree({L"Notes/todo.txt", L"Downloads/", L"Photos/2019/beach.jpg", L"Photos/2020/", L"Projects/plan.txt",
                   L"Projects/old/build/"});
    const std::wstring label = L"3 empty folders found";
    EXPECT_TRUE(
        WithResultsDialog(tree,
                          [&](HWND dialog, HWND list)
                          {
                              EXPECT_EQ(Rows(list), (std::vector<std::wstring>{tree.Path(L"Downloads"), tree.Path(L"Photos/2020"),
                                                                               tree.Path(L"Projects/old")}));
                              SetListRowChecked(list, 1, false);
                              EXPECT_EQ(WaitForView(dialog, {label, L"Delete 2 Folders", true, BST_INDETERMINATE, true}),
                                        (ButtonsView{label, L"Delete 2 Folders", true, BST_INDETERMINATE, true}));
                              SaveScreenshot(ArtifactPath(L"results-dialog.bmp"), dialog);

                              // From the indeterminate state a click ticks every row.
                              Click(dialog, IDC_CHECK_ALL);
                              EXPECT_EQ(WaitForView(dialog, {label, L"Delete 3 Folders", true, BST_CHECKED, true}),
                                        (ButtonsView{label, L"Delete 3 Folders", true, BST_CHECKED, true}));
                              EXPECT_EQ(Checks(list), std::vector<bool>(3, true));

                              Click(dialog, IDC_CHECK_ALL);
                              EXPECT_EQ(WaitForView(dialog, {label, L"Delete", false, BST_UNCHECKED, true}),
                                        (ButtonsView{label, L"Delete", false, BST_UNCHECKED, true}));
                              EXPECT_EQ(Checks(list), std::vector<bool>(3, false));

                              SetListRowChecked(list, 2, true);
                              EXPECT_EQ(ViewOf(dialog), (ButtonsView{label, L"Delete 1 Folder", true, BST_INDETERMINATE, true}));
                          }));
    for (const wchar_t* folder : {L"Downloads", L"Photos/2020", L"Projects/old/build"})
        EXPECT_TRUE(tree.Exists(folder));
}

TEST(ResultsDialog, DeleteRemovesExactlyTheCheckedFolders)
{
    TempTree tree;
    tree.Build(TreeWithEmptyFolders(5));
    EXPECT_TRUE(WithResultsDialog(tree,
                                  [&](HWND dialog, HWND list)
                                  {
                                      SetListRowChecked(list, 1, false);
                                      SetListRowChecked(list, 3, false);
                                      EXPECT_EQ(ControlText(dialog, IDOK), L"Delete 3 Folders");
                                      Click(dialog, IDOK);
                                      WaitForWindowGone(dialog);
                                  }));
    EXPECT_FALSE(tree.Exists(L"E0"));
    EXPECT_TRUE(tree.Exists(L"E1"));
    EXPECT_FALSE(tree.Exists(L"E2"));
    EXPECT_TRUE(tree.Exists(L"E3"));
    EXPECT_FALSE(tree.Exists(L"E4"));
    EXPECT_TRUE(tree.Exists(L"keep.txt"));
}

// A folder that gained a file deep down while the list was open stays, with its desktop.ini and
// that file's attributes as they were, and the report names it. Wine's own file operation
// refuses the undo flag, so the pass removes directly: the removal meets the new file only
// after it has walked the folder's subfolders.
TEST(ResultsDialog, FolderThatStaysAfterDeleteKeepsItsDesktopIni)
{
    TempTree tree;
    tree.Build({L"keep.txt", L"W/desktop.ini:hidden,readonly", L"W/A/B/", L"E/"});
    const DWORD attributes = tree.Attributes(L"W/desktop.ini");
    std::vector<std::wstring> reportTexts;
    const std::wstring root = tree.Root();
    RunPass({root.c_str()},
            [&](DWORD mainThread)
            {
                HWND dialog = WaitForResults(mainThread);
                if (!dialog)
                    return;
                EXPECT_EQ(Rows(Control(dialog, IDC_FOLDERS_LIST)), (std::vector<std::wstring>{tree.Path(L"E"), tree.Path(L"W")}));
                tree.Build({L"W/A/B/late.txt"});
                Click(dialog, IDOK);
                WaitForWindowGone(dialog);
                HWND report = nullptr;
                WaitUntil([&] { return (report = FindDialogNow(mainThread)) != nullptr; });
                if (!report)
                    return;
                reportTexts = ChildTexts(report);
                if (ClickButtonByText(report, L"Show details"))
                    WaitUntil([&] { return Contains(reportTexts = ChildTexts(report), L"Hide details"); }, 3000);
                ClickButtonByText(report, L"OK");
                WaitForWindowGone(report);
            });
    EXPECT_FALSE(tree.Exists(L"E"));
    EXPECT_TRUE(tree.Exists(L"W/A/B/late.txt"));
    ASSERT_TRUE(tree.Exists(L"W/desktop.ini"));
    EXPECT_EQ(tree.Attributes(L"W/desktop.ini"), attributes);
    EXPECT_TRUE(Contains(reportTexts, L"1 folder could not be deleted"));
    EXPECT_TRUE(Contains(reportTexts, tree.Path(L"W")));
}

// Reads the pass thread's cursor where the user waits: when the results dialog is destroyed after
// Delete (tearing down a long list takes seconds before the first folder goes) and when the next
// top-level window, the failure report, is created.
class CursorWatch
{
public:
    explicit CursorWatch(std::function<void()> atClose) : m_atCloseAction(std::move(atClose))
    {
        s_watch = this;
        m_hook = ::SetWindowsHookExW(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
    }
    CursorWatch(const CursorWatch&) = delete;
    CursorWatch& operator=(const CursorWatch&) = delete;
    ~CursorWatch()
    {
        ::UnhookWindowsHookEx(m_hook);
        s_watch = nullptr;
    }
    std::optional<HCURSOR> atClose;
    std::optional<HCURSOR> atReport;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        CursorWatch* watch = s_watch;
        if (watch && code == HCBT_DESTROYWND && !watch->atClose)
        {
            HWND window = reinterpret_cast<HWND>(wParam);
            if (WindowText(window) == kResultsTitle && ClassName(window) == L"#32770")
            {
                watch->atClose = ::GetCursor();
                watch->m_atCloseAction();
            }
        }
        else if (watch && code == HCBT_CREATEWND && watch->atClose && !watch->atReport &&
                 !(reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs->style & WS_CHILD))
            watch->atReport = ::GetCursor();
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline CursorWatch* s_watch = nullptr;
    HHOOK m_hook = nullptr;
    std::function<void()> m_atCloseAction;
};

TEST(ResultsDialog, WaitCursorFromTheDeletePressUntilTheReport)
{
    TempTree tree;
    tree.Build(TreeWithEmptyFolders(3));
    TempTree bin;
    const HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(::GetCursor(), wait);
    // The test's file operation stands in for the shell's (Wine's answers E_NOTIMPL): it records
    // the cursor while the shell would work, and recycles.
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    std::optional<HCURSOR> whileRecycling;
    {
        enginetest::FileOperationScript script;
        script.deleteItem = [&](const std::wstring& path)
        {
            whileRecycling = ::GetCursor();
            return enginetest::MoveToFolder(path, bin.Root());
        };
        enginetest::ScopedTestFileOperation registration(script);
        EXPECT_EQ(registration.Result(), S_OK);
        // E1 gains a file while the dialog closes: it is held back and reported.
        CursorWatch watch([&] { tree.Build({L"E1/late.txt"}); });
        EXPECT_TRUE(WithResultsDialog(tree,
                                      [&](HWND dialog, HWND)
                                      {
                                          Click(dialog, IDOK);
                                          WaitForWindowGone(dialog);
                                      }));
        EXPECT_EQ(watch.atClose, std::optional<HCURSOR>(wait));
        EXPECT_EQ(whileRecycling, std::optional<HCURSOR>(wait));
        // The report and whatever follows the pass get the cursor back (the report's own
        // window may set the arrow by then).
        ASSERT_TRUE(watch.atReport);
        EXPECT_NE(*watch.atReport, wait);
        EXPECT_NE(::GetCursor(), wait);
        EXPECT_FALSE(tree.Exists(L"E0"));
        EXPECT_TRUE(tree.Exists(L"E1/late.txt"));
        EXPECT_FALSE(tree.Exists(L"E2"));
    }
    ::CoUninitialize();
}

// A parent of a found folder swapped for a link while the user reviews the list, to a tree that
// has a folder of the same name: Delete follows it neither in the Recycle Bin step nor in the
// direct removal, and the report names the folder.
TEST(ResultsDialog, DeleteFollowsNoLinkSwappedInAboveAFoundFolder)
{
    for (const bool shell : {false, true})
    {
        SCOPED_TRACE(shell ? "a shell that recycles" : "Wine's shell: removed directly");
        TempTree tree(
            {L"W/keep.txt", L"W/P/keep.txt", L"W/P/E/", L"Out/E/Sub/", L"Out/E/desktop.ini:hidden", L"Aside/", L"bin/"});
        const std::wstring root = tree.Path(L"W");
        enginetest::FileOperationScript script;
        const std::wstring bin = tree.Path(L"bin");
        script.deleteItem = [bin](const std::wstring& path) { return enginetest::MoveToFolder(path, bin); };
        std::optional<enginetest::ScopedTestFileOperation> registration;
        if (shell)
        {
            ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
            registration.emplace(script);
            ASSERT_EQ(registration->Result(), S_OK);
        }
        std::vector<std::wstring> rows, report;
        bool swapped = false;
        RunPass({root.c_str()},
                [&](DWORD mainThread)
                {
                    HWND dialog = WaitForResults(mainThread);
                    if (!dialog)
                        return;
                    rows = Rows(Control(dialog, IDC_FOLDERS_LIST));
                    swapped = ::MoveFileW(tree.Path(L"W/P").c_str(), tree.Path(L"Aside/P").c_str()) &&
                              MakeUnixSymlink(tree.Path(L"Out"), tree.Path(L"W/P"));
                    Click(dialog, IDOK);
                    WaitForWindowGone(dialog);
                    HWND box = WaitForWindow({mainThread, L"#32770", L"Nullnest", true});
                    if (!box)
                        return;
                    if (ClickButtonByText(box, L"Show details"))
                        WaitUntil(
                            [&]
                            {
                                const std::vector<std::wstring> texts = ChildTexts(box);
                                return std::find(texts.begin(), texts.end(), L"Hide details") != texts.end();
                            });
                    report = ChildTexts(box);
                    ClickButtonByText(box, L"OK");
                    WaitForWindowGone(box);
                });
        RemoveFromUnixSide(tree.Path(L"W/P"));
        registration.reset();
        if (shell)
            ::CoUninitialize();
        if (!swapped)
            GTEST_SKIP() << "no Linux symbolic links here";
        EXPECT_EQ(rows, std::vector<std::wstring>{tree.Path(L"W/P/E")});
        EXPECT_TRUE(script.queued.empty());
        EXPECT_TRUE(tree.Exists(L"Out/E/Sub"));
        EXPECT_EQ(tree.Attributes(L"Out/E/desktop.ini") & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
        EXPECT_TRUE(tree.Exists(L"Aside/P/E"));
        EXPECT_TRUE(tree.Exists(L"bin"));
        EXPECT_FALSE(tree.Exists(L"bin/0"));
        const std::wstring folder = tree.Path(L"W/P/E");
        EXPECT_TRUE(std::any_of(report.begin(), report.end(),
                                [&](const std::wstring& text) { return text.find(folder) != std::wstring::npos; }))
            << "the report names the folder";
    }
}

namespace
{
// The texts of the failure report with its details shown, then closes it; empty when no report
// came within the bounded wait.
std::vector<std::wstring> ReadReport(DWORD mainThread)
{
    HWND box = WaitForWindow({mainThread, L"#32770", L"Nullnest", true});
    if (!box)
        return {};
    std::vector<std::wstring> texts = ChildTexts(box);
    if (ClickButtonByText(box, L"Show details"))
        WaitUntil([&] { return Contains(texts = ChildTexts(box), L"Hide details"); }, 3000);
    ClickButtonByText(box, L"OK");
    WaitForWindowGone(box);
    return texts;
}

// How often `text` stands in the texts.
size_t Occurrences(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    size_t count = 0;
    for (const std::wstring& t : texts)
        for (size_t at = t.find(text); at != std::wstring::npos; at = t.find(text, at + text.size()))
            ++count;
    return count;
}
} // namespace

// The same folder below roots given twice, in two spellings, or one inside the other is one row:
// counted once, deleted once and, when it stays, named once in the report.
TEST(ResultsDialog, FolderBelowSeveralRootsIsListedOnce)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> roots; // relative to R, "" for R itself
    };
    const Case cases[] = {{"the same root three times", {L"", L"", L"/"}}, {"a root inside another", {L"", L"/sub"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempTree tree({L"R/keep.txt", L"R/E0/", L"R/E1/", L"R/sub/"});
        std::vector<std::wstring> roots;
        for (const std::wstring& root : c.roots)
            roots.push_back(tree.Path(L"R") + root);
        std::vector<const wchar_t*> paths;
        for (const std::wstring& root : roots)
            paths.push_back(root.c_str());
        // Another program holds E1 open without sharing its deletion: it stays, and is reported.
        testsupport::UniqueFile lock(::CreateFileW(tree.Path(L"R/E1").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(lock);
        std::wstring label;
        std::vector<std::wstring> rows, report;
        RunPass(paths,
                [&](DWORD mainThread)
                {
                    HWND dialog = WaitForResults(mainThread);
                    if (!dialog)
                        return;
                    label = ControlText(dialog, IDC_FOUND_LABEL);
                    rows = Rows(Control(dialog, IDC_FOLDERS_LIST));
                    Click(dialog, IDOK);
                    WaitForWindowGone(dialog);
                    report = ReadReport(mainThread);
                });
        lock.reset();
        EXPECT_EQ(label, L"3 empty folders found");
        EXPECT_EQ(rows, (std::vector<std::wstring>{tree.Path(L"R/E0"), tree.Path(L"R/E1"), tree.Path(L"R/sub")}));
        EXPECT_FALSE(tree.Exists(L"R/E0"));
        EXPECT_FALSE(tree.Exists(L"R/sub"));
        EXPECT_TRUE(tree.Exists(L"R/E1"));
        EXPECT_TRUE(tree.Exists(L"R/keep.txt"));
        EXPECT_TRUE(Contains(report, L"1 folder could not be deleted"));
        EXPECT_EQ(Occurrences(report, tree.Path(L"R/E1")), 1u);
    }
}

namespace
{
// One pass on `root` with Wine's shell (whose refused undo flag sends every folder to the direct
// removal) or with a test shell that recycles into `bin`; `review` runs while the results dialog
// is open, then Delete is pressed and the report read. The rows and the report's texts come back.
struct ReviewedPass
{
    std::vector<std::wstring> rows;
    std::vector<std::wstring> report;
    std::vector<std::wstring> queued; // what the test shell was handed
};
ReviewedPass DeleteAfterReview(const std::wstring& root, bool shell, const std::wstring& bin, const std::function<void()>& review)
{
    ReviewedPass pass;
    enginetest::FileOperationScript script;
    script.deleteItem = [bin](const std::wstring& path) { return enginetest::MoveToFolder(path, bin); };
    std::optional<enginetest::ScopedTestFileOperation> registration;
    if (shell)
    {
        EXPECT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        registration.emplace(script);
        EXPECT_EQ(registration->Result(), S_OK);
    }
    RunPass({root.c_str()},
            [&](DWORD mainThread)
            {
                HWND dialog = WaitForResults(mainThread);
                if (!dialog)
                    return;
                pass.rows = Rows(Control(dialog, IDC_FOLDERS_LIST));
                review();
                Click(dialog, IDOK);
                WaitForWindowGone(dialog);
                pass.report = ReadReport(mainThread);
            });
    registration.reset();
    if (shell)
        ::CoUninitialize();
    pass.queued = script.queued;
    return pass;
}
} // namespace

// A root reached through a Linux symbolic link that is pointed elsewhere while the user reviews
// the list: at Delete the root's path opens a folder of the same names in another tree. Nothing
// there is touched, in the Recycle Bin step nor in the direct removal, and the report names the
// ticked folder.
TEST(ResultsDialog, DeleteTouchesNothingBelowARootWhoseLinkWasRetargeted)
{
    for (const bool shell : {false, true})
    {
        SCOPED_TRACE(shell ? "a shell that recycles" : "Wine's shell: removed directly");
        TempTree tree({L"real/R/keep.txt", L"real/R/E/", L"other/R/keep.txt", L"other/R/E/desktop.ini:hidden", L"other/R/E/Sub/",
                       L"other/R/only-here.txt", L"bin/"});
        if (!MakeUnixSymlink(tree.Path(L"real"), tree.Path(L"lnk")))
            GTEST_SKIP() << "no Linux symbolic links here";
        bool retargeted = false;
        const ReviewedPass pass = DeleteAfterReview(tree.Path(L"lnk/R"), shell, tree.Path(L"bin"),
                                                    [&]
                                                    {
                                                        // As `ln -sfn other lnk` in a shell: the link is replaced at once.
                                                        retargeted =
                                                            RunUnix("/bin/ln", "-sfn " + Quoted(UnixPath(tree.Path(L"other"))) +
                                                                                   " " + Quoted(UnixPath(tree.Path(L"lnk")))) &&
                                                            WaitForPath(tree.Path(L"lnk/R/only-here.txt"), true);
                                                    });
        RemoveFromUnixSide(tree.Path(L"lnk"));
        ASSERT_TRUE(retargeted);
        EXPECT_EQ(pass.rows, std::vector<std::wstring>{tree.Path(L"lnk/R/E")});
        EXPECT_TRUE(pass.queued.empty());
        EXPECT_TRUE(tree.Exists(L"other/R/E/Sub"));
        EXPECT_EQ(tree.Attributes(L"other/R/E/desktop.ini") & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
        EXPECT_TRUE(tree.Exists(L"real/R/E"));
        EXPECT_FALSE(tree.Exists(L"bin/0"));
        EXPECT_TRUE(Contains(pass.report, L"1 folder could not be deleted"));
        EXPECT_EQ(Occurrences(pass.report, tree.Path(L"lnk/R/E")), 1u) << "the report names the folder";
    }
}

TEST(ResultsDialog, CancelEscAndTheCloseBoxDeleteNothing)
{
    const std::vector<std::pair<const char*, std::function<void(HWND dialog, HWND list)>>> closes = {
        {"Cancel", [](HWND dialog, HWND) { Click(dialog, IDCANCEL); }},
        {"Esc", [](HWND, HWND list) { PressKey(list, VK_ESCAPE); }},
        {"close box", [](HWND dialog, HWND) { ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& close : closes)
    {
        TempTree tree;
        tree.Build(TreeWithEmptyFolders(3));
        bool gone = false;
        EXPECT_TRUE(WithResultsDialog(tree,
                                      [&](HWND dialog, HWND list)
                                      {
                                          SetListRowChecked(list, 0, false);
                                          close.second(dialog, list);
                                          gone = WaitForWindowGone(dialog, 3000);
                                      }));
        EXPECT_TRUE(gone) << close.first;
        for (const wchar_t* folder : {L"E0", L"E1", L"E2"})
            EXPECT_TRUE(tree.Exists(folder)) << close.first;
    }
}

TEST(ResultsDialog, RemoveFromListDropsTheSelectedRowsOnly)
{
    TempTree tree;
    tree.Build(TreeWithEmptyFolders(5));
    EXPECT_TRUE(WithResultsDialog(
        tree,
        [&](HWND dialog, HWND list)
        {
            SetListRowChecked(list, 2, false);
            SelectListRows(list, {1, 3});
            SendCommand(dialog, ID_REMOVE_FROM_LIST);
            EXPECT_EQ(Rows(list), (std::vector<std::wstring>{tree.Path(L"E0"), tree.Path(L"E2"), tree.Path(L"E4")}));
            EXPECT_EQ(Checks(list), (std::vector<bool>{true, false, true}));
            EXPECT_EQ(ViewOf(dialog),
                      (ButtonsView{L"3 empty folders found", L"Delete 2 Folders", true, BST_INDETERMINATE, true}));

            SelectListRows(list, {0, 1, 2});
            SendCommand(dialog, ID_REMOVE_FROM_LIST);
            EXPECT_EQ(ListRowCount(list), 0);
            EXPECT_EQ(ViewOf(dialog), (ButtonsView{L"No empty folders found", L"Delete", false, BST_UNCHECKED, false}));
        }));
    // Nothing on disk is touched.
    for (const wchar_t* folder : {L"E0", L"E1", L"E2", L"E3", L"E4"})
        EXPECT_TRUE(tree.Exists(folder));
}

TEST(ResultsDialog, RowsKeepTheirTextsAfterRemovals)
{
    // Removing entries must not leave rows pointing at strings that moved: every remaining row
    // still reads its own folder, short names and long ones alike.
    TempTree tree({L"keep.txt", L"a/", L"b/", L"c/", L"d/"});
    const std::wstring longName(200, L'x');
    ASSERT_TRUE(::CreateDirectoryW(tree.Path(L"e" + longName).c_str(), nullptr));
    EXPECT_TRUE(WithResultsDialog(
        tree,
        [&](HWND dialog, HWND list)
        {
            SelectListRows(list, {0, 2});
            SendCommand(dialog, ID_REMOVE_FROM_LIST);
            ::InvalidateRect(list, nullptr, TRUE);
            ::UpdateWindow(list);
            EXPECT_EQ(Rows(list), (std::vector<std::wstring>{tree.Path(L"b"), tree.Path(L"d"), tree.Path(L"e" + longName)}));
        }));
}

TEST(ResultsDialog, CopyPathsPutsTheSelectedPathsOnTheClipboard)
{
    TempTree tree;
    tree.Build(TreeWithEmptyFolders(3));
    const std::wstring marker = L"clipboard before";
    struct Case
    {
        std::vector<int> rows;
        std::wstring text;
    };
    const std::vector<Case> cases = {
        {{2}, tree.Path(L"E2")},
        {{0, 2}, tree.Path(L"E0") + L"\r\n" + tree.Path(L"E2") + L"\r\n"},
        {{0, 1, 2}, tree.Path(L"E0") + L"\r\n" + tree.Path(L"E1") + L"\r\n" + tree.Path(L"E2") + L"\r\n"},
        {{}, marker},
    };
    std::vector<std::wstring> copied;
    EXPECT_TRUE(WithResultsDialog(tree,
                                  [&](HWND dialog, HWND list)
                                  {
                                      for (const Case& c : cases)
                                      {
                                          SetClipboardText(marker);
                                          SelectListRows(list, c.rows);
                                          SendCommand(dialog, ID_COPY_PATHS);
                                          copied.push_back(ClipboardText());
                                      }
                                  }));
    ASSERT_EQ(copied.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(copied[i], cases[i].text) << i;
}

namespace
{
HWND WaitForMenu(DWORD timeoutMs = kDefaultWaitMs)
{
    HWND menu = nullptr;
    WaitUntil([&] { return (menu = ::FindWindowW(L"#32768", nullptr)) && ::IsWindowVisible(menu); }, timeoutMs);
    return menu && ::IsWindowVisible(menu) ? menu : nullptr;
}

// An item's text and the command id it sends: the dialog's handlers go by the id.
using MenuItem = std::pair<std::wstring, UINT>;

std::vector<MenuItem> MenuItems(HWND menuWindow)
{
    std::vector<MenuItem> items;
    HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (int i = 0; menu && i < ::GetMenuItemCount(menu); ++i)
    {
        wchar_t text[128] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        items.push_back({text, ::GetMenuItemID(menu, i)});
    }
    return items;
}

void CloseMenu(HWND menuWindow)
{
    PressKey(menuWindow, VK_ESCAPE);
    WaitForWindowGone(menuWindow, 3000);
}

// Asks the list for its menu the way the menu key and Shift+F10 do.
void AskForKeyboardMenu(HWND list)
{
    ::PostMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
}
} // namespace

TEST(FolderListMenu, OffersWhatTheSelectionAllows)
{
    TempTree tree;
    tree.Build(TreeWithEmptyFolders(3));
    std::vector<MenuItem> one, several;
    bool menuWithoutSelection = true;
    EXPECT_TRUE(WithResultsDialog(tree,
                                  [&](HWND dialog, HWND list)
                                  {
                                      SelectListRows(list, {});
                                      AskForKeyboardMenu(list);
                                      menuWithoutSelection = WaitForMenu(700) != nullptr;
                                      if (HWND stray = WaitForMenu(1))
                                          CloseMenu(stray);

                                      SelectListRows(list, {1});
                                      AskForKeyboardMenu(list);
                                      if (HWND menu = WaitForMenu())
                                      {
                                          one = MenuItems(menu);
                                          CloseMenu(menu);
                                      }
                                      SelectListRows(list, {0, 2});
                                      POINT point{120, 90};
                                      ::PostMessageW(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list),
                                                     MAKELPARAM(point.x, point.y));
                                      if (HWND menu = WaitForMenu())
                                      {
                                          several = MenuItems(menu);
                                          RECT rect{};
                                          ::GetWindowRect(menu, &rect);
                                          EXPECT_EQ(rect.left, point.x);
                                          EXPECT_EQ(rect.top, point.y);
                                          CloseMenu(menu);
                                      }
                                      EXPECT_TRUE(::IsWindowVisible(dialog));
                                  }));
    EXPECT_FALSE(menuWithoutSelection);
    // The ids as numbers (Explore 540, Remove From List 541, both Copy items 543): a menu item with
    // another id would reach no handler, or the wrong one.
    EXPECT_EQ(one, (std::vector<MenuItem>{{L"Explore", 540}, {L"Remove From List", 541}, {L"Copy Path", 543}}));
    EXPECT_EQ(several, (std::vector<MenuItem>{{L"Remove From List", 541}, {L"Copy Paths", 543}}));
}

TEST(FolderListMenu, KeyboardMenuOpensBesideTheSelectionMarkRow)
{
    TempTree tree;
    tree.Build(TreeWithEmptyFolders(3));
    POINT expected{}, opened{-1, -1};
    EXPECT_TRUE(WithResultsDialog(tree,
                                  [&](HWND dialog, HWND list)
                                  {
                                      SelectListRows(list, {2});
                                      ::SendMessageW(list, LVM_SETSELECTIONMARK, 0, 2);
                                      ::SendMessageW(list, LVM_GETITEMPOSITION, 2, reinterpret_cast<LPARAM>(&expected));
                                      ::ClientToScreen(list, &expected);
                                      AskForKeyboardMenu(list);
                                      if (HWND menu = WaitForMenu())
                                      {
                                          RECT rect{};
                                          ::GetWindowRect(menu, &rect);
                                          opened = {rect.left, rect.top};
                                          // Down, Down, Enter: the second item of the one-folder menu, Remove From List; the
                                          // command reaches the dialog.
                                          PressKey(menu, VK_DOWN);
                                          PressKey(menu, VK_DOWN);
                                          PressKey(menu, VK_RETURN);
                                          WaitForWindowGone(menu, 3000);
                                          WaitUntil([&] { return ListRowCount(list) == 2; }, 3000);
                                      }
                                      EXPECT_EQ(Rows(list), (std::vector<std::wstring>{tree.Path(L"E0"), tree.Path(L"E1")}));
                                      EXPECT_EQ(ControlText(dialog, IDC_FOUND_LABEL), L"2 empty folders found");
                                  }));
    EXPECT_EQ(opened.x, expected.x + 5);
    EXPECT_EQ(opened.y, expected.y + 5);
    EXPECT_TRUE(tree.Exists(L"E2"));
}

namespace
{
// A visible top-level window of another process with the given title (Wine's shell window for
// a folder carries the folder's name).
HWND FindForeignWindow(const std::wstring& title)
{
    struct Search
    {
        const std::wstring* title;
        HWND found;
    } search{&title, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL
        {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process != ::GetCurrentProcessId() && ::IsWindowVisible(window) && WindowText(window) == *s->title)
            {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}
} // namespace

TEST(FolderListMenu, ExploreOpensTheFolderInAShellWindow)
{
    // A name of its own, so that no other window can pass for the one Explore opens.
    const std::wstring name = L"Explored-" + std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(::GetCurrentProcessId());
    TempTree tree({L"keep.txt", L"A/", name + L"/"});
    HWND shellWindow = nullptr;
    EXPECT_TRUE(WithResultsDialog(tree,
                                  [&](HWND dialog, HWND list)
                                  {
                                      ASSERT_EQ(ListRowText(list, 1), tree.Path(name));
                                      SelectListRows(list, {1});
                                      AskForKeyboardMenu(list);
                                      if (HWND menu = WaitForMenu())
                                      {
                                          PressKey(menu, VK_DOWN); // Explore, the first item
                                          PressKey(menu, VK_RETURN);
                                          WaitForWindowGone(menu, 3000);
                                      }
                                      WaitUntil([&] { return (shellWindow = FindForeignWindow(name)) != nullptr; }, 15000);
                                      EXPECT_TRUE(::IsWindowVisible(dialog)) << "Explore leaves the dialog open";
                                  }));
    ASSERT_NE(shellWindow, nullptr) << "no shell window for the folder";
    ::PostMessageW(shellWindow, WM_CLOSE, 0, 0);
    WaitForWindowGone(shellWindow, 5000);
    EXPECT_TRUE(tree.Exists(name));
}
