/*
 * Runs a pass of the DLL on the calling thread while a second thread works its windows, and reads
 * back what the pass showed or put on the clipboard. RunPass loads the library, starts the window
 * log and the driver, calls the chosen export, then raises a flag that ends the driver's closing
 * loop and collects the log. The hook procedure gets no context argument, so it reaches the log
 * through a file-wide pointer, which allows one live log at a time.
 */
#include "tests/support/PassRunner.h"

#include "nullnest/NullnestApi.h"
#include "tests/support/Process.h"
#include "tests/support/WindowDriver.h"
#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

using namespace testsupport;

namespace rune2e
{
namespace
{
WindowCreationLog* g_log = nullptr;

// Class and title may be an atom in place of a string pointer, which must not be dereferenced:
// atom 32770 becomes "#32770", and null becomes "".
std::wstring TextOrAtom(LPCWSTR text)
{
    if (!text)
        return std::wstring();
    if (IS_INTRESOURCE(text))
        return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(text));
    return text;
}

std::wstring LibraryPath()
{
    return ProgramFolder() + nullnest::kLibraryName;
}

// Closes what a pass still shows: dialogs get Cancel, message boxes and reports OK or Close.
// The progress window is left alone: cancelling it would change the pass under test.
void CloseLeftovers(DWORD mainThread)
{
    if (HWND window = FindDialogNow(mainThread))
    {
        // Cancel goes ahead of OK, so that a dialog offering both takes the harmless one first.
        PostCommand(window, IDCANCEL);
        PostCommand(window, IDOK);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
}
} // namespace

WindowCreationLog::WindowCreationLog()
{
    // Set before the hook is installed and cleared after it is removed, so the hook finds the log
    // whenever it runs.
    g_log = this;
    m_hook = ::SetWindowsHookExW(WH_CBT, Hook, nullptr, ::GetCurrentThreadId());
}

WindowCreationLog::~WindowCreationLog()
{
    if (m_hook)
        ::UnhookWindowsHookEx(m_hook);
    g_log = nullptr;
}

int CountTitled(const std::vector<CreatedWindow>& windows, const std::wstring& title)
{
    int count = 0;
    for (const auto& window : windows)
        if (window.title == title)
            ++count;
    return count;
}

int WindowCreationLog::Count(const std::wstring& title) const
{
    return CountTitled(m_windows, title);
}

LRESULT CALLBACK WindowCreationLog::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && g_log)
    {
        // This is the title given at creation; a later change of the window's text is not
        // recorded.
        const CREATESTRUCTW& create = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        // Controls inside dialogs are children and are left out.
        if (!(create.style & WS_CHILD))
            g_log->m_windows.push_back({TextOrAtom(create.lpszClass), TextOrAtom(create.lpszName)});
    }
    // The result must be passed on: a nonzero return from HCBT_CREATEWND would stop the window's
    // creation.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

int PassOutcome::Created(const std::wstring& title) const
{
    return CountTitled(created, title);
}

PassOutcome RunPass(const std::vector<const wchar_t*>& paths, const std::function<void(DWORD)>& drive, const PassOptions& options)
{
    PassOutcome outcome;
    winkit::UniqueHmodule library(::LoadLibraryW(LibraryPath().c_str()));
    EXPECT_TRUE(library) << "Nullnest.dll beside the test";
    if (!library)
        return outcome;
    auto run = reinterpret_cast<RunNullnest2Fn>(reinterpret_cast<void*>(::GetProcAddress(library.get(), "run_nullnest2")));
    auto runFirst = reinterpret_cast<RunNullnestFn>(reinterpret_cast<void*>(::GetProcAddress(library.get(), "run_nullnest")));
    EXPECT_NE(run, nullptr);
    EXPECT_NE(runFirst, nullptr);
    // The exports' ordinals are part of the interface.
    EXPECT_EQ(reinterpret_cast<void*>(::GetProcAddress(library.get(), MAKEINTRESOURCEA(1))), reinterpret_cast<void*>(runFirst));
    EXPECT_EQ(reinterpret_cast<void*>(::GetProcAddress(library.get(), MAKEINTRESOURCEA(2))), reinterpret_cast<void*>(run));
    if (!run || !runFirst)
        return outcome;
    outcome.loaded = true;

    // Written on this thread and read on the driver's, hence atomic.
    std::atomic<bool> passDone{false};
    {
        WindowCreationLog log;
        const DWORD mainThread = ::GetCurrentThreadId();
        DriverThread driver(
            [&]
            {
                if (drive)
                    drive(mainThread);
                // Whatever is still open is closed, so that the pass ends.
                for (int i = 0; i < 400 && !passDone; ++i)
                {
                    // Repeated because closing one dialog may bring up the next; 400 rounds of 50
                    // ms bound it to about 20 seconds.
                    CloseLeftovers(mainThread);
                    ::Sleep(50);
                }
            });
        // The count is independent of the array: two paths with nullArray set still give 2 and a
        // null pointer.
        const int count = options.count ? *options.count : static_cast<int>(paths.size());
        const wchar_t* const* array = options.nullArray ? nullptr : paths.data();
        if (options.firstExport)
            runFirst(nullptr, count, array);
        else
            run(nullptr, count, array, options.background);
        // Must come before Join, which would otherwise wait for the closing loop to use up its
        // rounds.
        passDone = true;
        outcome.driverFinished = driver.Join();
        // Copied here because the log ends with this block.
        outcome.created = log.Windows();
    }
    EXPECT_TRUE(outcome.driverFinished);
    return outcome;
}

HWND WaitForResults(DWORD mainThread)
{
    return WaitForWindow({mainThread, L"#32770", kResultsTitle});
}

HWND FindDialogNow(DWORD mainThread)
{
    HWND found = FindWindowNow({mainThread, L"#32770", L"", true});
    // A pass shows one progress window at a time: past it, the next dialog is another one.
    if (found && WindowText(found) == kProgressTitle)
        found = FindWindowNow({mainThread, L"#32770", L"", true, found});
    // The title is checked again for the second find: with nothing but a progress window open the
    // answer is null.
    return found && WindowText(found) != kProgressTitle ? found : nullptr;
}

std::wstring MessageBoxText(HWND box)
{
    std::wstring text;
    for (HWND child : ChildrenOfClass(box, L"Static"))
    {
        const std::wstring part = WindowText(child);
        // A static without text, such as an icon, adds no separator, so "A", "" and "B" give
        // "A|B".
        if (part.empty())
            continue;
        if (!text.empty())
            text += L"|";
        text += part;
    }
    return text;
}

std::wstring ClipboardText()
{
    std::wstring text;
    // Another program may hold the clipboard for a moment, so opening is retried for up to 50 x 20
    // ms, one second.
    for (int attempt = 0; attempt < 50 && !::OpenClipboard(nullptr); ++attempt)
        ::Sleep(20);
    // The clipboard keeps ownership of this handle: the text is copied out before closing, and the
    // handle is not freed.
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT))
    {
        winkit::GlobalLockGuard<const wchar_t> locked(data);
        if (locked)
            text = locked.get();
    }
    ::CloseClipboard();
    return text;
}

void SetClipboardText(const std::wstring& text)
{
    for (int attempt = 0; attempt < 50 && !::OpenClipboard(nullptr); ++attempt)
        ::Sleep(20);
    ::EmptyClipboard();
    // Includes the terminator: "abc" takes 4 characters, 8 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    winkit::UniqueHglobal block(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (block)
    {
        {
            // The inner scope ends the lock before the block is handed over.
            winkit::GlobalLockGuard<wchar_t> locked(block.get());
            if (locked)
                std::memcpy(locked.get(), text.c_str(), bytes);
        }
        // On success the system owns the block, so the wrapper must let go of it; on failure the
        // wrapper still frees it.
        if (::SetClipboardData(CF_UNICODETEXT, block.get()))
            block.release();
    }
    ::CloseClipboard();
}
} // namespace rune2e
