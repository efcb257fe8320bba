// The progress window: the merged label text, the refresh on the timer, the label's font, and
// the message pump that keeps the thread's windows alive and honours cancel and quit.
#include "dialog/resources/resource.h"
#include "dialog/run/WaitDlg.h"
#include "tests/support/AllocationSweep.h"
#include "tests/support/DialogInternals.h"
#include "tests/support/WindowDriver.h"
#include "winkit/Module.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using namespace testsupport;
using sweep::FailingAllocation;

namespace
{
// Pumps the thread through the object for about `ms` milliseconds.
void PumpFor(WaitDlg& wait, DWORD ms)
{
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < ms)
    {
        wait.IsAborted();
        ::Sleep(5);
    }
}

bool LabelNeedsPaint(HWND window)
{
    return ::GetUpdateRect(::GetDlgItem(window, IDC_WAIT_PATH), nullptr, FALSE) != FALSE;
}

void Tick(HWND window)
{
    ::SendMessageW(window, WM_TIMER, WaitDlg::kRefreshTimer, 0);
}
} // namespace

TEST(WaitDlg, ReportsWithinOnePeriodMergeToTheirCommonBeginning)
{
    const std::wstring smileA = L"X\xD83D\xDE00";
    const std::wstring smileB = L"X\xD83D\xDE01";
    struct Case
    {
        std::vector<std::wstring> reports;
        std::wstring pending;
    };
    const Case cases[] = {
        {{L"C:\\A"}, L"C:\\A"},
        {{L"C:\\A", L"C:\\A"}, L"C:\\A"},
        {{L"C:\\Data\\Photos\\2019", L"C:\\Data\\Photos\\2020"}, L"C:\\Data\\Photos\\20..."},
        {{L"C:\\Data\\Photos\\2019", L"C:\\Data\\Photos\\2020", L"C:\\Data\\Music"}, L"C:\\Data\\..."},
        {{L"C:\\AB", L"C:\\A"}, L"C:\\A..."},
        {{L"C:\\A", L"D:\\B"}, L"..."},
        // Paths that differ in the second half of a surrogate pair are cut before the pair.
        {{smileA, smileB}, L"X..."},
        {{smileA + L"a", smileA + L"b"}, smileA + L"..."},
    };
    for (const Case& c : cases)
    {
        WaitDlg wait;
        for (const std::wstring& path : c.reports)
            wait.ReportFolder(path.c_str());
        EXPECT_EQ(Inspect(wait).PendingText(), c.pending) << c.reports.size();
        EXPECT_EQ(Inspect(wait).CurrentFolder(), c.reports.back());
        EXPECT_TRUE(Inspect(wait).DisplayText().empty()) << "reporting draws nothing";
    }
}

TEST(WaitDlg, OpensAtTheTemplatePositionWithABlankLabel)
{
    WaitDlg wait;
    ASSERT_TRUE(wait.Open(nullptr));
    HWND window = Inspect(wait).Window();
    EXPECT_EQ(WindowText(window), L"Scanning for empty folders");
    EXPECT_TRUE(::IsWindowVisible(window));
    RECT rect{};
    ::GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(ControlText(window, IDC_WAIT_PATH), L"");
    EXPECT_EQ(ControlText(window, IDCANCEL), L"Cancel");
    wait.Close();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(Inspect(wait).Window(), nullptr);
}

TEST(WaitDlg, TheTimerShowsTheTextAndRepaintsOnlyChanges)
{
    WaitDlg wait;
    ASSERT_TRUE(wait.Open(nullptr));
    HWND window = Inspect(wait).Window();
    HWND label = ::GetDlgItem(window, IDC_WAIT_PATH);

    // The real 100 ms timer.
    wait.ReportFolder(L"C:\\First");
    PumpFor(wait, 400);
    EXPECT_EQ(Inspect(wait).DisplayText(), L"C:\\First");
    EXPECT_EQ(ControlText(window, IDC_WAIT_PATH), L"C:\\First");
    EXPECT_TRUE(Inspect(wait).PendingText().empty());

    // Nothing reported since: the label keeps the current folder and is not invalidated.
    ::UpdateWindow(label);
    ASSERT_FALSE(LabelNeedsPaint(window));
    Tick(window);
    EXPECT_FALSE(LabelNeedsPaint(window));
    EXPECT_EQ(Inspect(wait).DisplayText(), L"C:\\First");

    wait.ReportFolder(L"C:\\Data\\Photos\\2019");
    wait.ReportFolder(L"C:\\Data\\Photos\\2020");
    Tick(window);
    EXPECT_TRUE(LabelNeedsPaint(window));
    EXPECT_EQ(Inspect(wait).DisplayText(), L"C:\\Data\\Photos\\20...");

    // The next tick without reports falls back to the current folder.
    ::UpdateWindow(label);
    Tick(window);
    EXPECT_EQ(Inspect(wait).DisplayText(), L"C:\\Data\\Photos\\2020");
    EXPECT_TRUE(LabelNeedsPaint(window));
}

TEST(WaitDlg, TheLabelIsDrawnInItsOwnFont)
{
    WaitDlg wait;
    ASSERT_TRUE(wait.Open(nullptr));
    EXPECT_EQ(Inspect(wait).LabelFont(), nullptr) << "created at the first drawing";
    wait.ReportFolder(L"C:\\Folder");
    Tick(Inspect(wait).Window());
    ::UpdateWindow(::GetDlgItem(Inspect(wait).Window(), IDC_WAIT_PATH));
    ASSERT_NE(Inspect(wait).LabelFont(), nullptr);
    LOGFONTW font{};
    ASSERT_EQ(::GetObjectW(Inspect(wait).LabelFont(), sizeof(font), &font), static_cast<int>(sizeof(font)));
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // 10 pixels at the test prefix's 96 DPI (the height rule at other DPIs has its own test).
    ASSERT_EQ(dpi, 96);
    EXPECT_EQ(font.lfHeight, -10);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(font.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_FALSE(font.lfItalic || font.lfUnderline || font.lfStrikeOut);
    EXPECT_STREQ(font.lfFaceName, L"Segoe UI");
}

TEST(WaitDlg, FontHeightIsTenPixelsAt96Dpi)
{
    EXPECT_EQ(WaitLabelFontHeight(96), -10);
    EXPECT_EQ(WaitLabelFontHeight(144), -15);
    EXPECT_EQ(WaitLabelFontHeight(120), -12); // 12.5, truncated toward zero
    EXPECT_EQ(WaitLabelFontHeight(192), -20);
}

TEST(WaitDlg, CancelHandledDuringTheCallIsReportedByIt)
{
    WaitDlg wait;
    ASSERT_TRUE(wait.Open(nullptr));
    EXPECT_FALSE(wait.IsAborted());
    ::PostMessageW(::GetDlgItem(Inspect(wait).Window(), IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(wait.IsAborted());
    // One-way.
    EXPECT_TRUE(wait.IsAborted());
    EXPECT_TRUE(Inspect(wait).Cancelled());
}

TEST(WaitDlg, AQuitMessageStopsTheScanAndStaysInTheQueue)
{
    for (bool withWindow : {true, false})
    {
        WaitDlg wait;
        if (withWindow)
            ASSERT_TRUE(wait.Open(nullptr));
        ::PostQuitMessage(7);
        EXPECT_TRUE(wait.IsAborted()) << withWindow;
        EXPECT_TRUE(Inspect(wait).Cancelled());
        wait.Close();
        MSG message{};
        ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << withWindow;
        EXPECT_EQ(message.wParam, 7u);
    }
}

namespace
{
int g_threadTimerCalls = 0;
void CALLBACK CountThreadTimer(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_threadTimerCalls;
}
} // namespace

TEST(WaitDlg, OtherWindowsOfTheThreadStayAlive)
{
    WaitDlg wait;
    g_threadTimerCalls = 0;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, CountThreadTimer);
    ::Sleep(60);
    EXPECT_FALSE(wait.IsAborted());
    ::KillTimer(nullptr, timer);
    EXPECT_GT(g_threadTimerCalls, 0);
}

TEST(WaitDlg, WindowWithoutItsObjectIgnoresItsMessages)
{
    HWND window =
        ::CreateDialogParamW(winkit::ResourceModule(), MAKEINTRESOURCEW(IDD_WAIT_DIALOG), nullptr, WaitDlg::WaitDlgProc, 0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WaitDlg::WaitDlgProc(window, WM_TIMER, 1, 0), TRUE);
    EXPECT_EQ(WaitDlg::WaitDlgProc(window, WM_COMMAND, IDCANCEL, 0), FALSE);
    DRAWITEMSTRUCT item{};
    EXPECT_EQ(WaitDlg::WaitDlgProc(window, WM_DRAWITEM, IDC_WAIT_PATH, reinterpret_cast<LPARAM>(&item)), FALSE);
    ::DestroyWindow(window);
}

// Running out of memory while the timer copies the folder's text must not unwind through the
// window manager (which may swallow the exception or end the thread): the procedure keeps it,
// and the scan's next IsAborted throws it on the scan's own stack, once.
TEST(WaitDlg, AnExceptionInTheProcedureStaysInsideAndLeavesFromIsAborted)
{
    WaitDlg wait;
    ASSERT_TRUE(wait.Open(nullptr));
    HWND window = Inspect(wait).Window();
    const std::wstring path = L"C:\\" + std::wstring(20000, L'x');
    wait.ReportFolder(path.c_str());
    // The first tick takes the pending text as it is; the second copies the current folder.
    Tick(window);
    ASSERT_EQ(Inspect(wait).DisplayText(), path);
    const int refusedBefore = FailingAllocation::Refused();
    {
        FailingAllocation outOfMemory(path.size() * sizeof(wchar_t));
        EXPECT_NO_THROW(WaitDlg::WaitDlgProc(window, WM_TIMER, WaitDlg::kRefreshTimer, 0));
    }
    ASSERT_EQ(FailingAllocation::Refused() - refusedBefore, 1) << "the copy of the folder's text was refused";
    EXPECT_THROW(wait.IsAborted(), std::bad_alloc);
    EXPECT_FALSE(wait.IsAborted()) << "thrown once";
    EXPECT_EQ(Inspect(wait).DisplayText(), path);
}
