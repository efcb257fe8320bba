#include "host/AutoPilot.h"

#include "dialog/resources/resource.h"
#include "host/Screenshot.h"
#include "host/WindowInfo.h"

#include <cstdio>
#include <set>
#include <vector>

namespace
{
bool ClickButton(HWND parent, int id)
{
    HWND button = ::GetDlgItem(parent, id);
    if (!button || !::IsWindowEnabled(button))
        return false;
    ::PostMessageW(button, BM_CLICK, 0, 0);
    return true;
}
} // namespace

AutoPilot::AutoPilot(std::wstring screenshotFolder, bool confirmDelete)
    : m_folder(std::move(screenshotFolder)), m_confirmDelete(confirmDelete), m_mainThread(::GetCurrentThreadId())
{
    m_stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Without its stop event the thread would never end: no watching then.
    if (m_stop)
        m_thread.reset(::CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr));
}

AutoPilot::~AutoPilot()
{
    if (!m_thread)
        return;
    ::SetEvent(m_stop.get());
    ::WaitForSingleObject(m_thread.get(), INFINITE);
}

DWORD WINAPI AutoPilot::ThreadProc(void* self)
{
    static_cast<AutoPilot*>(self)->Watch();
    return 0;
}

void AutoPilot::Watch()
{
    std::set<HWND> answered;
    while (::WaitForSingleObject(m_stop.get(), 100) == WAIT_TIMEOUT)
    {
        std::vector<HWND> windows;
        ::EnumThreadWindows(
            m_mainThread,
            [](HWND w, LPARAM p) -> BOOL
            {
                // Captioned windows only: tooltips and other helpers are top-level windows too.
                if (::IsWindowVisible(w) && (::GetWindowLongW(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
                    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        for (HWND window : windows)
            if (answered.insert(window).second)
                Answer(window);
    }
}

void AutoPilot::Answer(HWND window)
{
    // The title is read before the wait: a window that closes by itself (the progress window of
    // a short scan) may be gone after it, and a picture of it then shows nothing of it.
    const std::wstring title = nnhost::WindowText(window);
    ::Sleep(300); // let the window paint before it is pictured
    std::wprintf(L"autopilot: window \"%ls\"\n", title.c_str());
    if (!m_folder.empty())
    {
        std::wstring name = std::to_wstring(m_shots + 1) + L"-";
        for (wchar_t c : title.empty() ? std::wstring(L"untitled") : title)
            name += (iswalnum(c) ? c : L'_');
        if (nnhost::SaveScreenshot(m_folder + L"\\" + name + L".bmp", window))
            ++m_shots;
        else
            std::wprintf(L"autopilot: no picture of \"%ls\": it closed before it could be taken\n", title.c_str());
    }
    if (nnhost::ClassName(window) != L"#32770")
        return;
    if (::GetDlgItem(window, IDC_FOLDERS_LIST))
    {
        // The results dialog: Delete only when asked to, Cancel otherwise, and Cancel also
        // when Delete is disabled (nothing found, or nothing ticked), or the pass never ends.
        if (!(m_confirmDelete && ClickButton(window, IDOK)))
            ClickButton(window, IDCANCEL);
        return;
    }
    if (::GetDlgItem(window, IDC_WAIT_PATH))
        return; // the progress window: it closes by itself when the scan ends
    // Notices, reports and confirmations: Yes when deletion was asked for, else the harmless way.
    if (m_confirmDelete && ClickButton(window, IDYES))
        return;
    if (!ClickButton(window, IDOK) && !ClickButton(window, IDCLOSE) && !ClickButton(window, IDNO))
        ClickButton(window, IDCANCEL);
}
