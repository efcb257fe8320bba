// The results dialog's size, layout, minimum and grip, through the real Nullnest.dll.
//
// Wine reads the display's DPI once, when a process starts, so the cases that scale with it run
// once per factor, each in a prefix set to its DPI: those of 96 in the shared prefix, those of
// 144 in a prefix of its own (run-in-dpi144-prefix.sh), picked by their names' factor. Every
// case asserts the DPI it is written for, so that none can pass in the wrong prefix.
#include "ResultsDialogRun.h"
#include "dialog/resources/resource.h"
#include "tests/support/Process.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowDriver.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace layoute2e;
using namespace testsupport;

namespace
{
int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

void StartInPrefixOf(int dpi)
{
    ASSERT_EQ(ScreenDpi(), dpi) << "the prefix must be set to " << dpi << " DPI before the process starts";
    ClearSettings();
}

// The cases that hold at 96 DPI only (the shared prefix).
class LayoutE2E : public testing::Test
{
protected:
    void SetUp() override { StartInPrefixOf(96); }
    void TearDown() override { ClearSettings(); }
};

// The cases that scale with the screen's DPI, once per factor.
class LayoutAtDpi : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { StartInPrefixOf(Dpi()); }
    void TearDown() override { ClearSettings(); }

    int Dpi() const { return GetParam(); }
    // A length in 96-DPI units as the screen shows it, and back (rounded to the nearest pixel).
    int Scaled(int units) const { return ::MulDiv(units, Dpi(), 96); }
    int Unscaled(int pixels) const { return ::MulDiv(pixels, 96, Dpi()); }
    RECT Scaled(const RECT& units) const
    {
        return RECT{Scaled(units.left), Scaled(units.top), Scaled(units.right), Scaled(units.bottom)};
    }
};

INSTANTIATE_TEST_SUITE_P(Screen, LayoutAtDpi, testing::Values(96, 144),
                         [](const testing::TestParamInfo<int>& info) { return "Dpi" + std::to_string(info.param); });

// The sizing loop takes its starting point from the position recorded with the message that
// starts it. Under Wine that position follows SetCursorPos only once the X server has reported
// the warp back, so wait until a message posted now carries the new position.
bool MoveCursorAndSettle(POINT target)
{
    ::SetCursorPos(target.x, target.y);
    return WaitUntil(
        [&]
        {
            ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
            MSG message{};
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                if (message.message == WM_NULL && message.hwnd == nullptr)
                    return message.pt.x == target.x && message.pt.y == target.y;
            return false;
        },
        3000);
}
void PressLeftButton(bool down)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &input, sizeof(input));
}

// Whether the thread of a window is in the system's size/move loop.
bool InSizingLoop(DWORD thread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return ::GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMOVESIZE);
}

// A drag as a user makes it, in real mouse input: the left button pressed where the cursor
// stands, moves in steps to `to`, the button released there. The system's loop ends when it
// finds the button up, as Windows' does, so posted moves with the button never pressed would not
// do. Answers whether the window's thread entered the sizing loop and left it again.
bool DragWithTheMouse(HWND window, POINT from, POINT to, int steps, bool& entered)
{
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    PressLeftButton(true);
    entered = WaitUntil([thread] { return InSizingLoop(thread); }, 5000);
    for (int step = 1; step <= steps; ++step)
    {
        // Absolute moves over the whole virtual screen (0 to 65535).
        INPUT move{};
        move.type = INPUT_MOUSE;
        move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        const int x = from.x + (to.x - from.x) * step / steps, y = from.y + (to.y - from.y) * step / steps;
        move.mi.dx = MulDiv(x, 65536, ::GetSystemMetrics(SM_CXSCREEN));
        move.mi.dy = MulDiv(y, 65536, ::GetSystemMetrics(SM_CYSCREEN));
        ::SendInput(1, &move, sizeof(move));
        ::Sleep(30);
    }
    ::Sleep(100);
    PressLeftButton(false);
    return WaitUntil([thread] { return !InSizingLoop(thread); }, 5000);
}
} // namespace

TEST_P(LayoutAtDpi, TheWindowReportsTheScreenDpi)
{
    auto dpiForWindow = reinterpret_cast<UINT(WINAPI*)(HWND)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    ASSERT_NE(dpiForWindow, nullptr);
    UINT dpi = 0;
    ASSERT_TRUE(RunResultsDialog([&](HWND dialog) { dpi = dpiForWindow(dialog); }));
    EXPECT_EQ(dpi, static_cast<UINT>(Dpi()));
}

// The test program is DPI aware per monitor, as Explorer is (its manifest), so that the dialog is
// tested as it runs there: a system that virtualises DPI would otherwise scale an unaware
// program's windows as bitmaps and tell it 96. Version 2 where the system knows it.
TEST_P(LayoutAtDpi, TheProgramIsDpiAwarePerMonitorAsExplorerIs)
{
    const DPI_AWARENESS_CONTEXT context = ::GetThreadDpiAwarenessContext();
    EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
    if (::IsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
    {
        EXPECT_TRUE(::AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    }
}

// The host program shows the dialog at the screen's DPI as Explorer would: its own manifest makes
// it DPI aware per monitor. Its results dialog is found among its process's windows and cancelled.
TEST_P(LayoutAtDpi, TheHostProgramShowsTheDialogAtTheScreenDpi)
{
    TempTree tree{L"EmptyA/", L"EmptyB/", L"file.txt"};
    std::wstring commandLine = L"\"" + ProgramFolder() + L"nullnest-host.exe\" \"" + tree.Root() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    ::CloseHandle(process.hThread);
    struct Search
    {
        DWORD processId;
        HWND dialog;
    } search{process.dwProcessId, nullptr};
    auto findDialog = [&]
    {
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL
            {
                auto* found = reinterpret_cast<Search*>(param);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner == found->processId && ::IsWindowVisible(window) && ::GetDlgItem(window, IDC_FOLDERS_LIST) != nullptr)
                {
                    found->dialog = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.dialog != nullptr;
    };
    const bool shown = WaitUntil(findDialog);
    UINT dpi = 0;
    if (shown)
    {
        dpi = ::GetDpiForWindow(search.dialog);
        ::PostMessageW(search.dialog, WM_COMMAND, IDCANCEL, 0);
    }
    const bool ended = ::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended)
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hProcess);
    ASSERT_TRUE(shown) << "the host showed no results dialog";
    EXPECT_TRUE(ended) << "the host did not end after Cancel";
    EXPECT_EQ(dpi, static_cast<UINT>(Dpi()));
}

TEST_P(LayoutAtDpi, FirstUseOpensAtTheTemplateSizeAndStoresTheOuterSizeOnEitherButton)
{
    for (Close close : {Close::Cancel, Close::Delete})
    {
        SCOPED_TRACE(close == Close::Delete ? "Delete" : "Cancel");
        ClearSettings();
        OpeningSizes opened;
        ASSERT_TRUE(MeasureOpening(opened, close));
        EXPECT_EQ(opened.client.cx, opened.templateClient.cx);
        EXPECT_EQ(opened.client.cy, opened.templateClient.cy);
        DWORD width = 0, height = 0;
        ASSERT_TRUE(ReadStoredSize(width, height));
        // In 96-DPI units: at 96 DPI the pixels themselves.
        EXPECT_EQ(width, static_cast<DWORD>(Unscaled(opened.outer.cx)));
        EXPECT_EQ(height, static_cast<DWORD>(Unscaled(opened.outer.cy)));
    }
}

TEST_P(LayoutAtDpi, ASavedSizeOpensAtThatSizeInTheScreensPixels)
{
    WriteSetting(kWidthValue, 600);
    WriteSetting(kHeightValue, 400);
    OpeningSizes opened;
    ASSERT_TRUE(MeasureOpening(opened));
    EXPECT_EQ(opened.outer.cx, Scaled(600));
    EXPECT_EQ(opened.outer.cy, Scaled(400));
}

TEST_F(LayoutE2E, WideningBy100MovesTheButtonsAndWidensTheListAndTheLabel)
{
    struct Shift
    {
        int id;
        int left, right; // expected change of each edge
    };
    const Shift shifts[] = {
        {IDOK, 100, 100}, {IDCANCEL, 100, 100}, {IDC_CHECK_ALL, 0, 0}, {IDC_FOUND_LABEL, 0, 100}, {IDC_FOLDERS_LIST, 0, 100},
    };
    std::vector<RECT> before, after;
    int columnWidth = -1, listClientWidth = -2;
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            MoveToTopLeft(dialog);
            for (const Shift& s : shifts)
                before.push_back(ControlRect(dialog, s.id));
            const SIZE outer = OuterSize(dialog);
            ResizeWindow(dialog, outer.cx + 100, outer.cy);
            for (const Shift& s : shifts)
                after.push_back(ControlRect(dialog, s.id));
            HWND list = Control(dialog, IDC_FOLDERS_LIST);
            columnWidth = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
            listClientWidth = ClientSize(list).cx;
        }));
    ASSERT_EQ(after.size(), std::size(shifts));
    for (size_t i = 0; i < std::size(shifts); ++i)
    {
        SCOPED_TRACE(testing::Message() << "control " << shifts[i].id);
        EXPECT_EQ(after[i].left - before[i].left, shifts[i].left);
        EXPECT_EQ(after[i].right - before[i].right, shifts[i].right);
        EXPECT_EQ(after[i].top, before[i].top);
        EXPECT_EQ(after[i].bottom, before[i].bottom);
    }
    EXPECT_EQ(columnWidth, listClientWidth);
}

TEST_F(LayoutE2E, TheColumnFillsTheListFromTheStart)
{
    int columnWidth = -1, listClientWidth = -2;
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            HWND list = Control(dialog, IDC_FOLDERS_LIST);
            columnWidth = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
            listClientWidth = ClientSize(list).cx;
        }));
    EXPECT_GT(listClientWidth, 0);
    EXPECT_EQ(columnWidth, listClientWidth);
}

// Enough rows for a vertical scroll bar: the column must then fit beside it from the first
// moment, both when the template size is used and when a stored size equal to it (which sends
// no WM_SIZE) is applied.
TEST_F(LayoutE2E, ManyRowsShowNoHorizontalScrollBarFromTheStart)
{
    OpeningSizes templateSize;
    ASSERT_TRUE(MeasureOpening(templateSize));
    for (bool stored : {false, true})
    {
        SCOPED_TRACE(stored ? "stored size equal to the template's" : "no stored size");
        ClearSettings();
        if (stored)
        {
            WriteSetting(kWidthValue, static_cast<DWORD>(templateSize.outer.cx));
            WriteSetting(kHeightValue, static_cast<DWORD>(templateSize.outer.cy));
        }
        LONG_PTR style = 0;
        int columnWidth = -1, listClientWidth = -2;
        SIZE outer{};
        ASSERT_TRUE(RunResultsDialog(40,
                                     [&](HWND dialog)
                                     {
                                         HWND list = Control(dialog, IDC_FOLDERS_LIST);
                                         style = ::GetWindowLongPtrW(list, GWL_STYLE);
                                         columnWidth = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
                                         listClientWidth = ClientSize(list).cx;
                                         outer = OuterSize(dialog);
                                     }));
        EXPECT_EQ(outer.cx, templateSize.outer.cx);
        EXPECT_EQ(outer.cy, templateSize.outer.cy);
        ASSERT_TRUE(style & WS_VSCROLL) << "40 rows overflow the list";
        EXPECT_FALSE(style & WS_HSCROLL);
        EXPECT_GT(listClientWidth, 0);
        EXPECT_LE(columnWidth, listClientWidth);
    }
}

// WM_SIZING as the system's sizing loop sends it: the proposed rectangle, in screen
// coordinates, with the edge being dragged. The minimum is 350 x 220 in 96-DPI units; so are the
// table's rectangles, which the screen sees scaled.
TEST_P(LayoutAtDpi, DraggingBelowTheMinimumKeepsTheOppositeEdge)
{
    struct Case
    {
        WPARAM side;
        RECT proposed;
        RECT result;
    };
    const Case cases[] = {
        {WMSZ_LEFT, {400, 100, 700, 400}, {350, 100, 700, 400}},
        {WMSZ_RIGHT, {400, 100, 700, 400}, {400, 100, 750, 400}},
        {WMSZ_TOP, {100, 300, 600, 400}, {100, 180, 600, 400}},
        {WMSZ_BOTTOM, {100, 300, 600, 400}, {100, 300, 600, 520}},
        {WMSZ_TOPLEFT, {400, 300, 500, 400}, {150, 180, 500, 400}},
        {WMSZ_BOTTOMRIGHT, {400, 300, 500, 400}, {400, 300, 750, 520}},
        {WMSZ_BOTTOMRIGHT, {0, 0, 400, 300}, {0, 0, 400, 300}},
    };
    std::vector<RECT> results;
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            for (const Case& c : cases)
            {
                RECT rect = Scaled(c.proposed);
                ::SendMessageW(dialog, WM_SIZING, c.side, reinterpret_cast<LPARAM>(&rect));
                results.push_back(rect);
            }
        }));
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(testing::Message() << "side " << cases[i].side);
        const RECT expected = Scaled(cases[i].result);
        EXPECT_EQ(results[i].left, expected.left);
        EXPECT_EQ(results[i].top, expected.top);
        EXPECT_EQ(results[i].right, expected.right);
        EXPECT_EQ(results[i].bottom, expected.bottom);
    }
}

TEST_F(LayoutE2E, MaximisingHidesTheGripAndRestoringShowsIt)
{
    bool hadGrip = false, shown = false, enabled = false, inCorner = false;
    bool zoomed = false, hiddenWhileZoomed = false, disabledWhileZoomed = false;
    bool shownAgain = false, enabledAgain = false;
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            HWND grip = SizeGripOf(dialog);
            hadGrip = grip != nullptr;
            if (!grip)
                return;
            shown = ::IsWindowVisible(grip) != FALSE;
            enabled = ::IsWindowEnabled(grip) != FALSE;
            RECT rect{};
            ::GetWindowRect(grip, &rect);
            ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
            const SIZE client = ClientSize(dialog);
            inCorner = rect.right == client.cx && rect.bottom == client.cy;

            ::ShowWindow(dialog, SW_MAXIMIZE);
            ::SendMessageW(dialog, WM_NULL, 0, 0);
            zoomed = ::IsZoomed(dialog) != FALSE;
            hiddenWhileZoomed = !::IsWindowVisible(grip);
            disabledWhileZoomed = !::IsWindowEnabled(grip);

            ::ShowWindow(dialog, SW_RESTORE);
            ::SendMessageW(dialog, WM_NULL, 0, 0);
            shownAgain = ::IsWindowVisible(grip) != FALSE;
            enabledAgain = ::IsWindowEnabled(grip) != FALSE;
        }));
    ASSERT_TRUE(hadGrip);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(inCorner);
    ASSERT_TRUE(zoomed);
    EXPECT_TRUE(hiddenWhileZoomed);
    EXPECT_TRUE(disabledWhileZoomed);
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(enabledAgain);
}

TEST_P(LayoutAtDpi, AResizedDialogStoresItsNewSizeIn96DpiUnitsAndOpensAtItNextTime)
{
    ASSERT_TRUE(RunResizedTo(Scaled(640), Scaled(480)));
    DWORD width = 0, height = 0;
    ASSERT_TRUE(ReadStoredSize(width, height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    OpeningSizes opened;
    ASSERT_TRUE(MeasureOpening(opened));
    EXPECT_EQ(opened.outer.cx, Scaled(640));
    EXPECT_EQ(opened.outer.cy, Scaled(480));
}

// The gaps are held in 96-DPI units; scaled back they give the template's distances (within the
// rounding of one round trip).
TEST_P(LayoutAtDpi, ControlsKeepTheirTemplateDistancesToTheCornerAfterAResize)
{
    struct Gap
    {
        int id;
        bool right, bottom; // which distances follow the corner
    };
    const Gap gaps[] = {
        {IDOK, true, true},
        {IDCANCEL, true, true},
        {IDC_FOUND_LABEL, true, false},
        {IDC_FOLDERS_LIST, true, true},
    };
    std::vector<std::pair<SIZE, SIZE>> distances; // before, after
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            MoveToTopLeft(dialog);
            std::vector<SIZE> before;
            for (const Gap& g : gaps)
            {
                const RECT rect = ControlRect(dialog, g.id);
                const SIZE client = ClientSize(dialog);
                before.push_back(SIZE{client.cx - rect.right, client.cy - rect.bottom});
            }
            ResizeWindow(dialog, 1000, 700);
            for (size_t i = 0; i < std::size(gaps); ++i)
            {
                const RECT rect = ControlRect(dialog, gaps[i].id);
                const SIZE client = ClientSize(dialog);
                distances.push_back({before[i], SIZE{client.cx - rect.right, client.cy - rect.bottom}});
            }
        }));
    ASSERT_EQ(distances.size(), std::size(gaps));
    for (size_t i = 0; i < std::size(gaps); ++i)
    {
        SCOPED_TRACE(testing::Message() << "control " << gaps[i].id);
        if (gaps[i].right)
        {
            EXPECT_LE(std::abs(distances[i].second.cx - distances[i].first.cx), 1);
        }
        if (gaps[i].bottom)
        {
            EXPECT_LE(std::abs(distances[i].second.cy - distances[i].first.cy), 1);
        }
    }
}

// The scroll bar metrics of a window are already in its DPI's pixels: the grip is one scroll bar
// wide and high, not scaled once more.
TEST_P(LayoutAtDpi, TheGripIsOneScrollBarWideAndHigh)
{
    auto metricsForDpi = reinterpret_cast<int(WINAPI*)(int, UINT)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    ASSERT_NE(metricsForDpi, nullptr);
    SIZE grip{};
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            if (HWND window = SizeGripOf(dialog))
                grip = OuterSize(window);
        }));
    EXPECT_EQ(grip.cx, metricsForDpi(SM_CXVSCROLL, Dpi()));
    EXPECT_EQ(grip.cy, metricsForDpi(SM_CYHSCROLL, Dpi()));
}

// A real drag through the system's sizing loop, as a user makes it with the mouse on the frame:
// the loop follows the cursor, sends WM_SIZING with each proposed rectangle and applies what the
// dialog gives back.
TEST_F(LayoutE2E, DraggingTheFrameThroughTheSizingLoopStopsAtTheMinimum)
{
    struct Case
    {
        const char* what;
        WPARAM side;
        int dx, dy; // how far the cursor goes from the grabbed edge
    };
    // The dialog starts at 500 x 300 at (300, 200); each drag asks for far less than 350 x 220.
    const Case cases[] = {
        {"left edge to the right", WMSZ_LEFT, 400, 0},
        {"right edge to the left", WMSZ_RIGHT, -400, 0},
        {"top edge down", WMSZ_TOP, 0, 250},
        {"bottom right corner up and left", WMSZ_BOTTOMRIGHT, -400, -250},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RECT before{}, after{};
        bool settled = false, entered = false, left = false;
        ASSERT_TRUE(RunResultsDialog(
            [&](HWND dialog)
            {
                ::SetWindowPos(dialog, nullptr, 300, 200, 500, 300, SWP_NOZORDER | SWP_NOACTIVATE);
                ::SendMessageW(dialog, WM_NULL, 0, 0);
                ::GetWindowRect(dialog, &before);
                // A point on the sizing border of that side (the frame is wider than 2 pixels).
                POINT start{(before.left + before.right) / 2, (before.top + before.bottom) / 2};
                if (c.side == WMSZ_LEFT || c.side == WMSZ_BOTTOMLEFT || c.side == WMSZ_TOPLEFT)
                    start.x = before.left + 1;
                if (c.side == WMSZ_RIGHT || c.side == WMSZ_BOTTOMRIGHT || c.side == WMSZ_TOPRIGHT)
                    start.x = before.right - 2;
                if (c.side == WMSZ_TOP || c.side == WMSZ_TOPLEFT || c.side == WMSZ_TOPRIGHT)
                    start.y = before.top + 1;
                if (c.side == WMSZ_BOTTOM || c.side == WMSZ_BOTTOMLEFT || c.side == WMSZ_BOTTOMRIGHT)
                    start.y = before.bottom - 2;
                settled = MoveCursorAndSettle(start);
                if (!settled)
                    return;
                left = DragWithTheMouse(dialog, start, POINT{start.x + c.dx, start.y + c.dy}, 8, entered);
                ::SendMessageW(dialog, WM_NULL, 0, 0);
                ::GetWindowRect(dialog, &after);
            }));
        ASSERT_TRUE(settled) << "the cursor did not reach the frame";
        ASSERT_TRUE(entered) << "the sizing loop did not start";
        ASSERT_TRUE(left) << "the sizing loop did not end";
        const bool leftSide = c.side == WMSZ_LEFT, topSide = c.side == WMSZ_TOP;
        if (c.dx != 0)
        {
            EXPECT_EQ(after.right - after.left, 350);
            EXPECT_EQ(leftSide ? after.right : after.left, leftSide ? before.right : before.left) << "opposite edge";
        }
        if (c.dy != 0)
        {
            EXPECT_EQ(after.bottom - after.top, 220);
            EXPECT_EQ(topSide ? after.bottom : after.top, topSide ? before.bottom : before.top) << "opposite edge";
        }
    }
}

// A press on the grip and a drag, as real mouse input: the dialog grows from its bottom-right
// corner, and the grip stays in the corner at its own size.
TEST_F(LayoutE2E, DraggingTheGripResizesTheDialog)
{
    RECT before{}, after{}, gripBefore{}, gripAfter{};
    SIZE clientAfter{};
    bool settled = false;
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            ::SetWindowPos(dialog, nullptr, 300, 200, 500, 300, SWP_NOZORDER | SWP_NOACTIVATE);
            ::SendMessageW(dialog, WM_NULL, 0, 0);
            ::GetWindowRect(dialog, &before);
            HWND grip = SizeGripOf(dialog);
            if (!grip)
                return;
            ::GetWindowRect(grip, &gripBefore);
            const POINT start{(gripBefore.left + gripBefore.right) / 2, (gripBefore.top + gripBefore.bottom) / 2};
            settled = MoveCursorAndSettle(start);
            if (!settled)
                return;
            bool entered = false;
            DragWithTheMouse(dialog, start, POINT{start.x + 120, start.y + 60}, 5, entered);
            ::SendMessageW(dialog, WM_NULL, 0, 0);
            ::GetWindowRect(dialog, &after);
            ::GetWindowRect(grip, &gripAfter);
            clientAfter = ClientSize(dialog);
            ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&gripAfter), 2);
        }));
    ASSERT_TRUE(settled);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_NEAR(after.right - before.right, 120, 1);
    EXPECT_NEAR(after.bottom - before.bottom, 60, 1);
    EXPECT_EQ(gripAfter.right, clientAfter.cx);
    EXPECT_EQ(gripAfter.bottom, clientAfter.cy);
    EXPECT_EQ(gripAfter.right - gripAfter.left, gripBefore.right - gripBefore.left);
}
