// The "Nullnest" command of both menu objects, as Explorer calls them, with stand-ins for the
// dialog library beside a copy of the extension: what run_nullnest2 receives, that the library
// is loaded from the extension's own folder and freed again, and the two error boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

const wchar_t* MenuName(Menu menu)
{
    return menu == Menu::Classic ? L"classic menu" : L"Windows 11 menu";
}

// A folder holding a copy of NNExplorerMenu.dll and, when given, a stand-in built beside the
// tests under the name Nullnest.dll.
class ProductCommand : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ::SetEnvironmentVariableW(L"NN_RECORDED_RUN", nullptr);
    }
    void TearDown() override
    {
        // Dropped by hand, because the member itself is destroyed only after TearDown, when COM is
        // already closed on this thread.
        m_dll.reset();
        ::CoUninitialize();
    }

    void InstallExtension(const wchar_t* dialogStandIn)
    {
        const std::wstring bin = testsupport::ProgramFolder();
        ASSERT_TRUE(::CopyFileW((bin + L"NNExplorerMenu.dll").c_str(), m_tree.Path(L"ext\\NNExplorerMenu.dll").c_str(), FALSE));
        if (dialogStandIn)
            ASSERT_TRUE(::CopyFileW((bin + dialogStandIn).c_str(), DialogPath().c_str(), FALSE));
        m_dll = std::make_unique<e2e::ServerDll>(m_tree.Path(L"ext\\NNExplorerMenu.dll"));
        ASSERT_TRUE(*m_dll);
    }
    std::wstring DialogPath() const { return m_tree.Path(L"ext\\Nullnest.dll"); }

    void Walk(Menu menu, const std::vector<std::wstring>& paths, const std::wstring& background)
    {
        if (menu == Menu::Classic)
            e2e::WalkClassicMenu(*m_dll, {paths, background}, m_owner.get());
        else
            e2e::WalkExplorerCommand(*m_dll, paths, m_owner.get(), background);
    }

    // A length of 0 means the variable is not set: a record is never empty, since it starts with
    // the owner. It has to fit into the 4096 characters.
    static std::wstring Recorded()
    {
        wchar_t text[4096] = {};
        DWORD length = ::GetEnvironmentVariableW(L"NN_RECORDED_RUN", text, ARRAYSIZE(text));
        return length ? std::wstring(text, length) : L"<not called>";
    }
    // Mirrors the format in run_nullnest2 and has to change with it: Expected(1, true, {folder})
    // gives count=1 background=1 after the owner, then the folder on a line of its own.
    std::wstring Expected(int count, bool background, const std::vector<std::wstring>& paths) const
    {
        wchar_t head[96];
        wsprintfW(head, L"owner=%p count=%d background=%d", static_cast<void*>(m_owner.get()), count, background ? 1 : 0);
        std::wstring text = head;
        for (const std::wstring& path : paths)
            text += L"\n" + path;
        return text;
    }

    testsupport::TempTree m_tree{L"ext/", L"data/A/", L"data/B/", L"data/C/"};
    fakes::OwnerWindow m_owner;
    std::unique_ptr<e2e::ServerDll> m_dll;
};
} // namespace

TEST_F(ProductCommand, PassesTheSelectionToTheDialogLibrary)
{
    InstallExtension(L"nn_recording_dialog.dll");
    // Deliberately not in alphabetical order, so paths that arrive sorted fail the comparison.
    const std::vector<std::wstring> three = {m_tree.Path(L"data\\C"), m_tree.Path(L"data\\A"), m_tree.Path(L"data\\B")};
    const std::wstring folder = m_tree.Path(L"data");
    struct Case
    {
        Menu menu;
        const wchar_t* what;
        std::vector<std::wstring> items;
        std::wstring background;
        std::wstring expected;
    };
    // A background case selects no items, yet the folder is expected as the one path, with count=1
    // and background=1.
    const Case cases[] = {
        {Menu::Classic, L"three folders", three, L"", Expected(3, false, three)},
        {Menu::Classic, L"a drive", {L"C:\\"}, L"", Expected(1, false, {L"C:\\"})},
        {Menu::Classic, L"a folder background", {}, folder, Expected(1, true, {folder})},
        {Menu::Windows11, L"three folders", three, L"", Expected(3, false, three)},
        {Menu::Windows11, L"a folder background", {}, folder, Expected(1, true, {folder})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << MenuName(c.menu) << ", " << c.what);
        // Twice in a row: the library is loaded for each run and freed after it.
        for (int run = 0; run < 2; ++run)
        {
            ::SetEnvironmentVariableW(L"NN_RECORDED_RUN", nullptr);
            // The variable is unset at this point, so the second run cannot pass on the first
            // run's record.
            Walk(c.menu, c.items, c.background);
            EXPECT_EQ(Recorded(), c.expected);
            EXPECT_FALSE(e2e::IsLoaded(DialogPath()));
        }
    }
}

// The two boxes of a failed load, with their exact texts, the caption, the error icon and the
// invocation's window as owner; nothing else happens and no library stays loaded.
TEST_F(ProductCommand, MissingLibraryAndMissingEntryPointBoxes)
{
    struct Case
    {
        const wchar_t* standIn;
        Menu menu;
    };
    const Case cases[] = {
        {nullptr, Menu::Classic},
        {nullptr, Menu::Windows11},
        {L"nn_run_nullnest_only_dialog.dll", Menu::Classic},
        {L"nn_run_nullnest_only_dialog.dll", Menu::Windows11},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << MenuName(c.menu) << (c.standIn ? ", entry point missing" : ", library missing"));
        ::DeleteFileW(DialogPath().c_str());
        // The old copy must be unloaded first, as Windows does not let CopyFileW overwrite a
        // loaded library. The deletion above may fail: the first case has no Nullnest.dll yet.
        m_dll.reset();
        InstallExtension(c.standIn);
        const std::wstring expectedText = c.standIn ? L"Nullnest.dll is missing the run_nullnest2 entry point."
                                                    : L"Failed to load Nullnest.dll from:\n" + DialogPath();

        std::vector<std::wstring> texts;
        HWND boxOwner = nullptr;
        bool hasIcon = false;
        // Started before Walk, because the box is answered from this second thread while Walk is
        // still inside the invocation. The captured locals have no lock, so they are read only
        // after Join.
        testsupport::DriverThread driver(
            [&]
            {
                HWND box = testsupport::WaitForWindow({0, L"#32770", L"Nullnest"});
                if (!box)
                    return;
                texts = testsupport::ChildTexts(box);
                boxOwner = ::GetWindow(box, GW_OWNER);
                // The message text is a Static control too; the masked style picks out the icon
                // control, and STM_GETICON shows that it holds an icon.
                for (HWND child : testsupport::ChildrenOfClass(box, L"Static"))
                    if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                        ::SendMessageW(child, STM_GETICON, 0, 0) != 0)
                        hasIcon = true;
                EXPECT_TRUE(testsupport::ClickButtonByText(box, L"OK"));
            });
        Walk(c.menu, {m_tree.Path(L"data\\A")}, L"");
        ASSERT_TRUE(driver.Join());

        std::wstring shown;
        for (const std::wstring& text : texts)
            shown += L"[" + text + L"]";
        EXPECT_NE(std::find(texts.begin(), texts.end(), expectedText), texts.end())
            << "box texts: " << testing::PrintToString(shown);
        EXPECT_EQ(boxOwner, m_owner.get());
        EXPECT_TRUE(hasIcon);
        EXPECT_EQ(Recorded(), L"<not called>");
        // With only the entry point missing, the library does get loaded, so this checks that the
        // error path frees it as well.
        EXPECT_FALSE(e2e::IsLoaded(DialogPath()));
    }
}
