// The results dialog on a 144-DPI screen. Runs in a Wine prefix of its own whose display DPI is
// 144 (run-in-dpi144-prefix.sh), so that the other tests keep seeing 96.
#include "ResultsDialogRun.h"
#include "dialog/resources/resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

using namespace layoute2e;

namespace
{
int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// A failed assertion in SetUp makes gtest skip the test body, so no case measures anything at
// another DPI; TearDown still runs. Clearing on both sides keeps a size stored by one case from
// becoming the opening size of the next.
class LayoutAt144 : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(ScreenDpi(), 144) << "the prefix must be set to 144 DPI before the process starts";
        ClearSettings();
    }
    void TearDown() override { ClearSettings(); }
};
} // namespace

TEST_F(LayoutAt144, TheWindowReportsTheScreenDpi)
{
    // Looked up at run time, so a user32.dll without this function gives a null pointer and a
    // failed assertion instead of a test program that cannot load.
    auto dpiForWindow = reinterpret_cast<UINT(WINAPI*)(HWND)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    ASSERT_NE(dpiForWindow, nullptr);
    // Stays 0 if the callback never runs, which the final comparison would reject.
    UINT dpi = 0;
    ASSERT_TRUE(RunResultsDialog([&](HWND dialog) { dpi = dpiForWindow(dialog); }));
    EXPECT_EQ(dpi, 144u);
}

TEST_F(LayoutAt144, ASaved600By400OpensAt900By600)
{
    // The settings hold 96-DPI units, so at 144 each length grows by 144/96: 600 becomes 900 and
    // 400 becomes 600.
    WriteSetting(kWidthValue, 600);
    WriteSetting(kHeightValue, 400);
    OpeningSizes opened;
    ASSERT_TRUE(MeasureOpening(opened));
    EXPECT_EQ(opened.outer.cx, 900);
    EXPECT_EQ(opened.outer.cy, 600);
}

TEST_F(LayoutAt144, ADialogClosedAt900By600Stores600By400)
{
    // The reverse conversion, on closing: 900 * 96 / 144 = 600 and 600 * 96 / 144 = 400.
    ASSERT_TRUE(RunResizedTo(900, 600));
    DWORD width = 0, height = 0;
    ASSERT_TRUE(ReadStoredSize(width, height));
    EXPECT_EQ(width, 600u);
    EXPECT_EQ(height, 400u);
}

TEST_F(LayoutAt144, FirstUseOpensAtTheTemplateSizeAndStoresItIn96DpiUnits)
{
    // SetUp has removed any stored size, so the dialog has only its template to go by.
    OpeningSizes opened;
    ASSERT_TRUE(MeasureOpening(opened));
    EXPECT_EQ(opened.client.cx, opened.templateClient.cx);
    EXPECT_EQ(opened.client.cy, opened.templateClient.cy);
    DWORD width = 0, height = 0;
    ASSERT_TRUE(ReadStoredSize(width, height));
    // Adding 72, half the divisor, rounds to the nearest unit: 901 pixels are 600.67 units and
    // give 601, where plain division would give 600.
    EXPECT_EQ(width, static_cast<DWORD>((opened.outer.cx * 96 + 72) / 144));
    EXPECT_EQ(height, static_cast<DWORD>((opened.outer.cy * 96 + 72) / 144));
}

// The gaps were recorded at 144 in 96-DPI units; scaled back they give the template's distances
// (within the rounding of one round trip).
TEST_F(LayoutAt144, ControlsKeepTheirTemplateDistancesToTheCornerAfterAResize)
{
    struct Gap
    {
        int id;
        // The label stretches sideways only, so its distance to the bottom grows with the dialog
        // and is not checked.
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
    // The loop below indexes by gap, so every control must have been measured.
    ASSERT_EQ(distances.size(), std::size(gaps));
    for (size_t i = 0; i < std::size(gaps); ++i)
    {
        SCOPED_TRACE(testing::Message() << "control " << gaps[i].id);
        if (gaps[i].right)
        {
            // One pixel is what rounding to whole units can cost: a gap of 10 pixels is 6.67
            // units, kept as 7, which scales back to 10.5 and rounds to 11.
            EXPECT_LE(std::abs(distances[i].second.cx - distances[i].first.cx), 1);
        }
        if (gaps[i].bottom)
        {
            EXPECT_LE(std::abs(distances[i].second.cy - distances[i].first.cy), 1);
        }
    }
}

// The scroll bar metrics of a 144-DPI window are already 144-DPI pixels: the grip is one scroll
// bar wide and high, not half as big again.
TEST_F(LayoutAt144, TheGripIsOneScrollBarWideAndHigh)
{
    auto metricsForDpi = reinterpret_cast<int(WINAPI*)(int, UINT)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
    ASSERT_NE(metricsForDpi, nullptr);
    // Without a grip this stays 0 x 0 and fails against the metrics below.
    SIZE grip{};
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            if (HWND window = SizeGripOf(dialog))
                grip = OuterSize(window);
        }));
    EXPECT_EQ(grip.cx, metricsForDpi(SM_CXVSCROLL, 144));
    EXPECT_EQ(grip.cy, metricsForDpi(SM_CYHSCROLL, 144));
}

TEST_F(LayoutAt144, TheMinimumIs525By330)
{
    // Both start at 100 x 100, well under the minimum of 350 x 220 units, which is 525 x 330
    // pixels here. The handler changes the rectangle in place, and SendMessageW returns only once
    // it has done so.
    RECT left{600, 100, 700, 200}, right{600, 100, 700, 200};
    ASSERT_TRUE(RunResultsDialog(
        [&](HWND dialog)
        {
            ::SendMessageW(dialog, WM_SIZING, WMSZ_TOPLEFT, reinterpret_cast<LPARAM>(&left));
            ::SendMessageW(dialog, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&right));
        }));
    // Dragging the top-left corner pins the right and bottom edges, so the growth goes left to 175
    // and up to -130; a negative coordinate is expected here.
    EXPECT_EQ(left.left, 700 - 525);
    EXPECT_EQ(left.top, 200 - 330);
    EXPECT_EQ(left.right, 700);
    // Dragging the bottom-right corner pins left and top instead, giving 1125 and 430.
    EXPECT_EQ(right.right, 600 + 525);
    EXPECT_EQ(right.bottom, 100 + 330);
    EXPECT_EQ(right.left, 600);
}
