// A command whose run fails: a real message box, read and closed by the window driver from a
// second thread, and the shell call still succeeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "TestMenus.h"
#include "explorer_menu/QFExplorerCommand.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TestCommands.h"
#include "tests/support/WindowDriver.h"
#include "winkit/ErrorGuards.h"

namespace
{
using namespace testsupport;
using testcmd::ThrowFrom;
using testcmd::Throwing;
using testcmd::Throws;

// Each test first starts a driver thread that waits for the box, then invokes a throwing command
// on the main thread, which stays inside the shell call until the driver presses OK. The two
// threads share one SeenBox: the driver fills it, and the test reads it after Join has returned.
// The fixture supplies COM, a visible owner window and the two routes into a command, the classic
// context menu and the modern explorer command. Cases differ in what is thrown, which window is
// offered as owner, and how long the menu object lives.
struct SeenBox
{
    bool found = false;
    std::wstring caption;
    std::vector<std::wstring> texts;
    HWND owner = nullptr;
    size_t buttons = 0;
    bool closed = false;
};

// Waits for the message box captioned `caption` (any caption when empty) on the main thread,
// reads it and presses OK (WM_CLOSE would not do for an OK-only box under Wine).
std::unique_ptr<DriverThread> CloseBoxLater(SeenBox& seen, const std::wstring& caption)
{
    // Read here, on the calling thread; inside the lambda the same call would give the driver's
    // own id, and the query would look for the box on the wrong thread.
    DWORD mainThread = ::GetCurrentThreadId();
    // The lambda keeps a reference to `seen` but copies the caption, so `seen` must outlive the
    // thread. The callers declare it before the driver for that reason.
    return std::make_unique<DriverThread>(
        [&seen, caption, mainThread]
        {
            WindowQuery query;
            query.threadId = mainThread;
            query.className = L"#32770";
            query.title = caption;
            HWND box = WaitForWindow(query);
            // On a timeout `found` stays false, which the tests report after Join.
            if (!box)
                return;
            seen.found = true;
            seen.caption = WindowText(box);
            seen.texts = ChildTexts(box);
            seen.owner = ::GetWindow(box, GW_OWNER);
            seen.buttons = ChildrenOfClass(box, L"Button").size();
            // True when the button was found and pressed and the box then really went away; a
            // press that leaves the box open counts as not closed.
            seen.closed = ClickButtonByText(box, L"OK") && WaitForWindowGone(box);
        });
}

// Compares whole strings, so a text with anything added before or after does not match. Its
// position among the box's child windows does not matter.
bool Holds(const std::vector<std::wstring>& texts, const std::wstring& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class RunFailureBox : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // A visible top-level window, so that it can own a message box and can be put in the
        // foreground.
        m_owner = ::CreateWindowExW(0, L"STATIC", L"Explorer stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200,
                                    nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_owner, nullptr);
    }
    void TearDown() override
    {
        ::DestroyWindow(m_owner);
        ::CoUninitialize();
    }

    HRESULT InvokeClassic(std::shared_ptr<QFContextMenuCommandBase> command, HWND window)
    {
        auto menu = winkit::MakeComObject<testmenu::ClassicMenu>(std::move(command));
        auto data = winkit::MakeComObject<fakes::DropDataObject>(std::vector<std::wstring>{L"C:\\a"});
        EXPECT_EQ(menu->Initialize(nullptr, data.get(), nullptr), S_OK);
        auto hmenu = testmenu::ExplorerMenu();
        // The code part of the result is the number of command ids used: 1 here, for the single
        // root command.
        EXPECT_EQ(menu->QueryContextMenu(hmenu.get(), 0, 1, 10, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));
        CMINVOKECOMMANDINFO info = {};
        info.cbSize = sizeof(info);
        info.hwnd = window;
        // A verb with a zero high word is an offset from the first command id, so 0 picks the one
        // item that was just added.
        info.lpVerb = MAKEINTRESOURCEA(0);
        return menu->InvokeCommand(&info);
    }

    HRESULT InvokeModern(std::shared_ptr<QFContextMenuCommandBase> command, HWND siteWindow)
    {
        auto explorerCommand = winkit::MakeComObject<QFExplorerCommand>(std::move(command), testmenu::kCaption, true);
        auto site = winkit::MakeComObject<fakes::Site>(siteWindow, nullptr);
        // With a null window no site is set at all, so the command has no site to ask for an
        // owner.
        if (siteWindow)
            explorerCommand->SetSite(static_cast<IOleWindow*>(site.get()));
        auto items = fakes::ShellItemArray::OfPaths({L"C:\\a"});
        return explorerCommand->Invoke(items.get(), nullptr);
    }

    HWND m_owner = nullptr;
};

enum class Menu
{
    Classic,
    Modern,
};

TEST_F(RunFailureBox, ShowsTheFailureOwnedByTheInvokingWindow)
{
    struct Case
    {
        const char* what;
        Menu menu;
        Throws kind;
        const char* message;
        std::wstring text;
    };
    // The UTF-8 row checks the conversion of what(): the bytes E2 80 98 must arrive as the single
    // character U+2018. The rows with a non-standard exception have no what() to show and expect
    // the fixed sentence.
    const Case cases[] = {
        {"classic, runtime_error", Menu::Classic, Throws::RuntimeError, "GetModuleFileName failed", L"GetModuleFileName failed"},
        {"classic, bad_alloc", Menu::Classic, Throws::BadAlloc, "", L"bad allocation"},
        {"classic, not a std::exception", Menu::Classic, Throws::NonStandard, "", L"An error occurred running the command."},
        {"modern, UTF-8 text", Menu::Modern, Throws::RuntimeError, "Ordner \xE2\x80\x98x\xE2\x80\x99 fehlt",
         L"Ordner \u2018x\u2019 fehlt"},
        {"modern, not a std::exception", Menu::Modern, Throws::NonStandard, "", L"An error occurred running the command."},
    };
    // Taken before the loop, so that the closing comparison measures these runs alone, whatever
    // was counted earlier in the process.
    const ULONG failuresBefore = winkit::FailureCount();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SeenBox seen;
        auto driver = CloseBoxLater(seen, testmenu::kCaption);
        auto command = std::make_shared<Throwing>(c.kind, ThrowFrom::Invoke, c.message);
        HRESULT hr = c.menu == Menu::Classic ? InvokeClassic(command, m_owner) : InvokeModern(command, m_owner);
        // Must come before any look at `seen`: Join is what ends the driver's writing to it.
        ASSERT_TRUE(driver->Join());
        EXPECT_EQ(hr, S_OK);
        ASSERT_TRUE(seen.found);
        EXPECT_TRUE(Holds(seen.texts, c.text)) << testing::PrintToString(seen.texts);
        EXPECT_EQ(seen.owner, m_owner);
        EXPECT_EQ(seen.buttons, 1u) << "MB_OK: one button";
        EXPECT_TRUE(seen.closed);
    }
    EXPECT_EQ(winkit::FailureCount(), failuresBefore) << "a failed run is the user's news, not a reported failure";
}

TEST_F(RunFailureBox, WithoutAWindowTheForegroundWindowOwnsTheBox)
{
    ::SetForegroundWindow(m_owner);
    // Windows may refuse a request for the foreground, so the expected owner is the window that
    // really has it, not m_owner.
    HWND foreground = ::GetForegroundWindow();
    ASSERT_NE(foreground, nullptr);
    // The foreground window was read once, so the second pass also relies on it being in front
    // again after the first box has closed.
    for (Menu menu : {Menu::Classic, Menu::Modern})
    {
        SeenBox seen;
        auto driver = CloseBoxLater(seen, testmenu::kCaption);
        auto command = std::make_shared<Throwing>(Throws::RuntimeError, ThrowFrom::Invoke, "no owner given");
        HRESULT hr = menu == Menu::Classic ? InvokeClassic(command, nullptr) : InvokeModern(command, nullptr);
        ASSERT_TRUE(driver->Join());
        EXPECT_EQ(hr, S_OK);
        ASSERT_TRUE(seen.found);
        EXPECT_TRUE(Holds(seen.texts, L"no owner given"));
        EXPECT_EQ(seen.owner, foreground);
    }
}

// The shell lets go of the classic menu while the command runs, and the run then fails: the menu
// object, whose caption the box shows, must last until InvokeCommand returns.
TEST_F(RunFailureBox, ClassicMenuOutlivesARunThatReleasesItAndFails)
{
    struct Tracked : testmenu::ClassicMenu
    {
        Tracked(std::shared_ptr<QFContextMenuCommandBase> command, bool& destroyed)
            : ClassicMenu(std::move(command)), m_destroyed(destroyed)
        {
        }
        // The flag lives outside the object, so it can still be read once the object is gone.
        ~Tracked() override { m_destroyed = true; }
        bool& m_destroyed;
    };
    struct ReleasingThenThrowing : QFContextMenuCommandBase
    {
        std::wstring GetTitle(QFExplorerCommandContext&) override { return L"x"; }
        void Invoke(QFExplorerCommandContext&) override
        {
            // Gives up the reference the test created, so from here on the menu lives by whatever
            // reference InvokeCommand itself holds.
            holder->Release();
            // Looks at the outside flag and not at the menu, which may already be destroyed at
            // this point.
            aliveAfterRelease = !*destroyed;
            throw std::runtime_error("failed after the release");
        }
        IContextMenu* holder = nullptr;
        const bool* destroyed = nullptr;
        bool aliveAfterRelease = false;
    };
    bool destroyed = false;
    auto command = std::make_shared<ReleasingThenThrowing>();
    command->destroyed = &destroyed;
    // Kept as a plain pointer because Invoke releases this reference; a smart pointer would
    // release it a second time.
    auto* object = new Tracked(command, destroyed); // the shell's one reference
    command->holder = object;
    auto data = winkit::MakeComObject<fakes::DropDataObject>(std::vector<std::wstring>{L"C:\\a"});
    ASSERT_EQ(object->Initialize(nullptr, data.get(), nullptr), S_OK);
    auto hmenu = testmenu::ExplorerMenu();
    ASSERT_EQ(object->QueryContextMenu(hmenu.get(), 0, 1, 10, CMF_NORMAL), MAKE_HRESULT(0, 0, 1));

    SeenBox seen;
    // Whatever its caption: a caption read from freed memory must not leave the box open.
    auto driver = CloseBoxLater(seen, L"");
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof(info);
    info.hwnd = m_owner;
    info.lpVerb = MAKEINTRESOURCEA(0);
    // The object is gone once this returns, so `object` must not be used below; `command` is still
    // held by the test.
    EXPECT_EQ(object->InvokeCommand(&info), S_OK);
    ASSERT_TRUE(driver->Join());
    EXPECT_TRUE(command->aliveAfterRelease);
    ASSERT_TRUE(seen.found);
    // The driver accepted any caption, so the caption has to be compared here.
    EXPECT_EQ(seen.caption, testmenu::kCaption);
    EXPECT_TRUE(Holds(seen.texts, L"failed after the release"));
    EXPECT_TRUE(destroyed) << "released when the run is over";
}

TEST_F(RunFailureBox, SubCommandsUseTheirCaptionFromTheParent)
{
    // The throwing command is the only child of a submenu, and the caption is given to the parent
    // alone.
    auto command = winkit::MakeComObject<QFExplorerCommand>(
        testcmd::MakeSubmenu(L"S", {std::make_shared<Throwing>(Throws::RuntimeError, ThrowFrom::Invoke, "child failed")}),
        L"Parent Caption", true);
    winkit::ComPtr<IEnumExplorerCommand> sub;
    ASSERT_EQ(command->EnumSubCommands(sub.put()), S_OK);
    winkit::ComPtr<IExplorerCommand> child;
    ASSERT_EQ(sub->Next(1, child.put(), nullptr), S_OK);
    SeenBox seen;
    // The wait is for this exact caption, so `found` also proves that the child took it from its
    // parent.
    auto driver = CloseBoxLater(seen, L"Parent Caption");
    auto items = fakes::ShellItemArray::OfPaths({L"C:\\a"});
    EXPECT_EQ(child->Invoke(items.get(), nullptr), S_OK);
    ASSERT_TRUE(driver->Join());
    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(Holds(seen.texts, L"child failed"));
}
} // namespace
