#pragma once
// Drives real windows of the test process from a second thread, as a user would: finds them
// with a bounded wait, reads their controls and list rows, ticks, selects and clicks.
// Clicks and commands are posted, so that a click which opens a modal window never blocks the
// driver. A wait that times out saves a screenshot named after the running test.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

#include "host/WindowInfo.h"

namespace testsupport
{
// A bound for a window that is on its way, not a measure: a pass's first window comes after a
// cold library load and, on a busy two-core machine, has been seen to take over 10 s.
constexpr DWORD kDefaultWaitMs = 30000;

struct WindowQuery
{
    DWORD threadId = 0;     // 0: any thread of this process
    std::wstring className; // empty: any class ("#32770" for dialogs)
    std::wstring title;     // empty: any title
    bool visibleOnly = true;
    HWND exclude = nullptr; // a window not to match (one seen before)
};

// Waits until `condition` holds, polling; false when `timeoutMs` ran out.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = kDefaultWaitMs);

// The first top-level window of this process that matches, or null after the timeout (which
// saves a screenshot and records a test failure naming the query).
HWND WaitForWindow(const WindowQuery& query, DWORD timeoutMs = kDefaultWaitMs);
// The matching window now, without waiting; null when there is none.
HWND FindWindowNow(const WindowQuery& query);
// Waits until the window is gone (destroyed or hidden).
bool WaitForWindowGone(HWND window, DWORD timeoutMs = kDefaultWaitMs);

using nnhost::ClassName;
using nnhost::ClientSize;
using nnhost::ControlRect;
using nnhost::OuterSize;
using nnhost::WindowText;
HWND Control(HWND dialog, int id);
std::wstring ControlText(HWND dialog, int id);
bool IsControlEnabled(HWND dialog, int id);
// BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
int ButtonState(HWND dialog, int id);
// The child windows of a window whose class matches (direct and deeper children).
std::vector<HWND> ChildrenOfClass(HWND parent, const std::wstring& className);
// The texts of every child window, in z-order; handy for message boxes and task dialogs.
std::vector<std::wstring> ChildTexts(HWND parent);

void Click(HWND dialog, int id);
void ClickButton(HWND button);
// Finds a child button by its caption (with or without its ampersand) and clicks it.
bool ClickButtonByText(HWND parent, const std::wstring& text);
void PostCommand(HWND window, int id);
void PressKey(HWND window, WORD virtualKey);

int ListRowCount(HWND list);
std::wstring ListRowText(HWND list, int row, int column = 0);
bool ListRowChecked(HWND list, int row);
void SetListRowChecked(HWND list, int row, bool checked);
// Selects exactly the given rows (focus on the first of them).
void SelectListRows(HWND list, const std::vector<int>& rows);
std::vector<int> SelectedListRows(HWND list);

// Where tests leave their screenshots and other files (NN_ARTIFACT_DIR, else the temp folder).
std::wstring ArtifactPath(const std::wstring& fileName);
// Saves the screen, or the window's rectangle when one is given, as a BMP file; true on success.
bool SaveScreenshot(const std::wstring& path, HWND window = nullptr);

// Runs `body` on a second thread for the length of a scope; Join waits for it (bounded).
class DriverThread
{
public:
    explicit DriverThread(std::function<void()> body);
    DriverThread(const DriverThread&) = delete;
    DriverThread& operator=(const DriverThread&) = delete;
    ~DriverThread();
    // True when the body finished within the timeout.
    bool Join(DWORD timeoutMs = 60000);
    DWORD MainThreadId() const { return m_mainThread; }

private:
    static DWORD WINAPI Start(void* self);
    std::function<void()> m_body;
    DWORD m_mainThread;
    HANDLE m_thread = nullptr;
};
} // namespace testsupport
