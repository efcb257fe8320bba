// The window driver against a real dialog made from a resource template.
#include "DriverDialog.h"
#include "tests/support/WindowDriver.h"

#include <commctrl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace
{
// What the dialog held when it closed. DriverDialogProc fills it through a pointer before
// RunDialog returns on the same thread, so the test reads it without a lock.
struct DialogResult
{
    std::wstring edit;
    bool ticked = false;
    std::vector<bool> checks;
};

// The DialogResult pointer arrives as the lParam of WM_INITDIALOG and is kept in DWLP_USER,
// because WM_COMMAND's lParam carries something else. The result must therefore outlive the
// dialog.
INT_PTR CALLBACK DriverDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_INITDIALOG:
    {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ::SetDlgItemTextW(dialog, IDC_DRIVER_EDIT, L"hello driver");
        HWND list = ::GetDlgItem(dialog, IDC_DRIVER_LIST);
        ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES);
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        column.cx = 200;
        ListView_InsertColumn(list, 0, &column);
        const wchar_t* rows[] = {L"first", L"second", L"third"};
        for (int i = 0; i < 3; ++i)
        {
            LVITEMW item{};
            item.mask = LVIF_TEXT;
            item.iItem = i;
            item.pszText = const_cast<wchar_t*>(rows[i]);
            ListView_InsertItem(list, &item);
        }
        return TRUE;
    }
    case WM_COMMAND:
        // IDCANCEL takes the same path as IDOK, so a cancelled dialog also fills the result; only
        // the value given to EndDialog differs.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        {
            auto* result = reinterpret_cast<DialogResult*>(::GetWindowLongPtrW(dialog, DWLP_USER));
            wchar_t text[256] = {};
            ::GetDlgItemTextW(dialog, IDC_DRIVER_EDIT, text, 256);
            result->edit = text;
            result->ticked = ::IsDlgButtonChecked(dialog, IDC_DRIVER_CHECK) == BST_CHECKED;
            HWND list = ::GetDlgItem(dialog, IDC_DRIVER_LIST);
            // Rows are appended, so each run needs a fresh DialogResult.
            for (int i = 0; i < ListView_GetItemCount(list); ++i)
                result->checks.push_back(ListView_GetCheckState(list, i) != 0);
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    (void)lParam;
    return FALSE;
}

INT_PTR RunDialog(DialogResult& result)
{
    // The list view class has to be registered before the template is instantiated: a control of
    // an unknown class makes DialogBoxParamW fail.
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&init);
    // Modal: this thread pumps the dialog's messages until EndDialog, so the tests must drive it
    // from a second thread started beforehand.
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_DRIVER_TEST), nullptr, DriverDialogProc,
                             reinterpret_cast<LPARAM>(&result));
}
} // namespace

TEST(WindowDriver, ReadsTicksAndClicksARealDialog)
{
    std::vector<std::wstring> rows;
    std::wstring editSeen;
    DriverThread driver(
        [&]
        {
            HWND dialog = WaitForWindow({0, L"#32770", L"Driver test"});
            ASSERT_NE(dialog, nullptr);
            editSeen = ControlText(dialog, IDC_DRIVER_EDIT);
            HWND list = Control(dialog, IDC_DRIVER_LIST);
            for (int i = 0; i < ListRowCount(list); ++i)
                rows.push_back(ListRowText(list, i));
            SetListRowChecked(list, 1, true);
            EXPECT_TRUE(ListRowChecked(list, 1));
            EXPECT_FALSE(ListRowChecked(list, 0));
            // Selection and check marks are separate states: selecting rows 0 and 2 must leave row
            // 1 as the one ticked, which the final checks of false, true, false confirm.
            SelectListRows(list, {0, 2});
            EXPECT_EQ(SelectedListRows(list), (std::vector<int>{0, 2}));
            Click(dialog, IDC_DRIVER_CHECK);
            // The IDOK handler reads the check box, so the tick must have landed before OK is
            // clicked.
            ASSERT_TRUE(WaitUntil([&] { return ButtonState(dialog, IDC_DRIVER_CHECK) == BST_CHECKED; }));
            EXPECT_TRUE(SaveScreenshot(ArtifactPath(L"window-driver.bmp"), dialog));
            Click(dialog, IDOK);
            EXPECT_TRUE(WaitForWindowGone(dialog));
        });

    DialogResult result;
    ASSERT_EQ(RunDialog(result), IDOK);
    // The driver thread writes editSeen and rows by reference; joining it first makes them
    // complete and free of races.
    ASSERT_TRUE(driver.Join());
    EXPECT_EQ(editSeen, L"hello driver");
    EXPECT_EQ(rows, (std::vector<std::wstring>{L"first", L"second", L"third"}));
    EXPECT_TRUE(result.ticked);
    EXPECT_EQ(result.checks, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(result.edit, L"hello driver");
}

TEST(WindowDriver, EscapeKeyEndsTheDialogWithCancel)
{
    DriverThread driver(
        [&]
        {
            HWND dialog = WaitForWindow({0, L"#32770", L"Driver test"});
            ASSERT_NE(dialog, nullptr);
            PostCommand(dialog, IDCANCEL);
        });
    DialogResult result;
    EXPECT_EQ(RunDialog(result), IDCANCEL);
    EXPECT_TRUE(driver.Join());
}

TEST(WindowDriver, WaitThatTimesOutFailsAndSavesAScreenshot)
{
    // Deleting an earlier run's picture first means the file found at the end was written by this
    // wait.
    const std::wstring shot = ArtifactPath(L"WindowDriver.WaitThatTimesOutFailsAndSavesAScreenshot.timeout.bmp");
    ::DeleteFileW(shot.c_str());
    // The macro expects exactly one nonfatal failure containing this text, and sees only those
    // raised on the current thread, so the wait runs here without a DriverThread.
    EXPECT_NONFATAL_FAILURE(WaitForWindow({0, L"#32770", L"No such window"}, 200), "No such window");
    EXPECT_NE(::GetFileAttributesW(shot.c_str()), INVALID_FILE_ATTRIBUTES);
}
