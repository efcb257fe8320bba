// The dialog base and the window subclassing of winkit, on real windows.
#include "WinkitTest.h"
#include "tests/support/AllocationSweep.h"
#include "tests/support/WindowDriver.h"
#include "winkit/Dialog.h"
#include "winkit/Module.h"
#include "winkit/SubclassedWindow.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

using namespace testsupport;
using sweep::FailingAllocation;

namespace
{
// Records what the dialog base does at each stage, so that a test can check it after DoModal has
// returned and the window is gone.
class ProbeDialog : public winkit::Dialog
{
public:
    ProbeDialog() : winkit::Dialog(winkit::ResourceModule(), IDD_WINKIT_TEST)
    {
        RouteCommand(IDC_WINKIT_BUTTON, [this] { ++checkAllClicks; });
    }

    void DestroyWindow() override
    {
        // Read before the base call, which destroys the window; afterwards there would be no live
        // handle to ask about.
        windowAliveAtDestroy = ::IsWindow(Handle()) != FALSE;
        ++destroyCalls;
        winkit::Dialog::DestroyWindow();
    }

    std::vector<UINT> messagesBeforeInit;
    bool initialised = false;
    int destroyCalls = 0;
    bool windowAliveAtDestroy = false;
    int checkAllClicks = 0;
    HWND ownerStateWindow = nullptr;
    // Starts as true, so a test that expects false passes only if OnInitDialog really found the
    // owner disabled.
    bool ownerEnabledWhileUp = true;

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // WM_INITDIALOG is left out because the flag is set only in OnInitDialog, further down the
        // handling of that same message.
        if (!initialised && message != WM_INITDIALOG)
            messagesBeforeInit.push_back(message);
        return winkit::Dialog::HandleMessage(message, wParam, lParam);
    }
    bool OnInitDialog() override
    {
        initialised = true;
        if (ownerStateWindow)
            ownerEnabledWhileUp = ::IsWindowEnabled(ownerStateWindow) != FALSE;
        return true;
    }
};
} // namespace

TEST(WinkitDialog, ModalLoopEndsWithTheResultAndDestroysThroughTheVirtual)
{
    HWND owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    ProbeDialog dialog;
    dialog.ownerStateWindow = owner;
    // Taken here because inside the lambda GetCurrentThreadId would name the driver's thread, not
    // the one that owns the dialog.
    const DWORD mainThread = ::GetCurrentThreadId();
    // DoModal blocks this thread until the dialog ends, so the input has to come from a second
    // one.
    DriverThread driver(
        [&]
        {
            HWND window = WaitForWindow({mainThread, L"#32770", L"Winkit test"});
            if (!window)
                return;
            Click(window, IDC_WINKIT_BUTTON);
            // IDOK is posted only once the click has been counted, or the wait has run out after 3
            // seconds, so the dialog does not close ahead of the click.
            WaitUntil([&] { return dialog.checkAllClicks == 1; }, 3000);
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
        });
    EXPECT_EQ(dialog.DoModal(owner), IDOK);
    EXPECT_TRUE(driver.Join());
    EXPECT_EQ(dialog.checkAllClicks, 1);
    EXPECT_EQ(dialog.destroyCalls, 1);
    EXPECT_TRUE(dialog.windowAliveAtDestroy);
    EXPECT_EQ(dialog.Handle(), nullptr);
    EXPECT_FALSE(dialog.ownerEnabledWhileUp);
    EXPECT_TRUE(::IsWindowEnabled(owner));
    // The object is bound before WM_INITDIALOG, so it also sees the messages of the creation.
    EXPECT_FALSE(dialog.messagesBeforeInit.empty());
    ::DestroyWindow(owner);
}

// A modal loop that swallowed WM_QUIT would keep the program's outer message loop running, so the
// message must still be there after DoModal.
TEST(WinkitDialog, AQuitMessageEndsTheModalLoopAndStaysInTheQueue)
{
    ProbeDialog dialog;
    const DWORD mainThread = ::GetCurrentThreadId();
    DriverThread driver(
        [&]
        {
            if (WaitForWindow({mainThread, L"#32770", L"Winkit test"}))
                ::PostThreadMessageW(mainThread, WM_QUIT, 5, 0);
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_TRUE(driver.Join());
    EXPECT_EQ(dialog.destroyCalls, 1);
    MSG message{};
    // PM_REMOVE also takes the message out of the thread's queue; left there, it would end the
    // modal loop of the next test. The 5 shows that the exit code survived.
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 5u);
}

TEST(WinkitDialog, AnEndSentFromAnotherThreadEndsTheLoopWithoutFurtherInput)
{
    // Another program closing the dialog sends its message across threads: it is handled inside
    // the loop's GetMessage, which must still return.
    ProbeDialog dialog;
    const DWORD mainThread = ::GetCurrentThreadId();
    bool endedAlone = false;
    DriverThread driver(
        [&]
        {
            HWND window = WaitForWindow({mainThread, L"#32770", L"Winkit test"});
            if (!window)
                return;
            ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            // The send returns once the handler has run, and nothing more is sent meanwhile, so
            // the window can disappear only if the loop wakes by itself.
            endedAlone = WaitUntil([&] { return !::IsWindow(window); }, 3000);
            if (!endedAlone)
                ::PostMessageW(window, WM_NULL, 0, 0); // lets the test end
        });
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_TRUE(driver.Join());
    EXPECT_TRUE(endedAlone);
}

namespace
{
// A dialog whose handler fails: in the creation (WM_INITDIALOG, sent from inside the dialog
// manager), or on a command sent from another thread, or on one posted to the modal loop.
enum class FailIn
{
    Init,
    SentCommand,
    PostedCommand,
};

// Throws a different type in each kind of place, std::runtime_error from the creation and
// std::bad_alloc from the command, so the test can see that the exception's type survives the way
// out of DoModal.
class FailingDialog : public winkit::Dialog
{
public:
    explicit FailingDialog(FailIn where) : winkit::Dialog(winkit::ResourceModule(), IDD_WINKIT_TEST), m_where(where)
    {
        // Routed whatever m_where says; FailIn only decides in OnInitDialog whether to throw, and
        // in the test how the command is delivered.
        RouteCommand(IDC_WINKIT_BUTTON, [] { throw std::bad_alloc(); });
    }

protected:
    bool OnInitDialog() override
    {
        if (m_where == FailIn::Init)
            throw std::runtime_error("init");
        return true;
    }

private:
    FailIn m_where;
};
} // namespace

TEST(WinkitDialog, AHandlersExceptionEndsTheLoopAndLeavesDoModalWithTheWindowGone)
{
    struct Case
    {
        FailIn where;
        bool outOfMemory;
    };
    for (const Case& c : {Case{FailIn::Init, false}, Case{FailIn::SentCommand, true}, Case{FailIn::PostedCommand, true}})
    {
        FailingDialog dialog(c.where);
        const DWORD mainThread = ::GetCurrentThreadId();
        DriverThread driver(
            [&]
            {
                // The dialog fails while it is being created, so there may be no window to find
                // and waiting for one would only cost time.
                if (c.where == FailIn::Init)
                    return;
                HWND window = WaitForWindow({mainThread, L"#32770", L"Winkit test"});
                if (!window)
                    return;
                // A sent command runs while the loop waits inside GetMessage, a posted one is
                // fetched and dispatched by the loop, so the exception starts from a different
                // depth in each case.
                if (c.where == FailIn::SentCommand)
                    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_WINKIT_BUTTON, 0), 0);
                else
                    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_WINKIT_BUTTON, 0), 0);
            });
        // Both stay false if DoModal returns normally, and then one of the two expectations below
        // fails in every case.
        bool outOfMemory = false, other = false;
        try
        {
            dialog.DoModal(nullptr);
        }
        catch (const std::bad_alloc&)
        {
            outOfMemory = true;
        }
        catch (...)
        {
            other = true;
        }
        EXPECT_TRUE(driver.Join());
        EXPECT_EQ(outOfMemory, c.outOfMemory) << static_cast<int>(c.where);
        EXPECT_EQ(other, !c.outOfMemory) << static_cast<int>(c.where);
        EXPECT_EQ(dialog.Handle(), nullptr);
        // Searches for the window itself, since a null Handle() alone would not show that it was
        // destroyed.
        EXPECT_EQ(FindWindowNow({mainThread, L"#32770", L"Winkit test", false}), nullptr) << static_cast<int>(c.where);
    }
}

namespace
{
constexpr UINT kProbeMessage = WM_APP + 5;

// Answers the probe message itself with 77 and leaves the rest to the control. A plain static
// control answers the probe with 0, so the result tells who handled it.
class CountingWindow : public winkit::SubclassedWindow
{
public:
    int seen = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kProbeMessage)
        {
            ++seen;
            return 77;
        }
        return Default(message, wParam, lParam);
    }
};

LRESULT CALLBACK PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure that PassOn replaced. It has to be set before the window gets another message, and
// being a single global it serves one window at a time.
WNDPROC g_below = nullptr;
// Stands for a subclass that other code puts over ours and that forwards everything to what it
// found there.
LRESULT CALLBACK PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(g_below, window, message, wParam, lParam);
}

HWND MakeStatic()
{
    return ::CreateWindowExW(0, L"STATIC", L"text", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}
} // namespace

TEST(WinkitSubclass, SeesMessagesFirstAndPutsTheProcedureBack)
{
    HWND window = MakeStatic();
    const LONG_PTR original = ::GetWindowLongPtrW(window, GWLP_WNDPROC);
    {
        CountingWindow counting;
        ASSERT_TRUE(counting.Attach(window));
        // The refused temporary is destroyed at once, and the probe below shows that this did not
        // disturb the first attachment.
        EXPECT_FALSE(CountingWindow().Attach(window)) << "one object per window";
        EXPECT_EQ(::SendMessageW(window, kProbeMessage, 0, 0), 77);
        EXPECT_EQ(counting.seen, 1);
        EXPECT_EQ(WindowText(window), L"text") << "other messages reach the control";
    }
    EXPECT_EQ(::GetWindowLongPtrW(window, GWLP_WNDPROC), original);
    EXPECT_EQ(::SendMessageW(window, kProbeMessage, 0, 0), 0);
    ::DestroyWindow(window);
}

// Putting the original procedure back here would cut out PassOn, so the object may only detach
// itself and must leave the window's procedure alone.
TEST(WinkitSubclass, AProcedurePutOnTopStaysWhenTheObjectGoes)
{
    HWND window = MakeStatic();
    {
        CountingWindow counting;
        ASSERT_TRUE(counting.Attach(window));
        g_below = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PassOn)));
        EXPECT_EQ(::SendMessageW(window, kProbeMessage, 0, 0), 77);
    }
    EXPECT_EQ(::GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(PassOn));
    // PassOn still calls the procedure it found under itself, which therefore has to go on working
    // without the object and hand the message to the control.
    EXPECT_EQ(::SendMessageW(window, kProbeMessage, 0, 0), 0) << "passed on, not to the gone object";
    EXPECT_EQ(WindowText(window), L"text");
    ::DestroyWindow(window);
}

TEST(WinkitSubclass, TheWindowMayGoFirst)
{
    CountingWindow counting;
    HWND window = MakeStatic();
    ASSERT_TRUE(counting.Attach(window));
    ::DestroyWindow(window);
    // The object has to notice the destruction itself, as nothing here detaches it; the null
    // handle is also what allows the next attach.
    EXPECT_EQ(counting.Handle(), nullptr);
    HWND next = MakeStatic();
    EXPECT_TRUE(counting.Attach(next)) << "attachable again";
    ::DestroyWindow(next);
}

// Runs the four combinations of who goes first and whether a foreign procedure sits on top, and
// compares the number of live heap blocks around each.
TEST(WinkitSubclass, TheAttachmentIsFreedWhicheverGoesFirst)
{
    struct Case
    {
        const char* name;
        bool windowFirst;
        bool procedureOnTop; // put on top of ours after the attach, and never taken off
    };
    const Case cases[] = {
        {"object first", false, false},
        {"object first, another procedure on top", false, true},
        {"window first", true, false},
        {"window first, another procedure on top", true, true},
    };
    for (const Case& c : cases)
    {
        HWND window = MakeStatic();
        ASSERT_NE(window, nullptr);
        // Taken after the window is created and before the attach, so a difference at the end
        // comes from the attachment.
        const size_t before = FailingAllocation::LiveBlocks();
        {
            CountingWindow counting;
            ASSERT_TRUE(counting.Attach(window)) << c.name;
            if (c.procedureOnTop)
                g_below =
                    reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PassOn)));
            if (c.windowFirst)
            {
                ::DestroyWindow(window);
                EXPECT_EQ(counting.Handle(), nullptr) << c.name;
            }
        }
        if (!c.windowFirst)
            ::DestroyWindow(window);
        // Read only when both object and window are gone, because with a procedure on top
        // something may have to outlive the object until the window is destroyed.
        EXPECT_EQ(FailingAllocation::LiveBlocks(), before) << c.name;
    }
}
