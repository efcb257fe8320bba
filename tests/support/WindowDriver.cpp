/*
 * Looks for a window of this process among the top-level windows, polling until one fits the
 * query, and then works on it through window messages. Reading a control or list row and changing
 * a row use sent messages, which return once the window has handled them; clicks, commands and
 * keys are posted, so a caller has to wait for their effect. List messages carry pointers that the
 * list itself follows, so the list must belong to this process, which the search ensures for what
 * it finds.
 */
#include "tests/support/WindowDriver.h"

#include "host/Screenshot.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace testsupport
{
namespace
{
struct FindState
{
    const WindowQuery* query;
    HWND found;
};

// An empty or zero field sets no condition, but the process check applies regardless, so another
// program's window with the same class and title is not taken.
bool Matches(HWND window, const WindowQuery& query)
{
    if (window == query.exclude)
        return false;
    DWORD process = 0;
    const DWORD thread = ::GetWindowThreadProcessId(window, &process);
    if (process != ::GetCurrentProcessId())
        return false;
    if (query.threadId && thread != query.threadId)
        return false;
    if (query.visibleOnly && !::IsWindowVisible(window))
        return false;
    if (!query.className.empty() && ClassName(window) != query.className)
        return false;
    if (!query.title.empty() && WindowText(window) != query.title)
        return false;
    return true;
}

BOOL CALLBACK FindProc(HWND window, LPARAM param)
{
    auto* state = reinterpret_cast<FindState*>(param);
    if (Matches(window, *state->query))
    {
        // Returning FALSE ends the enumeration, so the first match wins.
        state->found = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring CurrentTestName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (!info)
        return L"no-test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would act as folders in a path:
    // "Sizes/Dialog.Opens/0" becomes "Sizes_Dialog.Opens_0".
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':')
            c = '_';
    return std::wstring(name.begin(), name.end());
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c < 128) ? static_cast<char>(c) : '?';
    return out;
}
} // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    // The sum is 64-bit and does not wrap; INFINITE is no special case here, just about 49.7 days.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;)
    {
        // Tested before the clock, so the condition runs at least once, even with a timeout of 0,
        // and once more after the last sleep.
        if (condition())
            return true;
        if (::GetTickCount64() >= end)
            return false;
        ::Sleep(15);
    }
}

HWND FindWindowNow(const WindowQuery& query)
{
    FindState state{&query, nullptr};
    ::EnumWindows(FindProc, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

HWND WaitForWindow(const WindowQuery& query, DWORD timeoutMs)
{
    HWND found = nullptr;
    // Keeps the handle from the successful look, since a second search could find another window
    // or none.
    WaitUntil([&] { return (found = FindWindowNow(query)) != nullptr; }, timeoutMs);
    if (!found)
    {
        const std::wstring shot = ArtifactPath(CurrentTestName() + L".timeout.bmp");
        SaveScreenshot(shot);
        // Records a non-fatal failure: the caller goes on and has to check for null.
        ADD_FAILURE() << "no window of class '" << Narrow(query.className) << "' titled '" << Narrow(query.title) << "' within "
                      << timeoutMs << " ms; screenshot: " << Narrow(shot);
    }
    return found;
}

// A null handle counts as gone at once, so check that the window was found before waiting here.
bool WaitForWindowGone(HWND window, DWORD timeoutMs)
{
    return WaitUntil([&] { return !::IsWindow(window) || !::IsWindowVisible(window); }, timeoutMs);
}

HWND Control(HWND dialog, int id)
{
    return ::GetDlgItem(dialog, id);
}

std::wstring ControlText(HWND dialog, int id)
{
    HWND control = Control(dialog, id);
    return control ? WindowText(control) : std::wstring();
}

bool IsControlEnabled(HWND dialog, int id)
{
    HWND control = Control(dialog, id);
    return control && ::IsWindowEnabled(control);
}

// A missing control also gives 0, the same as BST_UNCHECKED.
int ButtonState(HWND dialog, int id)
{
    return static_cast<int>(::SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

// The parent must not be null: EnumChildWindows would then go through the top-level windows
// instead.
std::vector<HWND> ChildrenOfClass(HWND parent, const std::wstring& className)
{
    struct State
    {
        const std::wstring* name;
        std::vector<HWND> found;
    } state{&className, {}};
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM param) -> BOOL
        {
            auto* s = reinterpret_cast<State*>(param);
            if (ClassName(child) == *s->name)
                s->found.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&state));
    return state.found;
}

std::vector<std::wstring> ChildTexts(HWND parent)
{
    std::vector<std::wstring> texts;
    ::EnumChildWindows(
        parent,
        [](HWND child, LPARAM param) -> BOOL
        {
            reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(WindowText(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

void ClickButton(HWND button)
{
    ::PostMessageW(button, BM_CLICK, 0, 0);
}

void Click(HWND dialog, int id)
{
    HWND button = Control(dialog, id);
    // Leaves only this function when the control is missing; the calling test body continues.
    ASSERT_NE(button, nullptr) << "no control " << id;
    ClickButton(button);
}

bool ClickButtonByText(HWND parent, const std::wstring& text)
{
    for (HWND button : ChildrenOfClass(parent, L"Button"))
    {
        std::wstring caption = WindowText(button);
        // With the ampersands dropped, a button captioned "&Delete" is found by "Delete" as well
        // as by "&Delete".
        std::wstring plain;
        for (wchar_t c : caption)
            if (c != L'&')
                plain += c;
        if (caption == text || plain == text)
        {
            ClickButton(button);
            return true;
        }
    }
    return false;
}

void PostCommand(HWND window, int id)
{
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// The key-up value sets bits 30 and 31 (key was down, now released) with a repeat count of 1.
// Posted keys do not change the keyboard state, so GetKeyState does not see them as held.
void PressKey(HWND window, WORD virtualKey)
{
    ::PostMessageW(window, WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(window, WM_KEYUP, virtualKey, 0xC0000001);
}

int ListRowCount(HWND list)
{
    return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
}

std::wstring ListRowText(HWND list, int row, int column)
{
    std::vector<wchar_t> buffer(32768);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    const LRESULT length = ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return std::wstring(buffer.data(), static_cast<size_t>(length));
}

bool ListRowChecked(HWND list, int row)
{
    const LRESULT state = ::SendMessageW(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
    // The state image index sits in bits 12 to 15, 1 for unticked and 2 for ticked: 0x2000 >> 12
    // is 2. A list without check boxes has index 0 and reads as unticked.
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
}

void SetListRowChecked(HWND list, int row, bool checked)
{
    LVITEMW item{};
    // The mask limits the change to the tick, leaving selection and focus as they are.
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void SelectListRows(HWND list, const std::vector<int>& rows)
{
    // Row -1 addresses all rows, so the old selection and focus go first; an empty `rows` leaves
    // nothing selected.
    LVITEMW clear{};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    bool first = true;
    for (int row : rows)
    {
        LVITEMW item{};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | (first ? LVIS_FOCUSED : 0);
        ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
        first = false;
    }
}

std::vector<int> SelectedListRows(HWND list)
{
    std::vector<int> rows;
    int row = -1;
    // The search begins after the given row, so -1 starts at the top. With rows 1 and 4 selected
    // the calls return 1, 4 and -1, giving {1, 4}.
    while ((row = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) != -1)
        rows.push_back(row);
    return rows;
}

std::wstring ArtifactPath(const std::wstring& fileName)
{
    wchar_t dir[MAX_PATH] = {};
    DWORD length = ::GetEnvironmentVariableW(L"NN_ARTIFACT_DIR", dir, MAX_PATH);
    // 0 means unset or empty; a value too long for the buffer returns the size it needs, so `dir`
    // cannot be used then either.
    if (length == 0 || length >= MAX_PATH)
        length = ::GetTempPathW(MAX_PATH, dir);
    std::wstring path(dir, length);
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path + fileName;
}

bool SaveScreenshot(const std::wstring& path, HWND window)
{
    return nnhost::SaveScreenshot(path, window);
}

DriverThread::DriverThread(std::function<void()> body) : m_body(std::move(body)), m_mainThread(::GetCurrentThreadId())
{
    // Started in the constructor's body, when m_body and m_mainThread are already set for the new
    // thread to read.
    m_thread = ::CreateThread(nullptr, 0, Start, this, 0, nullptr);
}

DriverThread::~DriverThread()
{
    Join();
    if (m_thread)
        ::CloseHandle(m_thread);
}

// Blocks without handling messages, so the body must not still need this thread's windows to
// answer. The thread handle stays signalled, so joining again after success returns at once.
bool DriverThread::Join(DWORD timeoutMs)
{
    return m_thread && ::WaitForSingleObject(m_thread, timeoutMs) == WAIT_OBJECT_0;
}

DWORD WINAPI DriverThread::Start(void* self)
{
    static_cast<DriverThread*>(self)->m_body();
    return 0;
}
} // namespace testsupport
