#pragma once
// One pass of the real Nullnest.dll, as the Explorer command makes it: the library is loaded
// from beside the test, run_nullnest2 is called on the test's main thread, and a driver thread
// plays the user. Whatever the driver leaves open is closed the harmless way (Cancel, OK), so a
// failed expectation never holds the pass open.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rune2e
{
constexpr wchar_t kResultsTitle[] = L"Nullnest";
constexpr wchar_t kProgressTitle[] = L"Scanning for empty folders";

struct CreatedWindow
{
    std::wstring className;
    std::wstring title;
};
// How many of the windows have that title.
int CountTitled(const std::vector<CreatedWindow>& windows, const std::wstring& title);

// The top-level windows created on the calling thread while the object lives (a CBT hook), so
// that a test can tell which windows a pass opened even when they were gone before it looked.
class WindowCreationLog
{
public:
    WindowCreationLog();
    WindowCreationLog(const WindowCreationLog&) = delete;
    WindowCreationLog& operator=(const WindowCreationLog&) = delete;
    ~WindowCreationLog();

    const std::vector<CreatedWindow>& Windows() const { return m_windows; }
    int Count(const std::wstring& title) const;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    std::vector<CreatedWindow> m_windows;
};

struct PassOptions
{
    bool background = false;
    // The count given to the call instead of the number of paths.
    std::optional<int> count;
    // Hands a null array instead of the paths.
    bool nullArray = false;
    // Calls run_nullnest (ordinal 1, no background flag) instead of run_nullnest2.
    bool firstExport = false;
};

struct PassOutcome
{
    bool loaded = false;
    bool driverFinished = false;
    std::vector<CreatedWindow> created;
    int Created(const std::wstring& title) const;
};

// Runs one pass on `paths`; `drive` runs on the driver thread with the main thread's id.
PassOutcome RunPass(const std::vector<const wchar_t*>& paths, const std::function<void(DWORD mainThread)>& drive,
                    const PassOptions& options = {});

// The results dialog of the pass, or null after the bounded wait.
HWND WaitForResults(DWORD mainThread);
// A visible dialog of the pass other than its progress window (the results dialog, a message box,
// the report), or null now. The progress window is told by its title in the same look: looked
// for apart first, it may appear between the two looks and be taken for another dialog.
HWND FindDialogNow(DWORD mainThread);
// The texts of a message box: its static texts joined.
std::wstring MessageBoxText(HWND box);

// The clipboard's Unicode text, or "" when there is none.
std::wstring ClipboardText();
// Puts a marker text on the clipboard (so that a test sees whether it was replaced).
void SetClipboardText(const std::wstring& text);
} // namespace rune2e
