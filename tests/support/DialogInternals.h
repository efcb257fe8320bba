#pragma once
// The inner state of the dialog library's windows, for tests and benchmarks: the product's
// classes name these views as friends instead of carrying accessors that only tests call.
#include "dialog/results/NullnestDlg.h"
#include "dialog/run/WaitDlg.h"

#include <list>
#include <string>
#include <vector>

class NullnestDlgInspection
{
public:
    explicit NullnestDlgInspection(NullnestDlg& dialog) : m_dialog(dialog) {}

    const std::vector<std::wstring>& Roots() const { return m_dialog.m_roots; }
    int SkippedLinks() const { return m_dialog.m_skippedLinks; }
    const std::vector<std::wstring>& Unusable() const { return m_dialog.m_unusable; }
    bool FromBackground() const { return m_dialog.m_background; }
    // What the scan fills before the dialog opens.
    std::list<std::wstring>& Found() const { return m_dialog.m_found; }

private:
    NullnestDlg& m_dialog;
};

class WaitDlgInspection
{
public:
    explicit WaitDlgInspection(const WaitDlg& wait) : m_wait(wait) {}

    HWND Window() const { return m_wait.m_window; }
    bool Cancelled() const { return m_wait.m_cancelled; }
    const std::wstring& CurrentFolder() const { return m_wait.m_currentFolder; }
    const std::wstring& PendingText() const { return m_wait.m_pendingText; }
    const std::wstring& DisplayText() const { return m_wait.m_displayText; }
    // The label's font; null until the label was first drawn.
    HFONT LabelFont() const { return m_wait.m_font.get(); }

private:
    const WaitDlg& m_wait;
};

inline NullnestDlgInspection Inspect(NullnestDlg& dialog)
{
    return NullnestDlgInspection(dialog);
}

inline WaitDlgInspection Inspect(const WaitDlg& wait)
{
    return WaitDlgInspection(wait);
}
