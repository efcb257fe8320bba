// One pass of the real library on real folders, as the Explorer command starts it.
#include "PassRunner.h"

#include "dialog/resource.h"
#include "tests/e2e/engine/UnixSide.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;
using namespace rune2e;

namespace
{
const wchar_t kLinkNoticeOne[] = L"This folder is a junction or symbolic link to another location, so it was not "
                                 L"scanned.\n\nYou can scan the link's target location instead.";
const wchar_t kLinkNoticeMany[] = L"The selected folders are junctions or symbolic links to other locations, so they "
                                  L"were not scanned.\n\nYou can scan the links' target locations instead.";

// A tree large enough that its scan is still running when the driver has found the progress
// window: 2,400 empty folders below "Big".
std::vector<std::wstring> BigTree()
{
    std::vector<std::wstring> entries;
    for (int a = 0; a < 60; ++a)
        for (int b = 0; b < 40; ++b)
            entries.push_back(L"Big/d" + std::to_wstring(a) + L"/e" + std::to_wstring(b) + L"/");
    entries.push_back(L"Big/keep.txt");
    return entries;
}

std::vector<std::wstring> RowTexts(HWND dialog)
{
    HWND list = Control(dialog, IDC_FOLDERS_LIST);
    std::vector<std::wstring> rows;
    for (int row = 0; row < ListRowCount(list); ++row)
        rows.push_back(ListRowText(list, row));
    return rows;
}

// Runs a pass that is expected to show the results dialog; returns its rows and closes it.
std::vector<std::wstring> ResultsRows(const std::vector<const wchar_t*>& paths, bool* sawDialog = nullptr)
{
    std::vector<std::wstring> rows;
    bool saw = false;
    RunPass(paths, [&](DWORD mainThread) {
        HWND dialog = WaitForResults(mainThread);
        if (!dialog)
            return;
        saw = true;
        rows = RowTexts(dialog);
        Click(dialog, IDCANCEL);
        WaitForWindowGone(dialog);
    });
    if (sawDialog)
        *sawDialog = saw;
    return rows;
}
} // namespace

TEST(RunFlow, SingleSelectedEmptyFolderIsDeletedWithoutTheResultsDialog)
{
    TempTree tree({L"Empty/", L"Empty/desktop.ini:hidden,readonly"});
    const std::wstring folder = tree.Path(L"Empty");
    const PassOutcome outcome = RunPass({folder.c_str()}, nullptr);
    EXPECT_FALSE(tree.Exists(L"Empty"));
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
    EXPECT_EQ(outcome.Created(kProgressTitle), 1);
}

TEST(RunFlow, SameFolderFromItsBackgroundIsListedAndKept)
{
    TempTree tree({L"Empty/", L"Empty/desktop.ini:hidden,readonly"});
    const std::wstring folder = tree.Path(L"Empty");
    std::vector<std::wstring> rows;
    std::wstring label;
    PassOptions options;
    options.background = true;
    RunPass(
        {folder.c_str()},
        [&](DWORD mainThread) {
            HWND dialog = WaitForResults(mainThread);
            if (!dialog)
                return;
            rows = RowTexts(dialog);
            label = ControlText(dialog, IDC_FOUND_LABEL);
            Click(dialog, IDCANCEL);
        },
        options);
    EXPECT_EQ(rows, std::vector<std::wstring>{folder});
    EXPECT_EQ(label, L"1 empty folder found");
    EXPECT_TRUE(tree.Exists(L"Empty"));
    EXPECT_TRUE(tree.Exists(L"Empty/desktop.ini"));
}

TEST(RunFlow, FolderWhoseOnlyEmptySubfolderIsFoundShowsTheDialog)
{
    TempTree tree({L"Top/file.txt", L"Top/Sub/"});
    const std::wstring top = tree.Path(L"Top");
    EXPECT_EQ(ResultsRows({top.c_str()}), std::vector<std::wstring>{tree.Path(L"Top/Sub")});
    EXPECT_TRUE(tree.Exists(L"Top/Sub"));
}

TEST(RunFlow, ProgressWindowShowsTheFolderBeingScanned)
{
    TempTree tree;
    tree.Build(BigTree());
    const std::wstring big = tree.Path(L"Big");
    std::wstring shown;
    RECT placement{-1, -1, -1, -1};
    bool pictured = false;
    const PassOutcome outcome = RunPass({big.c_str()}, [&](DWORD mainThread) {
        HWND progress = WaitForWindow({mainThread, L"#32770", kProgressTitle});
        if (!progress)
            return;
        ::GetWindowRect(progress, &placement);
        WaitUntil([&] {
            shown = ControlText(progress, IDC_WAIT_PATH);
            return shown.rfind(big + L"\\", 0) == 0;
        });
        pictured = SaveScreenshot(ArtifactPath(L"progress-window.bmp"), progress);
        Click(progress, IDCANCEL);
    });
    EXPECT_EQ(shown.rfind(big + L"\\", 0), 0u) << "label: " << std::string(shown.begin(), shown.end());
    // No centring: the template's position 0,0, relative to no owner.
    EXPECT_EQ(placement.left, 0);
    EXPECT_EQ(placement.top, 0);
    EXPECT_TRUE(pictured);
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
}

enum class CancelBy
{
    EscKey,
    CancelButton,
    CloseBox,
};

class ScanCancel : public testing::TestWithParam<CancelBy>
{
};

TEST_P(ScanCancel, ShowsNothingFurtherAndDeletesNothing)
{
    TempTree tree;
    tree.Build(BigTree());
    const std::wstring big = tree.Path(L"Big");
    bool cancelled = false;
    const PassOutcome outcome = RunPass({big.c_str()}, [&](DWORD mainThread) {
        HWND progress = WaitForWindow({mainThread, L"#32770", kProgressTitle});
        if (!progress)
            return;
        // Some folders are found before the cancel.
        WaitUntil([&] { return !ControlText(progress, IDC_WAIT_PATH).empty(); });
        switch (GetParam())
        {
        case CancelBy::EscKey:
            PressKey(progress, VK_ESCAPE);
            break;
        case CancelBy::CancelButton:
            Click(progress, IDCANCEL);
            break;
        case CancelBy::CloseBox:
            ::PostMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        }
        cancelled = WaitForWindowGone(progress);
    });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
    for (const wchar_t* folder : {L"Big/d0/e0", L"Big/d30/e20", L"Big/d59/e39"})
        EXPECT_TRUE(tree.Exists(folder)) << std::wstring(folder).size();
}

INSTANTIATE_TEST_SUITE_P(RunFlow, ScanCancel, testing::Values(CancelBy::EscKey, CancelBy::CancelButton, CancelBy::CloseBox),
                         [](const testing::TestParamInfo<CancelBy>& info) {
                             switch (info.param)
                             {
                             case CancelBy::EscKey:
                                 return std::string("EscKey");
                             case CancelBy::CancelButton:
                                 return std::string("CancelButton");
                             default:
                                 return std::string("CloseBox");
                             }
                         });

TEST(RunFlow, CallsWithoutPathsOpenNoWindow)
{
    TempTree tree({L"Empty/"});
    const std::wstring folder = tree.Path(L"Empty");
    struct Case
    {
        const char* name;
        PassOptions options;
    };
    const Case cases[] = {
        {"null array", {false, 1, true}},
        {"count 0", {false, 0, false}},
        {"count -1", {false, -1, false}},
        {"count INT_MIN", {false, INT_MIN, false}},
    };
    for (const Case& c : cases)
    {
        const PassOutcome outcome = RunPass({folder.c_str()}, nullptr, c.options);
        EXPECT_TRUE(outcome.created.empty()) << c.name;
        EXPECT_TRUE(tree.Exists(L"Empty")) << c.name;
    }
}
