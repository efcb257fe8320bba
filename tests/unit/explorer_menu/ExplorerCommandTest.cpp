// The Windows 11 command object and its sub-command enumerator, in-process.
#include <gtest/gtest.h>

#include "explorer_menu/QFExplorerCommand.h"
#include "explorer_menu/QFExplorerEnumCommands.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TestCommands.h"
#include "winkit/ErrorGuards.h"
#include "winkit/UniqueHandle.h"

namespace
{
using Paths = std::vector<std::wstring>;
using testcmd::MakeLeaf;
using testcmd::MakeSubmenu;
using testcmd::ThrowFrom;
using testcmd::Throwing;
using testcmd::Throws;

// A test that keeps its own shared_ptr to the command can look at the recorded runs after the
// wrapper has used it.
winkit::ComPtr<QFExplorerCommand> Wrap(std::shared_ptr<QFContextMenuCommandBase> command, bool backgroundPermission = true)
{
    return winkit::MakeComObject<QFExplorerCommand>(std::move(command), L"Test Caption", backgroundPermission);
}

// The title is freed as COM task memory, so the command has to allocate it that way. A null title
// reads as "<null>", which keeps it apart from an empty one.
std::wstring TitleOf(IExplorerCommand* command, IShellItemArray* items = nullptr)
{
    winkit::UniqueCoTaskMemString title;
    EXPECT_EQ(command->GetTitle(items, title.put()), S_OK);
    return title ? title.get() : L"<null>";
}

// No test expects ECS_CHECKED, so a GetState that leaves the state unwritten is noticed.
EXPCMDSTATE StateOf(IExplorerCommand* command, IShellItemArray* items)
{
    EXPCMDSTATE state = ECS_CHECKED;
    EXPECT_EQ(command->GetState(items, TRUE, &state), S_OK);
    return state;
}

class ExplorerCommandTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { ::CoUninitialize(); }
    // Created before SetUp and released after TearDown, so this fake lives longer than the span in
    // which COM is initialised.
    winkit::ComPtr<fakes::ShellItemArray> m_items = fakes::ShellItemArray::OfPaths({L"C:\\a"});
};

TEST_F(ExplorerCommandTest, TitleFollowsTheAmpersandRuleAndIsTaskMemory)
{
    // An ampersand followed by a space is doubled, so that a menu shows it as a character; the one
    // before a letter in the next check stays single and marks the access key.
    EXPECT_EQ(TitleOf(Wrap(MakeLeaf(L"Save & Close")).get(), m_items.get()), L"Save && Close");
    EXPECT_EQ(TitleOf(Wrap(MakeLeaf(L"&Delete")).get()), L"&Delete");
    EXPECT_EQ(TitleOf(Wrap(nullptr).get()), L""); // no command: empty, not a failure
}

TEST_F(ExplorerCommandTest, StateForItemsAndBackgrounds)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<QFContextMenuCommandBase> command;
        bool permission;
        bool withItems;
        EXPCMDSTATE expected;
    };
    // With items the permission plays no part, as the first row shows: it is false and the command
    // is enabled. For a background, both permission and visibility are needed. A submenu counts as
    // visible as soon as one child is.
    const Case cases[] = {
        {"visible, items", MakeLeaf(L"x"), false, true, ECS_ENABLED},
        {"invisible, items", MakeLeaf(L"x", false), true, true, ECS_HIDDEN},
        {"visible, background, permission", MakeLeaf(L"x"), true, false, ECS_ENABLED},
        {"visible, background, no permission", MakeLeaf(L"x"), false, false, ECS_HIDDEN},
        {"invisible, background, permission", MakeLeaf(L"x", false), true, false, ECS_HIDDEN},
        {"no command", nullptr, true, true, ECS_HIDDEN},
        {"submenu with a visible child", MakeSubmenu(L"S", {MakeLeaf(L"a", false), MakeLeaf(L"b")}), true, true, ECS_ENABLED},
        {"submenu without visible child", MakeSubmenu(L"S", {MakeLeaf(L"a", false)}), true, true, ECS_HIDDEN},
    };
    // A null item array is how a click on a folder's background is expressed.
    for (const auto& c : cases)
        EXPECT_EQ(StateOf(Wrap(c.command, c.permission).get(), c.withItems ? m_items.get() : nullptr), c.expected) << c.what;
}

TEST_F(ExplorerCommandTest, FixedAnswers)
{
    auto command = Wrap(MakeLeaf(L"x"));
    // The out values start with something other than the expected result, so the checks prove that
    // the method wrote them even where it returns E_NOTIMPL.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(command->GetIcon(nullptr, &text), E_NOTIMPL);
    EXPECT_EQ(text, nullptr);
    text = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(command->GetToolTip(nullptr, &text), E_NOTIMPL);
    EXPECT_EQ(text, nullptr);
    GUID name = IID_IUnknown;
    EXPECT_EQ(command->GetCanonicalName(&name), S_OK);
    EXPECT_EQ(name, GUID_NULL);
    EXPCMDFLAGS flags = 99;
    EXPECT_EQ(command->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, ECF_DEFAULT);
    IEnumExplorerCommand* sub = reinterpret_cast<IEnumExplorerCommand*>(1);
    EXPECT_EQ(command->EnumSubCommands(&sub), E_NOTIMPL);
    EXPECT_EQ(sub, nullptr);
}

TEST_F(ExplorerCommandTest, InvokeRunsWithTheShellContext)
{
    // The window handle is invented; it is just carried through and compared.
    HWND window = reinterpret_cast<HWND>(0x2468);
    // The site leads to the view and the view to this folder, which is how a background run gets
    // its path.
    auto folder = winkit::MakeComObject<fakes::ShellItem>(std::wstring(L"\\\\?\\C:\\bg"));
    auto view = winkit::MakeComObject<fakes::FolderView>(winkit::ComPtr<IShellItem>(folder.get()));
    auto site = winkit::MakeComObject<fakes::Site>(window, winkit::ComPtr<IFolderView>(view.get()));

    auto leaf = MakeLeaf(L"x");
    auto command = Wrap(leaf, true);
    ASSERT_EQ(command->SetSite(static_cast<IOleWindow*>(site.get())), S_OK);
    auto items = fakes::ShellItemArray::OfPaths({L"C:\\a", std::nullopt, L"\\\\?\\C:\\b"});
    ASSERT_EQ(command->Invoke(items.get(), nullptr), S_OK);
    ASSERT_EQ(command->Invoke(nullptr, nullptr), S_OK);
    ASSERT_EQ(leaf->runs.size(), 2u);
    EXPECT_EQ(leaf->runs[0].paths, (Paths{L"C:\\a", L"C:\\b"}));
    EXPECT_EQ(leaf->runs[0].itemCount, 3);
    EXPECT_FALSE(leaf->runs[0].background);
    EXPECT_EQ(leaf->runs[0].owner, window);
    EXPECT_EQ(leaf->runs[1].paths, Paths{L"C:\\bg"});
    EXPECT_TRUE(leaf->runs[1].background);
    EXPECT_EQ(leaf->runs[1].itemCount, 0);

    // This command has a site with a folder just like the one before, so the missing permission
    // alone keeps it from running. The refusal is still S_OK.
    auto refusing = MakeLeaf(L"x");
    auto noBackground = Wrap(refusing, false);
    noBackground->SetSite(static_cast<IOleWindow*>(site.get()));
    EXPECT_EQ(noBackground->Invoke(nullptr, nullptr), S_OK);
    EXPECT_TRUE(refusing->runs.empty());
    EXPECT_EQ(Wrap(nullptr)->Invoke(items.get(), nullptr), S_OK);
}

// A run during which the shell lets go of the command object: the object, its site and its
// caption must last until Invoke returns.
TEST_F(ExplorerCommandTest, ObjectOutlivesARunThatReleasesIt)
{
    struct Tracked : QFExplorerCommand
    {
        Tracked(std::shared_ptr<QFContextMenuCommandBase> command, bool& destroyed)
            : QFExplorerCommand(std::move(command), L"Test Caption", true), m_destroyed(destroyed)
        {
        }
        ~Tracked() override { m_destroyed = true; }
        // A reference to the test's own variable, because a flag inside the object could not be
        // read after its destruction.
        bool& m_destroyed;
    };
    struct Releasing : QFContextMenuCommandBase
    {
        std::wstring GetTitle(QFExplorerCommandContext&) override { return L"x"; }
        void Invoke(QFExplorerCommandContext& context) override
        {
            // This gives up the one reference the test holds. What follows works only if Invoke
            // keeps the object alive with a reference of its own, and the owner window is asked
            // for afterwards because it needs the site.
            holder->Release();
            aliveAfterRelease = !*destroyed;
            owner = context.GetOwnerWindow();
        }
        IExplorerCommand* holder = nullptr;
        const bool* destroyed = nullptr;
        bool aliveAfterRelease = false;
        HWND owner = nullptr;
    };
    bool destroyed = false;
    auto releasing = std::make_shared<Releasing>();
    releasing->destroyed = &destroyed;
    // A plain pointer is used because the reference is given back during the run; a smart pointer
    // would release it a second time.
    auto* object = new Tracked(releasing, destroyed); // the shell's one reference
    HWND window = reinterpret_cast<HWND>(0x1357);
    auto site = winkit::MakeComObject<fakes::Site>(window, nullptr);
    ASSERT_EQ(object->SetSite(static_cast<IOleWindow*>(site.get())), S_OK);
    releasing->holder = object;

    // After this call the object is gone, so the checks read the command, which the test still
    // holds, and the flag.
    EXPECT_EQ(object->Invoke(m_items.get(), nullptr), S_OK);
    EXPECT_TRUE(releasing->aliveAfterRelease);
    EXPECT_EQ(releasing->owner, window) << "the site is still there during the run";
    EXPECT_TRUE(destroyed) << "released when the run is over";
}

TEST_F(ExplorerCommandTest, SiteIsHeldReplacedAndCleared)
{
    auto command = Wrap(MakeLeaf(L"x"));
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(command->GetSite(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    auto site = winkit::MakeComObject<fakes::Site>(reinterpret_cast<HWND>(0x10), nullptr);
    // The number of references at the start is the fake's own affair, so later counts are compared
    // with it.
    const ULONG before = fakes::RefCountOf(*site);
    ASSERT_EQ(command->SetSite(static_cast<IOleWindow*>(site.get())), S_OK);
    // If setting a site did not release the one held before, the count would now be up by 2.
    ASSERT_EQ(command->SetSite(static_cast<IOleWindow*>(site.get())), S_OK);
    EXPECT_EQ(fakes::RefCountOf(*site), before + 1) << "the same site is held once";

    winkit::ComPtr<IOleWindow> window;
    EXPECT_EQ(command->GetSite(IID_IOleWindow, window.put_void()), S_OK);
    EXPECT_EQ(window.get(), static_cast<IOleWindow*>(site.get()));
    // GetSite handed out a reference of its own, which has to go before the counts are compared
    // again.
    window.reset();
    EXPECT_EQ(command->GetSite(IID_IContextMenu, &out), E_NOINTERFACE);

    ASSERT_EQ(command->SetSite(nullptr), S_OK);
    EXPECT_EQ(fakes::RefCountOf(*site), before);
    EXPECT_EQ(command->GetSite(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    // The site goes with the object.
    command->SetSite(static_cast<IOleWindow*>(site.get()));
    // This drops the last reference to the command without clearing the site first, so its
    // destructor has to release it.
    command.reset();
    EXPECT_EQ(fakes::RefCountOf(*site), before);
}

TEST_F(ExplorerCommandTest, EnumeratorNextAndReset)
{
    auto command = Wrap(MakeSubmenu(L"S", {MakeLeaf(L"one"), MakeLeaf(L"two"), MakeLeaf(L"three")}));
    EXPCMDFLAGS flags = 0;
    ASSERT_EQ(command->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, ECF_HASSUBCOMMANDS);
    winkit::ComPtr<IEnumExplorerCommand> sub;
    ASSERT_EQ(command->EnumSubCommands(sub.put()), S_OK);

    IExplorerCommand* got[10] = {};
    ULONG fetched = 99;
    // Asked for 10 with 3 available, Next gives out what it has and signals the shortfall with
    // S_FALSE.
    EXPECT_EQ(sub->Next(10, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    const wchar_t* titles[] = {L"one", L"two", L"three"};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(got[i], nullptr) << i;
        EXPECT_EQ(TitleOf(got[i]), titles[i]);
        // Next passes ownership to the caller; in this plain array the references have to be
        // released by hand.
        got[i]->Release();
    }
    EXPECT_EQ(got[3], nullptr);

    IExplorerCommand* one = nullptr;
    fetched = 99;
    // At the end of the list Next sets both the count and the pointer, so the caller is not left
    // with old values.
    EXPECT_EQ(sub->Next(1, &one, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(one, nullptr);

    EXPECT_EQ(sub->Reset(), S_OK);
    // For a request of one, the count may be left out. The first title coming back shows that
    // Reset went to the start.
    EXPECT_EQ(sub->Next(1, &one, nullptr), S_OK);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(TitleOf(one), L"one");
    one->Release();
    // A request for nothing succeeds and does not touch the null array.
    EXPECT_EQ(sub->Next(0, nullptr, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);

    EXPECT_EQ(sub->Skip(1), E_NOTIMPL);
    IEnumExplorerCommand* clone = reinterpret_cast<IEnumExplorerCommand*>(1);
    EXPECT_EQ(sub->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
}

TEST_F(ExplorerCommandTest, NestedSubmenusOpenFurtherLevelsAndChildrenIgnoreBackgrounds)
{
    auto deep = MakeLeaf(L"deep");
    auto command = Wrap(MakeSubmenu(L"top", {MakeSubmenu(L"middle", {deep}), MakeLeaf(L"leaf")}), true);
    EXPECT_EQ(StateOf(command.get(), nullptr), ECS_ENABLED) << "the top object has the permission";

    winkit::ComPtr<IEnumExplorerCommand> level1;
    ASSERT_EQ(command->EnumSubCommands(level1.put()), S_OK);
    winkit::ComPtr<IExplorerCommand> middle;
    ASSERT_EQ(level1->Next(1, middle.put(), nullptr), S_OK);
    EXPECT_EQ(TitleOf(middle.get()), L"middle");
    EXPCMDFLAGS flags = 0;
    middle->GetFlags(&flags);
    EXPECT_EQ(flags, ECF_HASSUBCOMMANDS);
    // The permission given to the top object is not handed down, so the same question gets a
    // different answer one level lower.
    EXPECT_EQ(StateOf(middle.get(), nullptr), ECS_HIDDEN) << "sub-commands have no background permission";
    EXPECT_EQ(StateOf(middle.get(), m_items.get()), ECS_ENABLED);

    winkit::ComPtr<IEnumExplorerCommand> level2;
    ASSERT_EQ(middle->EnumSubCommands(level2.put()), S_OK);
    winkit::ComPtr<IExplorerCommand> deepCommand;
    ASSERT_EQ(level2->Next(1, deepCommand.put(), nullptr), S_OK);
    EXPECT_EQ(TitleOf(deepCommand.get()), L"deep");
    // Without items, a sub-command succeeds but does not run, in line with its hidden state.
    EXPECT_EQ(deepCommand->Invoke(nullptr, nullptr), S_OK);
    EXPECT_TRUE(deep->runs.empty());
    EXPECT_EQ(deepCommand->Invoke(m_items.get(), nullptr), S_OK);
    EXPECT_EQ(deep->runs.size(), 1u);

    // Every call builds new child objects.
    winkit::ComPtr<IEnumExplorerCommand> again;
    ASSERT_EQ(command->EnumSubCommands(again.put()), S_OK);
    winkit::ComPtr<IExplorerCommand> middleAgain;
    ASSERT_EQ(again->Next(1, middleAgain.put(), nullptr), S_OK);
    // The first object is still held here, so its address cannot have been reused and different
    // pointers mean different objects.
    EXPECT_NE(middleAgain.get(), middle.get());
}

TEST_F(ExplorerCommandTest, ExceptionsFromCommandQuestionsBecomeFailureResults)
{
    auto titleAlloc = Wrap(std::make_shared<Throwing>(Throws::BadAlloc, ThrowFrom::GetTitle));
    LPWSTR title = reinterpret_cast<LPWSTR>(1);
    EXPECT_EQ(titleAlloc->GetTitle(m_items.get(), &title), E_OUTOFMEMORY);
    EXPECT_EQ(title, nullptr);

    auto titleError = Wrap(std::make_shared<Throwing>(Throws::RuntimeError, ThrowFrom::GetTitle));
    EXPECT_EQ(titleError->GetTitle(m_items.get(), &title), winkit::kUnhandledExceptionHr);

    auto visibleError = Wrap(std::make_shared<Throwing>(Throws::RuntimeError, ThrowFrom::IsVisible));
    // Starting from the enabled state shows that a failing GetState also sets the state to hidden.
    EXPCMDSTATE state = ECS_ENABLED;
    EXPECT_EQ(visibleError->GetState(m_items.get(), FALSE, &state), winkit::kUnhandledExceptionHr);
    EXPECT_EQ(state, ECS_HIDDEN);

    // A submenu asks its children for IsVisible.
    auto childAlloc = Wrap(MakeSubmenu(L"S", {std::make_shared<Throwing>(Throws::BadAlloc, ThrowFrom::IsVisible)}));
    EXPECT_EQ(childAlloc->GetState(m_items.get(), FALSE, &state), E_OUTOFMEMORY);
}
} // namespace

// A malloc spy that makes task-memory allocations of one size fail, through COM's own hook.
class FailingAllocations : public fakes::Uncounted<IMallocSpy>
{
public:
    // The spy stays out of the way except for requests of exactly this many bytes; failed counts
    // how often that happened.
    explicit FailingAllocations(SIZE_T failSize) : m_failSize(failSize) {}
    int failed = 0;

    IFACEMETHODIMP_(SIZE_T) PreAlloc(SIZE_T request) override
    {
        if (request != m_failSize)
            return request;
        ++failed;
        return 0; // COM fails an allocation whose spied size is 0
    }
    // The spy adds no data of its own to a block, so this and the other hooks hand pointers and
    // sizes through unchanged.
    IFACEMETHODIMP_(void*) PostAlloc(void* actual) override { return actual; }
    IFACEMETHODIMP_(void*) PreFree(void* request, BOOL) override { return request; }
    IFACEMETHODIMP_(void) PostFree(BOOL) override {}
    // Reallocations are let through whatever their size; just new allocations are made to fail.
    IFACEMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** actual, BOOL) override
    {
        *actual = request;
        return size;
    }
    IFACEMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override { return actual; }
    IFACEMETHODIMP_(void*) PreGetSize(void* request, BOOL) override { return request; }
    IFACEMETHODIMP_(SIZE_T) PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    IFACEMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override { return request; }
    IFACEMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    IFACEMETHODIMP_(void) PreHeapMinimize() override {}
    IFACEMETHODIMP_(void) PostHeapMinimize() override {}

private:
    SIZE_T m_failSize;
};

TEST_F(ExplorerCommandTest, TitleCopyThatCannotBeAllocatedIsReported)
{
    // A title no other allocation of the call is likely to match in size.
    const std::wstring title(1234, L'T');
    auto command = Wrap(MakeLeaf(title));
    // The size includes the terminator: 1235 characters of 2 bytes each, so 2470 bytes.
    auto spy = winkit::MakeComObject<FailingAllocations>((title.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(::CoRegisterMallocSpy(spy.get()), S_OK);
    const ULONG failuresBefore = winkit::FailureCount();
    LPWSTR name = reinterpret_cast<LPWSTR>(1);
    // The result is stored and the spy removed before anything is checked, so that COM allocations
    // made by the checks do not pass through it.
    HRESULT hr = command->GetTitle(m_items.get(), &name);
    ::CoRevokeMallocSpy();
    // Exactly one request had this size, so the failure hit the title's copy and was not followed
    // by a second try.
    EXPECT_EQ(spy->failed, 1);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(winkit::FailureCount(), failuresBefore + 1) << "reported as a returned failure";
}
