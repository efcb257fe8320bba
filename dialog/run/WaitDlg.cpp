#include "dialog/run/WaitDlg.h"

#include "dialog/resources/resource.h"
#include "winkit/Module.h"

#include <algorithm>
#include <utility>

namespace
{
constexpr wchar_t kEllipsis[] = L"...";

bool IsHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

WaitDlg* BoundObject(HWND window)
{
    return reinterpret_cast<WaitDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
}
} // namespace

int WaitLabelFontHeight(int logPixelsY)
{
    return -(10 * logPixelsY) / 96;
}

bool WaitDlg::Open(HWND owner)
{
    Close();
    m_window = ::CreateDialogParamW(winkit::ResourceModule(), MAKEINTRESOURCEW(IDD_WAIT_DIALOG), owner, WaitDlgProc, 0);
    if (!m_window)
        return false;
    ::SetWindowLongPtrW(m_window, DWLP_USER, reinterpret_cast<LONG_PTR>(this));
    m_timer = ::SetTimer(m_window, kRefreshTimer, kRefreshMs, nullptr);
    return true;
}

void WaitDlg::Close()
{
    if (m_window)
    {
        if (m_timer)
            ::KillTimer(m_window, m_timer);
        ::SetWindowLongPtrW(m_window, DWLP_USER, 0);
        ::DestroyWindow(m_window);
    }
    m_timer = 0;
    m_window = nullptr;
    m_font.reset();
}

void WaitDlg::ReportFolder(const wchar_t* path)
{
    m_currentFolder = path ? path : L"";
    if (m_pendingText.empty())
    {
        m_pendingText = m_currentFolder;
        return;
    }
    // Within one refresh period the label shows what the folders reported have in common.
    size_t common = 0;
    const size_t limit = std::min(m_pendingText.size(), m_currentFolder.size());
    while (common < limit && m_pendingText[common] == m_currentFolder[common])
        ++common;
    if (common == m_pendingText.size() && common == m_currentFolder.size())
        return;
    // Never cut a surrogate pair in half.
    if (common > 0 && IsHighSurrogate(m_pendingText[common - 1]))
        --common;
    m_pendingText.resize(common);
    m_pendingText += kEllipsis;
}

bool WaitDlg::IsAborted()
{
    MSG message{};
    // PeekMessage itself may run the procedure, for a message sent from another thread: a failure
    // kept there is thrown after the next message, or at the end.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        if (message.message == WM_QUIT)
        {
            // The host's own loop must still see it, also when a failure leaves here.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            m_cancelled = true;
            m_failure.Rethrow();
            return true;
        }
        // Keyboard navigation of the window; Esc becomes IDCANCEL.
        if (!m_window || !::IsDialogMessageW(m_window, &message))
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        m_failure.Rethrow();
    }
    m_failure.Rethrow();
    return m_cancelled;
}

void WaitDlg::Refresh()
{
    std::wstring text;
    text.swap(m_pendingText);
    if (text.empty())
        text = m_currentFolder;
    if (text.empty() || text == m_displayText)
        return;
    m_displayText = std::move(text);
    if (HWND label = ::GetDlgItem(m_window, IDC_WAIT_PATH))
    {
        // The label draws itself from the display text; its window text carries the same words
        // for screen readers and other tools that read controls.
        ::SetWindowTextW(label, m_displayText.c_str());
        ::InvalidateRect(label, nullptr, TRUE);
    }
}

void WaitDlg::DrawLabel(const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    if (!m_font)
    {
        m_font.reset(::CreateFontW(WaitLabelFontHeight(::GetDeviceCaps(dc, LOGPIXELSY)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                                   DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
    }
    HGDIOBJ previous = m_font ? ::SelectObject(dc, m_font.get()) : nullptr;
    RECT rect = item.rcItem;
    // The control's own background erase has cleared the rectangle.
    ::DrawTextW(dc, m_displayText.c_str(), -1, &rect, DT_SINGLELINE | DT_END_ELLIPSIS);
    if (previous)
        ::SelectObject(dc, previous);
}

INT_PTR CALLBACK WaitDlg::WaitDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WaitDlg* self = BoundObject(window);
    // Only a bound object can throw (copying the folder's text can run out of memory): without
    // one no handler runs. The scan's next IsAborted throws what was kept.
    if (!self)
        return HandleMessage(nullptr, message, wParam, lParam);
    return self->m_failure.Guard([&] { return HandleMessage(self, message, wParam, lParam); }, INT_PTR{FALSE}, [] {});
}

INT_PTR WaitDlg::HandleMessage(WaitDlg* self, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_TIMER:
        if (self)
            self->Refresh();
        return TRUE;
    case WM_COMMAND:
        // The Cancel button, Esc and the window's Close command all arrive as IDCANCEL.
        if (LOWORD(wParam) == IDCANCEL && self)
        {
            self->m_cancelled = true;
            return TRUE;
        }
        return FALSE;
    case WM_DRAWITEM:
        if (!self || !lParam)
            return FALSE;
        self->DrawLabel(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return FALSE;
    default:
        return FALSE;
    }
}
