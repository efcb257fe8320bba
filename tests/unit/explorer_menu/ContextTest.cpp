// The two context kinds, the site lookups and the attribute probe with its budget.
#include <gtest/gtest.h>

#include <shlobj.h>

#include "explorer_menu/QFAttributeProbe.h"
#include "explorer_menu/QFExplorerCommand.h"
#include "explorer_menu/QFExplorerCommandContext.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestCommands.h"
#include "winkit/UniqueHandle.h"

namespace
{
using Paths = std::vector<std::wstring>;

// The direct context runs on plain values and temporary files, the shell context on item arrays
// and sites, and the attribute probe on lambdas with a clock that the tests move by hand. In the
// shell tests a QFExplorerCommand is made first, then a context over that command and an item
// array. A null array means there is no selection, and the folder and owner window then come from
// the site set on the command. The fixture enters a single-threaded COM apartment before each of
// its tests and leaves it afterwards.
class ComApartment : public testing::Test
{
protected:
    // S_FALSE, returned when the thread is already initialised, passes too and needs its own
    // CoUninitialize just the same.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    // The locals of a test body are destroyed before this runs, so their COM pointers are released
    // while the apartment still exists.
    void TearDown() override { ::CoUninitialize(); }
};

// The flag decides whether a context without an item array may call itself a background click.
winkit::ComPtr<QFExplorerCommand> MakeCommand(bool backgroundPermission)
{
    return winkit::MakeComObject<QFExplorerCommand>(testcmd::MakeLeaf(L"x"), L"Caption", backgroundPermission);
}

// Builds the chain that a folder lookup walks: site, then view, then folder item. Each object
// holds the next through a ComPtr, so the inner ones survive after the locals here are gone.
winkit::ComPtr<fakes::Site> MakeSiteShowing(HWND window, const std::wstring& folderPath)
{
    auto folder = winkit::MakeComObject<fakes::ShellItem>(folderPath);
    auto view = winkit::MakeComObject<fakes::FolderView>(winkit::ComPtr<IShellItem>(folder.get()));
    return winkit::MakeComObject<fakes::Site>(window, winkit::ComPtr<IFolderView>(view.get()));
}

TEST(DirectContext, AnswersFromItsOwnCopy)
{
    // An arbitrary value will do, because the handle is only stored and compared, not used as a
    // window.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    Paths paths = {L"C:\\a", L"\\\\?\\C:\\b"};
    QFExplorerCommandContextDirect context(owner, paths, true);
    // Emptying the caller's vector after construction would show up below if the context had kept
    // a reference to it.
    paths.clear();
    Paths got = context.GetPaths();
    got.push_back(L"changed by the command");
    // The extended-length prefix of the second path stays: this context returns paths as given,
    // whereas the shell context converts them to plain form.
    EXPECT_EQ(context.GetPaths(), (Paths{L"C:\\a", L"\\\\?\\C:\\b"}));
    EXPECT_EQ(context.GetOwnerWindow(), owner);
    EXPECT_EQ(context.GetItemCount(), 2);
    EXPECT_TRUE(context.IsBackground());
}

TEST(DirectContext, AttributesOfFoldersFilesAndMissingPaths)
{
    testsupport::TempTree tree({L"dir/", L"file.txt"});
    struct Case
    {
        Paths paths;
        bool files, folders;
    };
    const Case cases[] = {
        {{tree.Path(L"dir"), tree.Path(L"file.txt")}, true, true},
        {{tree.Path(L"dir")}, false, true},
        {{tree.Path(L"file.txt")}, true, false},
        {{tree.Path(L"gone")}, false, false},
        {{}, false, false},
    };
    for (const auto& c : cases)
    {
        QFExplorerCommandContextDirect context(nullptr, c.paths, false);
        QFAttributeSummary s = context.GetAttributes();
        EXPECT_EQ(s.hasFiles, c.files) << testing::PrintToString(c.paths);
        EXPECT_EQ(s.hasFolders, c.folders) << testing::PrintToString(c.paths);
        // For the missing path this also guards against testing bits too early:
        // INVALID_FILE_ATTRIBUTES has every bit set and would otherwise read as both folder and
        // reparse point.
        EXPECT_FALSE(s.hasReparsePoints);
    }
}

// The probe over a stand-in file system and clock: `msPerItem` passes with every attribute read.
struct ProbeRun
{
    // Counts attribute reads, not items taken from the source. The two differ when an item has no
    // path.
    int itemsRead = 0;
    QFAttributeSummary summary;
};

// The lambdas capture locals by reference, which holds because ProbeAttributes finishes before
// this function returns. Attributes are chosen by the zero-based number of the read.
ProbeRun RunProbe(int items, ULONGLONG msPerItem, std::function<DWORD(int)> attributesOf)
{
    ProbeRun run;
    // The clock starts well above zero, so a budget compared with the raw tick value instead of
    // the elapsed time would be used up at once.
    ULONGLONG now = 1000000;
    int next = 0;
    QFAttributeProbeSource source;
    source.next = [&]() -> std::optional<QFAttributeProbeSource::Item>
    {
        if (next >= items)
            return std::nullopt;
        return QFAttributeProbeSource::Item{true, L"C:\\item" + std::to_wstring(next++)};
    };
    source.attributes = [&](const std::wstring& path)
    {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The source hands out plain paths, so the probe itself must add the prefix.
        EXPECT_EQ(path.rfind(L"\\\\?\\C:\\item", 0), 0u) << "probed in extended-length form";
        // Time passes inside the read, so the cost of an item is visible only when the clock is
        // read again afterwards.
        now += msPerItem;
        return attributesOf(run.itemsRead++);
    };
    source.ticks = [&] { return now; };
    run.summary = ProbeAttributes(source);
    return run;
}

TEST(AttributeProbe, TimeBudgetAfterTheFirstEightItems)
{
    // With nothing but files, the early stop for having seen every kind cannot happen, so the time
    // budget alone limits the run.
    auto file = [](int) -> DWORD { return FILE_ATTRIBUTE_ARCHIVE; };
    struct Case
    {
        int items;
        ULONGLONG msPerItem;
        int expectedRead;
    };
    // At 10 ms each, 50 reads take exactly 500 ms and no 51st follows, so reaching the limit is
    // enough to stop. At 100 ms the limit is reached after five reads, yet the probe goes on to
    // eight.
    const Case cases[] = {
        {200, 1000, 8}, // a very slow share: the first eight all the same
        {200, 100, 8},  // 800 ms after eight
        {200, 10, 50},  // the 50th item reaches 500 ms
        {200, 0, 200},  // fast: everything
        {5, 1000, 5},   // eight or fewer: every item however long
        {8, 1000, 8},
    };
    for (const auto& c : cases)
    {
        ProbeRun run = RunProbe(c.items, c.msPerItem, file);
        EXPECT_EQ(run.itemsRead, c.expectedRead) << c.items << " items at " << c.msPerItem << " ms";
        EXPECT_TRUE(run.summary.hasFiles);
    }
}

TEST(AttributeProbe, StopsOnceAllThreeKindsAreSeen)
{
    // A junction (Wine cannot make one): folder + reparse point; then a file.
    const DWORD sequence[] = {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, INVALID_FILE_ATTRIBUTES,
                              FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_DIRECTORY};
    // Read one sets folder and reparse point, read two fails and sets nothing but still counts,
    // and read three sets file. All three flags are then known, so the fourth entry is not read.
    ProbeRun run = RunProbe(4, 0, [&](int i) { return sequence[i]; });
    EXPECT_EQ(run.itemsRead, 3);
    EXPECT_TRUE(run.summary.hasFolders);
    EXPECT_TRUE(run.summary.hasFiles);
    EXPECT_TRUE(run.summary.hasReparsePoints);

    // A junction sets both flags; being a reparse point does not stop it from being a folder.
    ProbeRun junctionOnly = RunProbe(1, 0, [](int) { return DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT); });
    EXPECT_TRUE(junctionOnly.summary.hasFolders);
    EXPECT_TRUE(junctionOnly.summary.hasReparsePoints);
    EXPECT_FALSE(junctionOnly.summary.hasFiles);
}

TEST(AttributeProbe, ItemsWithoutPathCountAgainstTheBudget)
{
    ULONGLONG now = 0;
    int taken = 0;
    QFAttributeProbeSource source;
    // This source never runs dry, so only the time budget can end the probe. Without that, the
    // test would hang.
    source.next = [&]() -> std::optional<QFAttributeProbeSource::Item>
    {
        ++taken;
        now += 100; // slow even without a path
        return QFAttributeProbeSource::Item{false, L""};
    };
    source.attributes = [](const std::wstring&) -> DWORD
    {
        ADD_FAILURE() << "an item without a path is not probed";
        return INVALID_FILE_ATTRIBUTES;
    };
    source.ticks = [&] { return now; };
    ProbeAttributes(source);
    // Five items already use up 500 ms, but the first eight are taken regardless. The ninth is not
    // even requested, so the clock is checked before the next item is fetched.
    EXPECT_EQ(taken, 8);
}

using ShellContext = ComApartment;

TEST_F(ShellContext, RealItemArraySkipsItemsWithoutFileSystemPath)
{
    testsupport::TempTree tree({L"dir/", L"file.txt"});
    // The last argument adds an item that has no file system path, which is why the count below is
    // one higher than the number of paths.
    auto items = fakes::MakeItemArray({tree.Path(L"dir"), tree.Path(L"file.txt")}, true);
    ASSERT_TRUE(items);
    auto command = MakeCommand(true);
    QFExplorerCommandContextShell context(*command, items.get());
    EXPECT_EQ(context.GetPaths(), (Paths{tree.Path(L"dir"), tree.Path(L"file.txt")}));
    EXPECT_EQ(context.GetItemCount(), 3); // the virtual item is counted
    EXPECT_FALSE(context.IsBackground());
    QFAttributeSummary s = context.GetAttributes();
    EXPECT_TRUE(s.hasFolders);
    EXPECT_TRUE(s.hasFiles);
    EXPECT_FALSE(s.hasReparsePoints);
}

TEST_F(ShellContext, ExtendedLengthNamesAreHandedOverPlain)
{
    // Two extended names, one item without a path and one plain name: the third is dropped from
    // the paths but still counted, giving three paths and four items.
    auto items = fakes::ShellItemArray::OfPaths({L"\\\\?\\UNC\\srv\\share\\dir", L"\\\\?\\D:\\dir", std::nullopt, L"E:\\plain"});
    auto command = MakeCommand(true);
    QFExplorerCommandContextShell context(*command, items.get());
    EXPECT_EQ(context.GetPaths(), (Paths{L"\\\\srv\\share\\dir", L"D:\\dir", L"E:\\plain"}));
    EXPECT_EQ(context.GetItemCount(), 4);
}

// An item whose name could not be copied (out of memory) is not an item without a path: the
// failure reaches the caller's guard instead of the item being dropped without a word.
TEST_F(ShellContext, ItemWhoseNameRanOutOfMemoryFailsTheCallInsteadOfBeingSkipped)
{
    class OutOfMemoryItem : public fakes::ShellItem
    {
    public:
        OutOfMemoryItem() : ShellItem(std::wstring(L"C:\\a")) {}
        IFACEMETHODIMP GetDisplayName(SIGDN, LPWSTR* name) override
        {
            *name = nullptr;
            return E_OUTOFMEMORY;
        }
    };
    std::vector<winkit::ComPtr<IShellItem>> list;
    // The temporary lives until the end of the statement, and by then the ComPtr in the list has
    // its own reference.
    list.push_back(winkit::ComPtr<IShellItem>(winkit::MakeComObject<OutOfMemoryItem>().get()));
    auto items = winkit::MakeComObject<fakes::ShellItemArray>(std::move(list));
    auto command = MakeCommand(true);
    QFExplorerCommandContextShell context(*command, items.get());
    EXPECT_THROW(context.GetPaths(), std::bad_alloc);
    // Attributes must fail in the same way; an empty summary would look like a selection with
    // neither files nor folders.
    EXPECT_THROW(context.GetAttributes(), std::bad_alloc);
}

TEST_F(ShellContext, ItemCountIsCachedAndAFailedCountIsZero)
{
    auto items = fakes::ShellItemArray::OfPaths({L"C:\\a", L"C:\\b"});
    auto command = MakeCommand(true);
    QFExplorerCommandContextShell context(*command, items.get());
    EXPECT_EQ(context.GetItemCount(), 2);
    // The failure is switched on after the first answer, so the second can be right only if it
    // comes from the cache.
    items->failCount = true;
    EXPECT_EQ(context.GetItemCount(), 2);
    // A new context has no cached value, so it meets the failure and reports zero instead of
    // throwing.
    QFExplorerCommandContextShell fresh(*command, items.get());
    EXPECT_EQ(fresh.GetItemCount(), 0);
}

TEST_F(ShellContext, FailedEnumerationGivesNoPathsAndNoAttributes)
{
    testsupport::TempTree tree({L"dir/"});
    auto items = fakes::ShellItemArray::OfPaths({tree.Path(L"dir")});
    items->failEnum = true;
    auto command = MakeCommand(true);
    QFExplorerCommandContextShell context(*command, items.get());
    EXPECT_TRUE(context.GetPaths().empty());
    EXPECT_FALSE(context.GetAttributes().hasFolders);
    // Counting does not depend on enumerating, so the count can be 1 while the list of paths is
    // empty.
    EXPECT_EQ(context.GetItemCount(), 1);
}

TEST_F(ShellContext, BackgroundWithAndWithoutPermissionAndSite)
{
    HWND window = reinterpret_cast<HWND>(0x4321);
    auto site = MakeSiteShowing(window, L"\\\\?\\C:\\shown\\folder");
    struct Case
    {
        bool permission;
        bool withSite;
        bool background;
        Paths paths;
    };
    // Row two is a background click whose folder is unknown, so the paths are empty. In row three
    // the site could name the folder, but without permission it is not used.
    const Case cases[] = {
        {true, true, true, {L"C:\\shown\\folder"}},
        {true, false, true, {}},
        {false, true, false, {}},
    };
    for (const auto& c : cases)
    {
        auto command = MakeCommand(c.permission);
        // A class with several COM interfaces has an IUnknown base in each, so the cast names
        // which one to pass.
        if (c.withSite)
            command->SetSite(static_cast<IOleWindow*>(site.get()));
        QFExplorerCommandContextShell context(*command, nullptr);
        SCOPED_TRACE(testing::Message() << "permission " << c.permission << ", site " << c.withSite);
        EXPECT_EQ(context.IsBackground(), c.background);
        EXPECT_EQ(context.GetItemCount(), 0);
        EXPECT_EQ(context.GetPaths(), c.paths);
        QFAttributeSummary s = context.GetAttributes();
        // Even when the folder is known, its attributes are not reported: the summary describes
        // selected items, and there are none.
        EXPECT_FALSE(s.hasFiles || s.hasFolders || s.hasReparsePoints);
    }
}

TEST_F(ShellContext, OwnerWindowComesFromTheSiteElseTheForegroundWindow)
{
    HWND window = reinterpret_cast<HWND>(0x4321);
    auto command = MakeCommand(true);
    QFExplorerCommandContextShell context(*command, nullptr);
    EXPECT_EQ(context.GetOwnerWindow(), ::GetForegroundWindow());

    auto site = MakeSiteShowing(window, L"C:\\x");
    command->SetSite(static_cast<IOleWindow*>(site.get()));
    // The site was set after the context was built and after it had already answered once. The new
    // window shows that the context asks the command on each call and caches nothing.
    EXPECT_EQ(context.GetOwnerWindow(), window);

    site->answerWindow = false;
    EXPECT_EQ(command->OwnerWindowFromSite(), ::GetForegroundWindow());

    // Here the site answers the call but has no window to give, and a null handle leads to the
    // same fallback as a failed call.
    auto windowless = MakeSiteShowing(nullptr, L"C:\\x");
    command->SetSite(static_cast<IOleWindow*>(windowless.get()));
    EXPECT_EQ(command->OwnerWindowFromSite(), ::GetForegroundWindow());
}

// Each step breaks the lookup one stage later: no site, no service, no view, then a folder without
// a path. The result is an empty string each time, not an exception.
TEST_F(ShellContext, ViewFolderLookupFailsQuietly)
{
    auto command = MakeCommand(true);
    EXPECT_EQ(command->ViewFolderFromSite(), L"");

    auto noService = MakeSiteShowing(nullptr, L"C:\\x");
    noService->answerService = false;
    command->SetSite(static_cast<IOleWindow*>(noService.get()));
    EXPECT_EQ(command->ViewFolderFromSite(), L"");

    auto noView = winkit::MakeComObject<fakes::Site>(nullptr, nullptr);
    command->SetSite(static_cast<IOleWindow*>(noView.get()));
    EXPECT_EQ(command->ViewFolderFromSite(), L"");
    // A single request is made; a missing view is not asked for again.
    EXPECT_EQ(noView->serviceCalls, 1);

    auto virtualFolder = winkit::MakeComObject<fakes::ShellItem>(std::nullopt);
    auto view = winkit::MakeComObject<fakes::FolderView>(winkit::ComPtr<IShellItem>(virtualFolder.get()));
    auto noPath = winkit::MakeComObject<fakes::Site>(nullptr, winkit::ComPtr<IFolderView>(view.get()));
    command->SetSite(static_cast<IOleWindow*>(noPath.get()));
    EXPECT_EQ(command->ViewFolderFromSite(), L"");

    // The complete chain, with the UNC name turned back into its plain form.
    auto unc = MakeSiteShowing(nullptr, L"\\\\?\\UNC\\srv\\share");
    command->SetSite(static_cast<IOleWindow*>(unc.get()));
    EXPECT_EQ(command->ViewFolderFromSite(), L"\\\\srv\\share");
}
} // namespace
