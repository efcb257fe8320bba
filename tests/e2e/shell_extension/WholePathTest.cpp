// The whole path as Explorer walks it, with the real Nullnest.dll beside the real extension:
// a menu object from DllGetClassObject, the selection of real folders, the menu filled, the
// command chosen; then the user's part in the results dialog (driven from a second thread) and
// the disk checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/resources/resource.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/ServerDll.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowDriver.h"

namespace
{
enum class Menu
{
    Classic,
    Windows11,
};

struct Case
{
    const char* name;
    Menu menu;
    bool background;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class WholePath : public testing::TestWithParam<Case>
{
protected:
    // The dialog opens at its template size and leaves no stored size behind for other tests.
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override
    {
        ::CoUninitialize();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    }

    static constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Quillfen Software\\Nullnest";
};
} // namespace

// Two chosen folders (or the folder of a background click) with empty folders below them; the
// user unticks one of the found folders and presses Delete: the ticked ones are gone from the
// disk, everything else is still there.
TEST_P(WholePath, DeleteRemovesTheTickedEmptyFolders)
{
    const Case& c = GetParam();
    testsupport::TempTree tree{L"Top/keep.txt",   L"Top/E1/",     L"Top/E2/sub/", L"Top/Kept/",
                               L"Top/Full/x.txt", L"Other/y.txt", L"Other/F1/"};
    e2e::ServerDll dll;
    ASSERT_TRUE(dll);
    const std::wstring dialogLibrary = testsupport::ProgramFolder() + L"Nullnest.dll";
    ASSERT_FALSE(e2e::IsLoaded(dialogLibrary));
    fakes::OwnerWindow owner;

    std::vector<std::wstring> chosen;
    std::wstring background;
    std::vector<std::wstring> expectedRows = {tree.Path(L"Top/E1"), tree.Path(L"Top/E2"), tree.Path(L"Top/Kept")};
    if (c.background)
        background = tree.Path(L"Top");
    else
    {
        chosen = {tree.Path(L"Top"), tree.Path(L"Other")};
        expectedRows.push_back(tree.Path(L"Other/F1"));
    }

    std::vector<std::wstring> rows;
    HWND dialogOwner = nullptr;
    bool closed = false;
    testsupport::DriverThread driver(
        [&]
        {
            HWND dialog = testsupport::WaitForWindow({0, L"#32770", L"Nullnest"}, 30000);
            if (!dialog)
                return;
            dialogOwner = ::GetWindow(dialog, GW_OWNER);
            HWND list = testsupport::Control(dialog, IDC_FOLDERS_LIST);
            for (int row = 0; row < testsupport::ListRowCount(list); ++row)
            {
                rows.push_back(testsupport::ListRowText(list, row));
                EXPECT_TRUE(testsupport::ListRowChecked(list, row)) << "row " << row;
                if (rows.back() == tree.Path(L"Top/Kept"))
                    testsupport::SetListRowChecked(list, row, false);
            }
            testsupport::Click(dialog, IDOK);
            closed = testsupport::WaitForWindowGone(dialog, 30000);
        });
    if (c.menu == Menu::Classic)
        e2e::WalkClassicMenu(dll, {chosen, background}, owner.get());
    else
        e2e::WalkExplorerCommand(dll, chosen, owner.get(), background);
    ASSERT_TRUE(driver.Join());

    std::sort(rows.begin(), rows.end());
    std::sort(expectedRows.begin(), expectedRows.end());
    EXPECT_EQ(rows, expectedRows);
    EXPECT_EQ(dialogOwner, owner.get());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(tree.Exists(L"Top/E1"));
    EXPECT_FALSE(tree.Exists(L"Top/E2"));
    EXPECT_TRUE(tree.Exists(L"Top/Kept"));
    EXPECT_TRUE(tree.Exists(L"Top/keep.txt"));
    EXPECT_TRUE(tree.Exists(L"Top/Full/x.txt"));
    EXPECT_EQ(tree.Exists(L"Other/F1"), c.background);
    EXPECT_TRUE(tree.Exists(L"Other/y.txt"));
    EXPECT_FALSE(e2e::IsLoaded(dialogLibrary));
}

INSTANTIATE_TEST_SUITE_P(Explorer, WholePath,
                         testing::Values(Case{"ClassicMenuOnFolders", Menu::Classic, false},
                                         Case{"ClassicMenuOnBackground", Menu::Classic, true},
                                         Case{"Windows11MenuOnFolders", Menu::Windows11, false},
                                         Case{"Windows11MenuOnBackground", Menu::Windows11, true}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
