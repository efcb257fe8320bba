#pragma once
// The small modeless window that shows which folder the scan is in and offers Cancel. The scan
// runs on the caller's UI thread, so the same object keeps that thread's windows alive: each
// IsAborted pumps every pending message of the thread.
//
// ReportFolder only merges strings; the label is redrawn from a 100 ms timer, and only when its
// text changed, so that a fast scan of many small folders does not spend its time painting.
#include "dialog/engine/MAbortBase.h"
#include "winkit/KeptFailure.h"
#include "winkit/UniqueHandle.h"

#include <windows.h>
#include <string>

class WaitDlg final : public MAbortBase
{
public:
    static constexpr UINT_PTR kRefreshTimer = 1;
    static constexpr UINT kRefreshMs = 100;

    WaitDlg() = default;
    WaitDlg(const WaitDlg&) = delete;
    WaitDlg& operator=(const WaitDlg&) = delete;
    // Closes the window when the scan unwinds with an exception.
    ~WaitDlg() { Close(); }

    // Creates the window from this library's template, owned by `owner` (may be null), and
    // starts the refresh timer. False when the window cannot be created: the object then works
    // without a window.
    bool Open(HWND owner);
    void Close();

    // The scan entered `path`.
    void ReportFolder(const wchar_t* path) override;
    // Handles every pending message of the thread; true once the user cancelled or the thread
    // was asked to quit (the quit message is posted again for the host's own loop). An exception
    // that the window's procedure kept leaves here, on the scan's own stack.
    bool IsAborted() override;

    // Throws nothing: an exception of a handler is kept by the object and thrown again by the
    // next IsAborted, instead of unwinding through the window manager.
    static INT_PTR CALLBACK WaitDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // The tests' view of the window, the texts and the font.
    friend class WaitDlgInspection;

    static INT_PTR HandleMessage(WaitDlg* self, UINT message, WPARAM wParam, LPARAM lParam);
    void Refresh();
    void DrawLabel(const DRAWITEMSTRUCT& item);

    HWND m_window = nullptr;
    bool m_cancelled = false;
    std::wstring m_currentFolder;
    std::wstring m_pendingText;
    std::wstring m_displayText;
    UINT_PTR m_timer = 0;
    winkit::UniqueHfont m_font;
    winkit::KeptFailure m_failure;
};

// The label's font height for a device context of `logPixelsY`: 10 pixels at 96 DPI, as a
// character height (negative), truncated toward zero.
int WaitLabelFontHeight(int logPixelsY);
