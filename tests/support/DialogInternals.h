#pragma once
// The inner state of the dialog library's pass and progress window, for tests: the product's
// classes name these views as friends instead of carrying accessors that only tests call.
#include "dialog/run/NullnestPass.h"
#include "dialog/run/WaitDlg.h"

#include <string>
#include <vector>

class NullnestPassInspection
{
public:
    explicit NullnestPassInspection(const NullnestPass& pass) : m_pass(pass) {}

    const std::vector<std::wstring>& Roots() const { return m_pass.m_roots; }
    int SkippedLinks() const { return m_pass.m_skippedLinks; }
    const std::vector<std::wstring>& Unusable() const { return m_pass.m_unusable; }
    bool FromBackground() const { return m_pass.m_background; }

private:
    const NullnestPass& m_pass;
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

inline NullnestPassInspection Inspect(const NullnestPass& pass)
{
    return NullnestPassInspection(pass);
}

inline WaitDlgInspection Inspect(const WaitDlg& wait)
{
    return WaitDlgInspection(wait);
}
