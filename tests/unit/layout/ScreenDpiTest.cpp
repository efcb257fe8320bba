// The DPI holder: rounding of both conversions, the watcher list, and where the value comes from.
#include "FakeDpi.h"
#include "dialog/results/ScreenDpi.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

namespace
{
struct ConversionCase
{
    UINT dpi;
    int value;
    int scaled;   // Scale(value)
    int unscaled; // Unscale(value)
};

// (v * dpi + 48) / 96 and (v * 96 + dpi / 2) / dpi, both rounding halves up.
const ConversionCase kConversions[] = {
    {96, 1, 1, 1},
    {96, 350, 350, 350},
    {96, 0, 0, 0},
    {96, -7, -7, -7},
    {120, 1, 1, 1},
    {120, 2, 3, 2},
    {120, 5, 6, 4},
    {120, 7, 9, 6},
    {120, 350, 438, 280},
    {120, 220, 275, 176},
    {144, 1, 2, 1},
    {144, 3, 5, 2},
    {144, 600, 900, 400},
    {144, 900, 1350, 600},
    {144, 350, 525, 233},
    {144, -1, -1, -1},
    {192, 1, 2, 1},
    {192, 3, 6, 2},
    {192, 600, 1200, 300},
    {192, 0, 0, 0},
    // The product with the DPI no longer fits 32 bits; the result still does.
    {192, 30000000, 60000000, 15000000},
    // Results beyond the int range (a stored size near 2^31) stay at its top instead of wrapping
    // to a negative size.
    {144, INT_MAX, INT_MAX, 1431655765},
    {192, 1073741824, INT_MAX, 536870912},
    {72, INT_MAX, 1610612735, INT_MAX},
};

UINT WINAPI NoDpiAnswer(HWND)
{
    return 0;
}

class RecordingWatcher : public ScreenDpi::ScreenDpiWatcher
{
public:
    RecordingWatcher(std::vector<std::pair<int, std::pair<UINT, UINT>>>& log, int id) : m_log(log), m_id(id) {}
    void OnDpiChanged(UINT oldDpi, UINT newDpi) override { m_log.push_back({m_id, {oldDpi, newDpi}}); }

private:
    std::vector<std::pair<int, std::pair<UINT, UINT>>>& m_log;
    int m_id;
};

int ScreenLogPixels()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}
} // namespace

TEST(ScreenDpi, ScaleAndUnscaleRoundAtEveryCommonDpi)
{
    for (const ConversionCase& c : kConversions)
    {
        g_fakeDpi = c.dpi;
        ScreenDpi dpi(&FakeDpiForWindow);
        dpi.Refresh(nullptr);
        ASSERT_EQ(dpi.Dpi(), c.dpi);
        EXPECT_EQ(dpi.Scale(c.value), c.scaled) << "Scale(" << c.value << ") at " << c.dpi;
        EXPECT_EQ(dpi.Unscale(c.value), c.unscaled) << "Unscale(" << c.value << ") at " << c.dpi;
    }
}

TEST(ScreenDpi, StartsAt96BeforeTheFirstRefresh)
{
    g_fakeDpi = 144;
    ScreenDpi dpi(&FakeDpiForWindow);
    EXPECT_EQ(dpi.Dpi(), 96u);
    EXPECT_EQ(dpi.Scale(600), 600);
}

TEST(ScreenDpi, WatchersAreToldOfAChangeInOrderAndOnlyOfAChange)
{
    std::vector<std::pair<int, std::pair<UINT, UINT>>> log;
    RecordingWatcher first(log, 1), second(log, 2), third(log, 3);
    g_fakeDpi = 96;
    ScreenDpi dpi(&FakeDpiForWindow);
    dpi.AddWatcher(&first);
    dpi.AddWatcher(&second);
    dpi.AddWatcher(&third);
    dpi.AddWatcher(&second);
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));

    dpi.Refresh(window);
    EXPECT_TRUE(log.empty()) << "96 is the starting value: no change";
    EXPECT_EQ(g_fakeDpiLastWindow, window);

    g_fakeDpi = 144;
    dpi.Refresh(window);
    using Entry = std::pair<int, std::pair<UINT, UINT>>;
    const std::vector<Entry> toldOnce = {{1, {96, 144}}, {2, {96, 144}}, {3, {96, 144}}, {2, {96, 144}}};
    EXPECT_EQ(log, toldOnce);
    EXPECT_EQ(dpi.Dpi(), 144u);

    log.clear();
    dpi.Refresh(window);
    EXPECT_TRUE(log.empty()) << "same DPI again";

    // Only the first of the two registrations of `second` goes.
    dpi.RemoveWatcher(&second);
    dpi.RemoveWatcher(&first);
    g_fakeDpi = 192;
    dpi.Refresh(window);
    const std::vector<Entry> afterRemoval = {{3, {144, 192}}, {2, {144, 192}}};
    EXPECT_EQ(log, afterRemoval);
}

TEST(ScreenDpi, RemovingAWatcherThatIsNotThereChangesNothing)
{
    std::vector<std::pair<int, std::pair<UINT, UINT>>> log;
    RecordingWatcher listed(log, 1), stranger(log, 2);
    ScreenDpi dpi(&FakeDpiForWindow);
    dpi.AddWatcher(&listed);
    dpi.RemoveWatcher(&stranger);
    g_fakeDpi = 120;
    dpi.Refresh(nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].first, 1);
}

// GetDpiForWindow answers 0 for a window that is gone; a 0 DPI would make Unscale divide by 0.
TEST(ScreenDpi, AZeroAnswerKeepsTheLastValue)
{
    ScreenDpi dpi(&NoDpiAnswer);
    dpi.Refresh(nullptr);
    EXPECT_EQ(dpi.Dpi(), 96u);
    EXPECT_EQ(dpi.Unscale(150), 150);
}

TEST(ScreenDpi, WithoutGetDpiForWindowTheScreenValueIsReadOnceAndStays)
{
    ScreenDpi dpi(nullptr);
    dpi.Refresh(nullptr);
    EXPECT_EQ(static_cast<int>(dpi.Dpi()), ScreenLogPixels());
    dpi.Refresh(nullptr);
    EXPECT_EQ(static_cast<int>(dpi.Dpi()), ScreenLogPixels());
}

namespace
{
std::vector<std::pair<int, UINT>> g_metricsAsked;

int WINAPI RecordingMetricsForDpi(int index, UINT dpi)
{
    g_metricsAsked.push_back({index, dpi});
    return 1000 + index;
}
} // namespace

// The metrics of a DPI-aware process are already those of its DPI: with GetSystemMetricsForDpi
// the metric is asked at the window's DPI, without it the system's own value is used unscaled.
TEST(ScreenDpi, SystemMetricIsTheMetricAtTheWindowsDpiAndNeverScaled)
{
    g_fakeDpi = 144;
    ScreenDpi withFunction(&FakeDpiForWindow, &RecordingMetricsForDpi);
    withFunction.Refresh(nullptr);
    g_metricsAsked.clear();
    EXPECT_EQ(withFunction.SystemMetric(SM_CXVSCROLL), 1000 + SM_CXVSCROLL);
    const std::vector<std::pair<int, UINT>> asked = {{SM_CXVSCROLL, 144u}};
    EXPECT_EQ(g_metricsAsked, asked);

    ScreenDpi without(&FakeDpiForWindow);
    without.Refresh(nullptr);
    ASSERT_EQ(without.Dpi(), 144u);
    EXPECT_EQ(without.SystemMetric(SM_CXVSCROLL), ::GetSystemMetrics(SM_CXVSCROLL));
    g_fakeDpi = 96;
}
