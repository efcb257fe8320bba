// The classic handler against real menus: reading the selection, filling the menu, running the
// chosen command and the help text, and the guard's results.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "TestMenus.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestCommands.h"
#include "winkit/ErrorGuards.h"

namespace
{
using Paths = std::vector<std::wstring>;
using testcmd::MakeLeaf;
using testcmd::MakeSubmenu;
using testmenu::ClassicMenu;
using testmenu::ReadMenu;

// Each test runs in its own single-threaded COM apartment. Objects a test body holds in local
// variables are released when the body ends, before TearDown closes the apartment, so keep COM
// pointers and id lists out of fixture members.
class ClassicMenuTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { ::CoUninitialize(); }

    // Passes no folder, so the paths arrive as a selection and not as a folder background. The
    // local reference to the data object ends on return; tests that run a command afterwards
    // depend on what Initialize recorded.
    static HRESULT InitializeWith(QFClassicContextMenu& menu, const Paths& paths)
    {
        auto data = winkit::MakeComObject<fakes::DropDataObject>(paths);
        return menu.Initialize(nullptr, data.get(), nullptr);
    }
    // The verb is an offset from the first id given to QueryContextMenu, stored in a pointer
    // field. By shell convention a value whose bits above the low 16 are zero is an offset, and
    // anything else is a pointer to text.
    static HRESULT Invoke(QFClassicContextMenu& menu, UINT_PTR verb, HWND window = nullptr)
    {
        CMINVOKECOMMANDINFO info = {};
        info.cbSize = sizeof(info);
        info.hwnd = window;
        info.lpVerb = reinterpret_cast<LPCSTR>(verb);
        return menu.InvokeCommand(&info);
    }
};

// The shell allocates the id list and the returned holder frees it. The path must exist to be
// parsed, which is why callers create it in a TempTree first. A failed parse is reported as a test
// failure and gives back an empty holder, because ASSERT macros cannot be used in a function that
// returns a value.
winkit::UniqueCoTaskMem<ITEMIDLIST> IdListOf(const std::wstring& path)
{
    PIDLIST_ABSOLUTE pidl = nullptr;
    EXPECT_TRUE(SUCCEEDED(::SHParseDisplayName(path.c_str(), nullptr, &pidl, 0, nullptr))) << testing::PrintToString(path);
    return winkit::UniqueCoTaskMem<ITEMIDLIST>(pidl);
}

// A drive path, an extended-length path and a network path are compared as one vector, so a
// changed prefix or a changed order would fail.
TEST_F(ClassicMenuTest, DropListIsRecordedExactlyAsDelivered)
{
    auto menu = winkit::MakeComObject<ClassicMenu>(MakeLeaf(L"x"));
    const Paths paths = {L"C:\\one", L"\\\\?\\C:\\dir", L"\\\\srv\\share\\x"};
    ASSERT_EQ(InitializeWith(*menu, paths), S_OK);
    EXPECT_EQ(menu->GetRecordedPaths(), paths);
    EXPECT_FALSE(menu->IsRecordedBackground());
}

// A background is recorded before each failing call. The empty state afterwards therefore shows
// that a failed Initialize clears the earlier selection, and not merely that nothing was ever
// stored.
TEST_F(ClassicMenuTest, FailuresWhileReadingTheSelectionLeaveItEmpty)
{
    testsupport::TempTree tree({L"dir/"});
    struct Case
    {
        const char* what;
        HRESULT getData;
        DWORD tymed;
        HRESULT expected;
    };
    // In the second case GetData itself succeeds but delivers no global memory, so the handler has
    // to check the medium as well as the result and turn the mismatch into E_FAIL.
    const Case cases[] = {
        {"GetData fails", DV_E_FORMATETC, TYMED_HGLOBAL, DV_E_FORMATETC},
        {"not an HGLOBAL", S_OK, TYMED_NULL, E_FAIL},
    };
    for (const auto& c : cases)
    {
        auto menu = winkit::MakeComObject<ClassicMenu>(MakeLeaf(L"x"));
        auto folder = IdListOf(tree.Path(L"dir"));
        ASSERT_EQ(menu->Initialize(folder.get(), nullptr, nullptr), S_OK); // a background first
        auto data = winkit::MakeComObject<fakes::DropDataObject>(Paths{L"C:\\a"});
        data->getDataResult = c.getData;
        data->deliveredTymed = c.tymed;
        EXPECT_EQ(menu->Initialize(nullptr, data.get(), nullptr), c.expected) << c.what;
        EXPECT_TRUE(menu->GetRecordedPaths().empty()) << c.what;
        EXPECT_FALSE(menu->IsRecordedBackground()) << c.what;
    }
}

TEST_F(ClassicMenuTest, BackgroundInitializeWithAndWithoutPermission)
{
    testsupport::TempTree tree({L"shown/"});
    auto folder = IdListOf(tree.Path(L"shown"));

    auto allowed = winkit::MakeComObject<ClassicMenu>(MakeLeaf(L"x"), true);
    ASSERT_EQ(allowed->Initialize(folder.get(), nullptr, nullptr), S_OK);
    EXPECT_EQ(allowed->GetRecordedPaths(), Paths{tree.Path(L"shown")});
    EXPECT_TRUE(allowed->IsRecordedBackground());
    // With neither a folder nor a data object there is nothing to record. The call fails and also
    // drops the path stored by the successful call before it.
    EXPECT_EQ(allowed->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_TRUE(allowed->GetRecordedPaths().empty());

    // The folder is the same as above and only the permission flag differs, so the refusal can
    // come from nothing else.
    auto refused = winkit::MakeComObject<ClassicMenu>(MakeLeaf(L"x"), false);
    EXPECT_EQ(refused->Initialize(folder.get(), nullptr, nullptr), E_INVALIDARG);
    EXPECT_TRUE(refused->GetRecordedPaths().empty());
    EXPECT_FALSE(refused->IsRecordedBackground());
}

TEST_F(ClassicMenuTest, BackgroundRunSeesOneFolderAndTheBackgroundFlag)
{
    testsupport::TempTree tree({L"shown/"});
    auto folder = IdListOf(tree.Path(L"shown"));
    auto leaf = MakeLeaf(L"Run");
    auto menu = winkit::MakeComObject<ClassicMenu>(leaf);
    ASSERT_EQ(menu->Initialize(folder.get(), nullptr, nullptr), S_OK);
    auto hmenu = testmenu::ExplorerMenu();
    // The success code carries the number of ids used, here 1. A caller that offers several
    // handlers uses it to find the next free id.
    ASSERT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 100, 200, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));
    // An invented handle value; the test only compares it with the owner that reaches the command.
    HWND window = reinterpret_cast<HWND>(0x5555);
    ASSERT_EQ(Invoke(*menu, 0, window), S_OK);
    ASSERT_EQ(leaf->runs.size(), 1u);
    EXPECT_EQ(leaf->runs[0].paths, Paths{tree.Path(L"shown")});
    EXPECT_TRUE(leaf->runs[0].background);
    EXPECT_EQ(leaf->runs[0].itemCount, 1);
    EXPECT_EQ(leaf->runs[0].owner, window);
}

// The prepared menu starts with two items. Inserting at position 1 makes three and moves
// "Properties" from index 1 to index 2.
TEST_F(ClassicMenuTest, LeafRootIsOneItemAtTheGivenPosition)
{
    auto menu = winkit::MakeComObject<ClassicMenu>(MakeLeaf(L"Save & Close"));
    auto hmenu = testmenu::ExplorerMenu();
    EXPECT_EQ(menu->QueryContextMenu(hmenu.get(), 1, 100, 200, CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    auto items = ReadMenu(hmenu.get());
    ASSERT_EQ(items.size(), 3u);
    // A single ampersand in a menu text marks the access key, so the title's ampersand is doubled
    // to be shown as a character.
    EXPECT_EQ(items[1].text, L"Save && Close");
    EXPECT_EQ(items[1].id, 100u);
    EXPECT_FALSE(items[1].isPopup);
    EXPECT_EQ(items[2].text, L"Properties");
}

// Every case must return plain S_OK, which means zero ids used, and leave the two existing items
// alone. The Invoke at offset 0 then checks the handler's own table, which could hold a command
// even when the menu shows none.
TEST_F(ClassicMenuTest, NothingIsAddedForDefaultOnlyInvisibleRootsOrNoIds)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<QFContextMenuCommandBase> root;
        UINT first, last, flags;
    };
    // The second case adds CMF_EXPLORE, so CMF_DEFAULTONLY has to be tested as a bit and not by
    // comparing the whole value. In the case of 201 and 200 the id range is empty.
    const Case cases[] = {
        {"CMF_DEFAULTONLY", MakeLeaf(L"x"), 100, 200, CMF_DEFAULTONLY},
        {"CMF_DEFAULTONLY, submenu", MakeSubmenu(L"S", {MakeLeaf(L"a")}), 100, 200, CMF_DEFAULTONLY | CMF_EXPLORE},
        {"invisible leaf", MakeLeaf(L"x", false), 100, 200, CMF_NORMAL},
        {"all children invisible", MakeSubmenu(L"S", {MakeLeaf(L"a", false), MakeLeaf(L"b", false), MakeLeaf(L"c", false)}), 100,
         200, CMF_NORMAL},
        {"submenu without children", MakeSubmenu(L"S", {}), 100, 200, CMF_NORMAL},
        {"first id above last", MakeLeaf(L"x"), 201, 200, CMF_NORMAL},
        {"no root command", nullptr, 100, 200, CMF_NORMAL},
    };
    for (const auto& c : cases)
    {
        auto menu = winkit::MakeComObject<ClassicMenu>(c.root);
        auto hmenu = testmenu::ExplorerMenu();
        EXPECT_EQ(menu->QueryContextMenu(hmenu.get(), 0, c.first, c.last, c.flags), S_OK) << c.what;
        EXPECT_EQ(::GetMenuItemCount(hmenu.get()), 2) << c.what;
        EXPECT_EQ(Invoke(*menu, 0), E_INVALIDARG) << c.what << ": nothing was offered";
    }
}

// Ids 100 to 102 leave room for three of the five children. The submenu is still offered, cut to
// the first three, instead of being refused as a whole.
TEST_F(ClassicMenuTest, SubmenuOfFiveWithThreeIds)
{
    // Keeps the leaves under their own type so that their runs can be read after the submenu has
    // received them as children.
    std::vector<std::shared_ptr<testcmd::Leaf>> leaves;
    QFContextMenuCommandSubmenu::Children children;
    for (int i = 0; i < 5; ++i)
    {
        leaves.push_back(MakeLeaf(L"Child & " + std::to_wstring(i)));
        children.push_back(leaves.back());
    }
    auto menu = winkit::MakeComObject<ClassicMenu>(MakeSubmenu(L"Tools & More", children));
    auto hmenu = testmenu::ExplorerMenu();
    // Position 2 is the end of the two-item menu. The popup entry uses no id of its own, so three
    // children give a count of 3.
    EXPECT_EQ(menu->QueryContextMenu(hmenu.get(), 2, 100, 102, CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 3));
    auto items = ReadMenu(hmenu.get());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items[2].isPopup);
    EXPECT_EQ(items[2].text, L"Tools & More"); // the caption keeps its lone ampersand
    ASSERT_EQ(items[2].children.size(), 3u);
    for (UINT i = 0; i < 3; ++i)
    {
        EXPECT_EQ(items[2].children[i].text, L"Child && " + std::to_wstring(i));
        EXPECT_EQ(items[2].children[i].id, 100 + i);
    }
    ASSERT_EQ(Invoke(*menu, 2), S_OK);
    EXPECT_EQ(leaves[2]->runs.size(), 1u);
    // Offset 3 would be id 103, beyond the last id allowed. The fourth child was never offered and
    // must not run.
    EXPECT_EQ(Invoke(*menu, 3), E_INVALIDARG);
    EXPECT_TRUE(leaves[3]->runs.empty());
}

// Ids are given out only to visible children: first gets 10, nested 11 and last 12. A submenu
// inside the submenu appears as an ordinary item without a popup of its own.
TEST_F(ClassicMenuTest, InvisibleChildrenTakeNoIdAndNestedSubmenusArePlainItems)
{
    auto first = MakeLeaf(L"first");
    auto hidden = MakeLeaf(L"hidden", false);
    auto nested = MakeSubmenu(L"nested", {MakeLeaf(L"deep")});
    auto last = MakeLeaf(L"last");
    auto menu = winkit::MakeComObject<ClassicMenu>(MakeSubmenu(L"S", {first, hidden, nested, last}));
    auto hmenu = testmenu::ExplorerMenu();
    EXPECT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 10, 50, CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 3));
    auto popup = ReadMenu(hmenu.get())[0];
    ASSERT_EQ(popup.children.size(), 3u);
    EXPECT_EQ(popup.children[0].text, L"first");
    EXPECT_EQ(popup.children[1].text, L"nested");
    EXPECT_FALSE(popup.children[1].isPopup);
    EXPECT_EQ(popup.children[1].id, 11u);
    EXPECT_EQ(popup.children[2].text, L"last");
    EXPECT_EQ(popup.children[2].id, 12u);
    // Offset 2 must reach the child at index 3, because the hidden one was skipped. Looking the
    // offset up in the original child list would run nested instead.
    ASSERT_EQ(Invoke(*menu, 2), S_OK);
    EXPECT_EQ(last->runs.size(), 1u);
}

TEST_F(ClassicMenuTest, InvokeCommandRefusesTextVerbsAndUnknownOffsets)
{
    auto leaf = MakeLeaf(L"x");
    auto menu = winkit::MakeComObject<ClassicMenu>(leaf);
    ASSERT_EQ(InitializeWith(*menu, {L"C:\\a", L"C:\\b"}), S_OK);
    auto hmenu = testmenu::ExplorerMenu();
    ASSERT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 100, 200, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));

    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof(info);
    // A real string address has bits set above the low 16, so this is a text verb.
    info.lpVerb = "open";
    EXPECT_EQ(menu->InvokeCommand(&info), E_INVALIDARG);
    EXPECT_EQ(Invoke(*menu, 1), E_INVALIDARG);
    // The smallest value that no longer counts as an offset. It must be refused without being read
    // as a string, since the address need not be readable.
    EXPECT_EQ(Invoke(*menu, 0x10000), E_INVALIDARG);
    EXPECT_TRUE(leaf->runs.empty());

    // No window in the invoke info: the foreground window owns the run.
    ASSERT_EQ(Invoke(*menu, 0, nullptr), S_OK);
    ASSERT_EQ(leaf->runs.size(), 1u);
    EXPECT_EQ(leaf->runs[0].owner, ::GetForegroundWindow());
    EXPECT_EQ(leaf->runs[0].paths, (Paths{L"C:\\a", L"C:\\b"}));
    EXPECT_FALSE(leaf->runs[0].background);

    // The extended structure is read at the same two fields.
    CMINVOKECOMMANDINFOEX ex = {};
    ex.cbSize = sizeof(ex);
    ex.fMask = 0x4000; // CMIC_MASK_UNICODE (its macro needs shellapi.h's SEE_MASK_UNICODE)
    ex.hwnd = reinterpret_cast<HWND>(0x777);
    // The verb is offset 0 here, and the wide text verb below must have no influence even though
    // the mask announces Unicode fields.
    ex.lpVerb = MAKEINTRESOURCEA(0);
    ex.lpVerbW = L"ignored";
    // The cast works because the extended structure begins with the same fields, in the same
    // order, as the plain one.
    ASSERT_EQ(menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO*>(&ex)), S_OK);
    ASSERT_EQ(leaf->runs.size(), 2u);
    EXPECT_EQ(leaf->runs[1].owner, reinterpret_cast<HWND>(0x777));
}

TEST_F(ClassicMenuTest, HelpTextIsCutToTheBuffer)
{
    const std::wstring help40 = L"0123456789abcdefghijklmnopqrstuvwxyzABCD";
    ASSERT_EQ(help40.size(), 40u);
    struct Copy
    {
        size_t length; // of the help text
        UINT size;     // of the caller's buffer
        size_t copied; // characters before the terminator
    };
    // The copied length is the smaller of the help length and size - 1. Sixteen characters into 16
    // give 15, forty into 64 give all 40, and one into 1 gives 0, leaving just the terminator.
    const Copy copies[] = {
        {40, 16, 15},
        // Exactly as long as the buffer: one character goes for the terminator.
        {16, 16, 15},
        {15, 16, 15},
        {40, 64, 40},
        {1, 1, 0},
    };
    for (const Copy& c : copies)
    {
        SCOPED_TRACE(testing::Message() << c.length << " characters into " << c.size);
        const std::wstring help = help40.substr(0, c.length);
        auto menu = winkit::MakeComObject<ClassicMenu>(MakeLeaf(L"with help", true, help));
        auto hmenu = testmenu::ExplorerMenu();
        ASSERT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 100, 200, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));
        // Longer than the largest size in the table, so the check at index c.size, at most 64,
        // stays inside the array.
        wchar_t buffer[80];
        // The filler makes both the written terminator and any write past the given size visible.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        // The interface takes a CHAR pointer for both text forms. For the wide form it points to
        // wide characters, and the size counts characters, not bytes.
        EXPECT_EQ(menu->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(buffer), c.size), S_OK);
        EXPECT_EQ(std::wstring(buffer, c.copied), help.substr(0, c.copied));
        EXPECT_EQ(buffer[c.copied], L'\0') << "terminated";
        EXPECT_EQ(buffer[c.size], L'#') << "nothing written past the given size";
    }

    // Offset 0 has a help text, offset 1 has none, and 2 is the first offset that was not offered.
    auto menu =
        winkit::MakeComObject<ClassicMenu>(MakeSubmenu(L"S", {MakeLeaf(L"with help", true, help40), MakeLeaf(L"without help")}));
    auto hmenu = testmenu::ExplorerMenu();
    ASSERT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 100, 200, CMF_NORMAL), MAKE_HRESULT(0, 0, 2));
    wchar_t big[64];

    struct Case
    {
        const char* what;
        UINT_PTR offset;
        UINT type;
        CHAR* buffer;
        UINT size;
        HRESULT expected;
    };
    CHAR* out = reinterpret_cast<CHAR*>(big);
    // The null buffer and the zero size are tried at offset 0, where a help text exists, so
    // E_INVALIDARG can only stem from the buffer arguments. Requests for anything but wide help
    // text give E_NOTIMPL, even at the unknown offset 9.
    const Case cases[] = {
        {"empty help text", 1, GCS_HELPTEXTW, out, 64, E_NOTIMPL},
        {"verb", 0, GCS_VERBW, out, 64, E_NOTIMPL},
        {"verb at an unknown offset", 9, GCS_VERBW, out, 64, E_NOTIMPL},
        {"ANSI help text", 0, GCS_HELPTEXTA, out, 64, E_NOTIMPL},
        {"validation", 0, GCS_VALIDATEW, out, 64, E_NOTIMPL},
        {"null buffer", 0, GCS_HELPTEXTW, nullptr, 64, E_INVALIDARG},
        {"zero size", 0, GCS_HELPTEXTW, out, 0, E_INVALIDARG},
        {"unknown offset", 2, GCS_HELPTEXTW, out, 64, E_NOTIMPL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu->GetCommandString(c.offset, c.type, nullptr, c.buffer, c.size), c.expected) << c.what;
}

// An exception must not cross the COM boundary, so each one has to come back as a result code:
// bad_alloc as E_OUTOFMEMORY and runtime_error as the guard's general code.
TEST_F(ClassicMenuTest, ExceptionsFromCommandQuestionsBecomeFailureResults)
{
    using testcmd::ThrowFrom;
    using testcmd::Throwing;
    using testcmd::Throws;
    struct Case
    {
        const char* what;
        std::shared_ptr<QFContextMenuCommandBase> root;
        HRESULT expected;
    };
    // In the two submenu cases the first child answers normally and the second throws, so the
    // failure comes when part of the work is already done.
    const Case cases[] = {
        {"bad_alloc from IsVisible", std::make_shared<Throwing>(Throws::BadAlloc, ThrowFrom::IsVisible), E_OUTOFMEMORY},
        {"bad_alloc from GetTitle", std::make_shared<Throwing>(Throws::BadAlloc, ThrowFrom::GetTitle), E_OUTOFMEMORY},
        {"runtime_error from GetTitle", std::make_shared<Throwing>(Throws::RuntimeError, ThrowFrom::GetTitle),
         winkit::kUnhandledExceptionHr},
        {"bad_alloc from a child",
         MakeSubmenu(L"S", {MakeLeaf(L"a"), std::make_shared<Throwing>(Throws::BadAlloc, ThrowFrom::IsVisible)}), E_OUTOFMEMORY},
        {"runtime_error from a later child's title",
         MakeSubmenu(L"S", {MakeLeaf(L"a"), std::make_shared<Throwing>(Throws::RuntimeError, ThrowFrom::GetTitle)}),
         winkit::kUnhandledExceptionHr},
    };
    for (const auto& c : cases)
    {
        auto menu = winkit::MakeComObject<ClassicMenu>(c.root);
        auto hmenu = testmenu::ExplorerMenu();
        EXPECT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 100, 200, CMF_NORMAL), c.expected) << c.what;
        // Still the two original items: a failed fill must not leave a partly built entry behind.
        EXPECT_EQ(::GetMenuItemCount(hmenu.get()), 2) << c.what;
        // The children asked before the failure are not left in the table without an item.
        EXPECT_EQ(Invoke(*menu, 0), E_INVALIDARG) << c.what;
    }

    // This command throws only when asked for its help text. Filling the menu succeeds first, and
    // the failure then has to be caught in GetCommandString by itself.
    auto helpThrows =
        winkit::MakeComObject<ClassicMenu>(std::make_shared<Throwing>(Throws::RuntimeError, ThrowFrom::GetHelpText));
    auto hmenu = testmenu::ExplorerMenu();
    ASSERT_EQ(helpThrows->QueryContextMenu(hmenu.get(), 0, 100, 200, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));
    wchar_t buffer[16];
    EXPECT_EQ(helpThrows->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<CHAR*>(buffer), 16),
              winkit::kUnhandledExceptionHr);
}

// The table of offered commands belongs to the handler and not to a menu handle. That is why later
// calls with a different menu decide what Invoke finds here.
TEST_F(ClassicMenuTest, TheOfferedTableLastsUntilTheNextFill)
{
    auto a = MakeLeaf(L"a");
    auto b = MakeLeaf(L"b", false);
    auto menu = winkit::MakeComObject<ClassicMenu>(MakeSubmenu(L"S", {a, b}));
    auto hmenu = testmenu::ExplorerMenu();
    ASSERT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 100, 200, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));
    // A new selection does not touch what was offered.
    ASSERT_EQ(InitializeWith(*menu, {L"C:\\new"}), S_OK);
    ASSERT_EQ(Invoke(*menu, 0), S_OK);
    ASSERT_EQ(a->runs.size(), 1u);
    // The command comes from the earlier fill but the paths come from the later Initialize, so the
    // selection is read when the command runs.
    EXPECT_EQ(a->runs[0].paths, Paths{L"C:\\new"});
    // Asking for the default item alone leaves the earlier table in place; a first id above the
    // last one empties it.
    auto other = testmenu::ExplorerMenu();
    ASSERT_EQ(menu->QueryContextMenu(other.get(), 0, 100, 200, CMF_DEFAULTONLY), S_OK);
    EXPECT_EQ(Invoke(*menu, 0), S_OK);
    // No id fits between 300 and 200. Unlike the default-only call, this one counts as a new fill
    // that offers nothing, so offset 0 stops working.
    ASSERT_EQ(menu->QueryContextMenu(other.get(), 0, 300, 200, CMF_NORMAL), S_OK);
    EXPECT_EQ(Invoke(*menu, 0), E_INVALIDARG);
}
} // namespace
