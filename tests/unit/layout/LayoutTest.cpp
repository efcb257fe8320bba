// The layout, the minimum size, the saved size and the size grip on a real resizable dialog,
// wired the way the results dialog wires them.
#include "FakeDpi.h"
#include "LayoutDialog.h"
#include "dialog/results/DialogLayout.h"
#include "dialog/results/SizeGrip.h"
#include "host/WindowInfo.h"
#include "tests/support/TestOwners.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using nnhost::ClassName;
using nnhost::ClientSize;
using nnhost::ControlRect;
using nnhost::OuterSize;

constexpr wchar_t kProduct[] = L"LayoutTest";
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Quillfen Software\\LayoutTest";
// The smallest outer size in 96-DPI units. KeepMinimumSize scales both numbers, so at 144 DPI a
// drag stops at 525 x 330 pixels.
constexpr int kMinWidth96 = 350;
constexpr int kMinHeight96 = 220;
// In the order in which WM_INITDIALOG adds the anchors, without the control the dialog lacks.
// Tests rely on this order: index 0 is IDOK, index 3 the label, and the last one the list.
const int kAnchored[] = {IDOK, IDCANCEL, IDC_LAYOUT_CHECK, IDC_LAYOUT_LABEL, IDC_LAYOUT_LIST};

// Everything one open dialog needs, which the dialog procedure reaches through g_harness. It
// registers itself as a raw pointer with its own screenDpi, so it has to be removed there before
// it is destroyed, as Close does.
struct Harness : ScreenDpi::ScreenDpiWatcher
{
    // A null metricsForDpi stands for a system without GetSystemMetricsForDpi; the grip test
    // passes one.
    explicit Harness(ScreenDpi::MetricsForDpiFn metricsForDpi)
        : screenDpi(std::make_shared<ScreenDpi>(&FakeDpiForWindow, metricsForDpi))
    {
    }
    std::shared_ptr<ScreenDpi> screenDpi;
    DialogLayout layout{kProduct};
    SizeGrip grip;
    HWND dialog = nullptr;
    // Read during WM_INITDIALOG, which runs inside CreateDialogParamW, so it must be set before
    // the dialog is created.
    bool loadSize = false;
    bool loaded = false;
    // The old and new DPI of each notification, in order of arrival; a second entry for one change
    // would show up here.
    std::vector<std::pair<UINT, UINT>> told;

    void OnDpiChanged(UINT oldDpi, UINT newDpi) override { told.push_back({oldDpi, newDpi}); }
};

// Set before the dialog is created and cleared only after it is destroyed, because the procedure
// uses it without a null check for each message it handles.
Harness* g_harness = nullptr;

// The order of the results dialog: anchors, grip, saved size, watcher; on every WM_SIZE the DPI
// first, then the controls, then the grip.
INT_PTR CALLBACK LayoutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    Harness* h = g_harness;
    switch (message)
    {
    case WM_INITDIALOG:
    {
        h->dialog = dialog;
        // Comes before the anchors, whose gaps are kept in 96-DPI units: the window's DPI must be
        // known when they are measured.
        h->layout.Attach(dialog, h->screenDpi);
        RECT client{};
        ::GetClientRect(dialog, &client);
        // A client rectangle starts at 0,0, so right and bottom are also its width and height. All
        // gaps are measured from this one corner, taken at the template size.
        const POINT corner{client.right, client.bottom};
        h->layout.AddAnchor(IDOK, AnchorMode::Move, AnchorMode::Move, corner);
        h->layout.AddAnchor(IDCANCEL, AnchorMode::Move, AnchorMode::Move, corner);
        h->layout.AddAnchor(IDC_LAYOUT_CHECK, AnchorMode::Keep, AnchorMode::Keep, corner);
        // No control has this id. The call must leave no anchor behind, and the anchors after it
        // must still be recorded.
        h->layout.AddAnchor(IDC_LAYOUT_MISSING, AnchorMode::Move, AnchorMode::Move, corner);
        h->layout.AddAnchor(IDC_LAYOUT_LABEL, AnchorMode::Stretch, AnchorMode::Keep, corner);
        h->layout.AddAnchor(IDC_LAYOUT_LIST, AnchorMode::Stretch, AnchorMode::Stretch, corner);
        h->grip.Create(dialog, h->screenDpi);
        // The anchors and the grip have to exist by now: resizing the dialog sends WM_SIZE back
        // into this procedure, which arranges the controls from the recorded gaps and moves the
        // grip.
        if (h->loadSize)
            h->loaded = h->layout.LoadSize(dialog);
        // Added last, so that told holds only what happens after the set-up; the DPI test expects
        // it to be empty right after Open.
        h->screenDpi->AddWatcher(h);
        return FALSE;
    }
    case WM_SIZE:
        // The gaps are scaled with the DPI read here. With the old value, the first arrangement
        // after a DPI change would place the controls at the old distances.
        h->screenDpi->Refresh(dialog);
        h->layout.Arrange(LOWORD(lParam), HIWORD(lParam));
        h->grip.Reposition();
        return FALSE;
    case WM_SIZING:
        // For WM_SIZING, wParam names the dragged side and lParam points to the proposed window
        // rectangle in screen coordinates. Correcting that rectangle in place is what limits the
        // drag.
        KeepMinimumSize(wParam, *reinterpret_cast<RECT*>(lParam), h->screenDpi->Dpi(), kMinWidth96, kMinHeight96);
        return TRUE;
    }
    return FALSE;
}

// Under Wine a late answer of the X server to an earlier placement of the window can put its old
// size back once messages are read (seen on a loaded machine: 1201x803 came back as 1036x780), so
// the size is set again until it holds with the queue empty.
void Resize(HWND dialog, int width, int height)
{
    // Under load Wine's answer from the X server has been seen to put the old size back for more
    // than a second: the bound is 10 s, and a size that never held fails here, not in the
    // figures read from it.
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        ::SetWindowPos(dialog, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // Measured only after the queue has been emptied, since a message handled above may have
        // changed the size again.
        RECT rect{};
        ::GetWindowRect(dialog, &rect);
        if (rect.right - rect.left == width && rect.bottom - rect.top == height)
            return;
        ::Sleep(20);
    }
    // This failure does not end the test: the caller goes on with whatever size the window has.
    ADD_FAILURE() << "the window never kept the size " << width << "x" << height;
}

class LayoutTest : public testing::Test
{
protected:
    // Each test starts without a saved size and at 96 DPI, whatever an earlier run left in the
    // registry.
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        // A dialog template that names the list view class can only be instantiated once that
        // class is registered.
        INITCOMMONCONTROLSEX init{sizeof(init), ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&init);
        g_fakeDpi = 96;
    }
    void TearDown() override
    {
        // Also reached when an ASSERT has left the test body early, so no dialog or harness is
        // carried over into the next test.
        Close();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        g_fakeDpi = 96;
    }

    // Creates a fresh harness and dialog. g_fakeDpi must be set beforehand, because the DPI is
    // first read while the dialog is being created. A second Open needs a Close first: replacing
    // m_harness destroys the harness that a dialog still open would belong to.
    HWND Open(bool loadSize = false, ScreenDpi::MetricsForDpiFn metricsForDpi = &FakeMetricsForDpi)
    {
        m_harness = std::make_unique<Harness>(metricsForDpi);
        m_harness->loadSize = loadSize;
        g_harness = m_harness.get();
        // WM_INITDIALOG has been handled by the time this returns, so the anchors, the grip and
        // loaded can be checked at once.
        HWND dialog =
            ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LAYOUT_TEST), nullptr, LayoutDialogProc, 0);
        EXPECT_NE(dialog, nullptr) << "error " << ::GetLastError();
        // From the screen's top-left corner, so that every size under test fits on the screen.
        ::SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(dialog, SW_SHOWNORMAL);
        return dialog;
    }
    // The window goes first, while the harness its messages lead to still exists; then the watcher
    // is removed, and only then is the harness freed. Calling it again does nothing, and a dialog
    // the test destroyed itself is skipped by the IsWindow check.
    void Close()
    {
        if (m_harness && m_harness->dialog && ::IsWindow(m_harness->dialog))
            ::DestroyWindow(m_harness->dialog);
        if (m_harness)
            m_harness->screenDpi->RemoveWatcher(m_harness.get());
        m_harness.reset();
        g_harness = nullptr;
    }
    void WriteDword(const wchar_t* name, DWORD value)
    {
        // Creates the key if it is not there. A failing ASSERT leaves only this helper; the
        // calling test is marked as failed but continues.
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kProductKey, name, REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
    }
    bool ReadDword(const wchar_t* name, DWORD& value)
    {
        DWORD size = sizeof(value);
        // The type filter makes a value of any other type count as not readable, just like a
        // missing one.
        return ::RegGetValueW(HKEY_CURRENT_USER, kProductKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
    }

    std::unique_ptr<Harness> m_harness;
};

// Each edge's expected shift when the client area grows by (dx, dy).
struct EdgeShift
{
    int id;
    // In pixels, positive to the right and downwards. A moved control shifts both edges of an
    // axis, a stretched one only the far edge, and a kept one neither.
    int left, top, right, bottom;
};
} // namespace

TEST_F(LayoutTest, AnchorsHoldTheTemplateGapsIn96DpiUnits)
{
    for (UINT dpi : {96u, 144u})
    {
        // The fake DPI does not change the pixel size of the template, so the same pixel gap is
        // recorded as a smaller number at 144: 15 pixels become 10 units.
        g_fakeDpi = dpi;
        HWND dialog = Open();
        EXPECT_EQ(m_harness->screenDpi->Dpi(), dpi) << "read before the anchors were recorded";
        const SIZE client = ClientSize(dialog);
        const auto& anchors = m_harness->layout.Anchors();
        // Fatal on purpose, because the loop and the checks below index the anchors by position.
        ASSERT_EQ(anchors.size(), 5u) << "the control the dialog lacks gets no anchor";
        for (size_t i = 0; i < anchors.size(); ++i)
        {
            const RECT rect = ControlRect(dialog, anchors[i].controlId);
            EXPECT_EQ(anchors[i].controlId, kAnchored[i]);
            // Both gaps are checked for every anchor, including the axes on which the control
            // keeps its place and the gap is not used for arranging.
            EXPECT_EQ(anchors[i].rightGap, m_harness->screenDpi->Unscale(client.cx - rect.right)) << kAnchored[i];
            EXPECT_EQ(anchors[i].bottomGap, m_harness->screenDpi->Unscale(client.cy - rect.bottom)) << kAnchored[i];
        }
        EXPECT_EQ(anchors[0].horizontal, AnchorMode::Move);
        EXPECT_EQ(anchors[3].horizontal, AnchorMode::Stretch);
        EXPECT_EQ(anchors[3].vertical, AnchorMode::Keep);
        Close();
    }
}

TEST_F(LayoutTest, ResizingMovesAndStretchesOnlyTheAnchoredEdges)
{
    struct Case
    {
        int dx, dy;
        std::vector<EdgeShift> shifts;
    };
    // Wider only, higher only, then smaller both ways. The list stretches on both axes, so its
    // left and top stay at 0 in each case, while the buttons shift as a whole.
    const Case cases[] = {
        {100,
         0,
         {{IDOK, 100, 0, 100, 0},
          {IDCANCEL, 100, 0, 100, 0},
          {IDC_LAYOUT_CHECK, 0, 0, 0, 0},
          {IDC_LAYOUT_LABEL, 0, 0, 100, 0},
          {IDC_LAYOUT_LIST, 0, 0, 100, 0}}},
        {0,
         60,
         {{IDOK, 0, 60, 0, 60},
          {IDCANCEL, 0, 60, 0, 60},
          {IDC_LAYOUT_CHECK, 0, 0, 0, 0},
          {IDC_LAYOUT_LABEL, 0, 0, 0, 0},
          {IDC_LAYOUT_LIST, 0, 0, 0, 60}}},
        {-40,
         -30,
         {{IDOK, -40, -30, -40, -30},
          {IDCANCEL, -40, -30, -40, -30},
          {IDC_LAYOUT_CHECK, 0, 0, 0, 0},
          {IDC_LAYOUT_LABEL, 0, 0, -40, 0},
          {IDC_LAYOUT_LIST, 0, 0, -40, -30}}},
    };
    for (const Case& c : cases)
    {
        // A new dialog per case, so that the shifts are counted from the template and not from the
        // previous case. At 96 DPI one pixel is one stored unit, which makes them exact.
        HWND dialog = Open();
        std::vector<RECT> before;
        for (const EdgeShift& s : c.shifts)
            before.push_back(ControlRect(dialog, s.id));
        const SIZE outer = OuterSize(dialog);
        // The frame keeps its thickness, so changing the outer size by dx, dy changes the client
        // area by the same amount.
        Resize(dialog, outer.cx + c.dx, outer.cy + c.dy);
        for (size_t i = 0; i < c.shifts.size(); ++i)
        {
            const EdgeShift& s = c.shifts[i];
            const RECT after = ControlRect(dialog, s.id);
            SCOPED_TRACE(testing::Message() << "control " << s.id << ", resize by " << c.dx << "," << c.dy);
            EXPECT_EQ(after.left - before[i].left, s.left);
            EXPECT_EQ(after.top - before[i].top, s.top);
            EXPECT_EQ(after.right - before[i].right, s.right);
            EXPECT_EQ(after.bottom - before[i].bottom, s.bottom);
        }
        Close();
    }
}

// WM_SIZE comes often, also with the size unchanged: then nothing is moved and nothing is
// repainted; a change moves the controls without painting and invalidates the dialog once.
TEST_F(LayoutTest, ArrangingAtTheSameSizeMovesAndRepaintsNothing)
{
    HWND dialog = Open();
    ::UpdateWindow(dialog);
    const SIZE client = ClientSize(dialog);
    std::vector<RECT> before;
    for (int id : kAnchored)
        before.push_back(ControlRect(dialog, id));

    ::ValidateRect(dialog, nullptr);
    // The update region was emptied just before, so anything found in it afterwards comes from
    // this call.
    m_harness->layout.Arrange(client.cx, client.cy);
    EXPECT_FALSE(::GetUpdateRect(dialog, nullptr, FALSE));
    for (size_t i = 0; i < std::size(kAnchored); ++i)
    {
        const RECT after = ControlRect(dialog, kAnchored[i]);
        EXPECT_TRUE(::EqualRect(&after, &before[i])) << kAnchored[i];
    }

    // Only Arrange is told of the 10 extra pixels; the window itself keeps its size. The update
    // region is clipped to the real client area, which is why the width expected below is
    // client.cx and not client.cx + 10.
    m_harness->layout.Arrange(client.cx + 10, client.cy);
    RECT invalid{};
    EXPECT_TRUE(::GetUpdateRect(dialog, &invalid, FALSE));
    EXPECT_EQ(invalid.right - invalid.left, client.cx) << "the whole dialog";
    EXPECT_EQ(invalid.bottom - invalid.top, client.cy);
}

TEST_F(LayoutTest, ADpiChangeTellsTheWatchersAndScalesTheGapsAndTheMinimum)
{
    HWND dialog = Open();
    // A copy of the gaps as recorded at 96 DPI, so the expectations below do not depend on what
    // the layout holds after the change.
    const std::vector<LayoutAnchor> anchors = m_harness->layout.Anchors();
    EXPECT_TRUE(m_harness->told.empty());

    // Nothing notices the new value until a WM_SIZE makes the procedure call Refresh, which the
    // Resize below brings about.
    g_fakeDpi = 144;
    const SIZE outer = OuterSize(dialog);
    Resize(dialog, outer.cx + 30, outer.cy + 20);
    const std::vector<std::pair<UINT, UINT>> toldOnce = {{96u, 144u}};
    // Resize may cause several WM_SIZE messages, yet only the one that finds a different DPI may
    // notify.
    EXPECT_EQ(m_harness->told, toldOnce);

    const SIZE client = ClientSize(dialog);
    for (const LayoutAnchor& anchor : anchors)
    {
        const RECT rect = ControlRect(dialog, anchor.controlId);
        if (anchor.horizontal != AnchorMode::Keep)
        {
            // Adding 48, half of 96, rounds to the nearest pixel: a gap of 7 units gives (1008 +
            // 48) / 96 = 11. Kept axes are left out, as their distance to the corner changes with
            // the dialog.
            EXPECT_EQ(client.cx - rect.right, (anchor.rightGap * 144 + 48) / 96) << anchor.controlId;
        }
        if (anchor.vertical != AnchorMode::Keep)
        {
            EXPECT_EQ(client.cy - rect.bottom, (anchor.bottomGap * 144 + 48) / 96) << anchor.controlId;
        }
    }

    // The grip keeps its size from before the change and still fills the corner exactly.
    RECT grip{};
    ::GetWindowRect(m_harness->grip.Window(), &grip);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&grip), 2);
    EXPECT_EQ(grip.right, client.cx);
    EXPECT_EQ(grip.bottom, client.cy);
    // The fake metric adds 96 / 48 = 2 pixels at the old DPI and 144 / 48 = 3 at the new one, so a
    // grip resized by the change would be one pixel off.
    EXPECT_EQ(grip.right - grip.left, FakeMetricsForDpi(SM_CXVSCROLL, 96));

    RECT dragged{100, 100, 200, 150};
    ::SendMessageW(dialog, WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&dragged));
    // (350 * 144 + 48) / 96 = 525 and (220 * 144 + 48) / 96 = 330, with the integer division
    // dropping the rest.
    EXPECT_EQ(dragged.right - dragged.left, 525);
    EXPECT_EQ(dragged.bottom - dragged.top, 330);
}

TEST(KeepMinimumSize, MovesTheDraggedEdgeBackAndKeepsTheOppositeOne)
{
    struct Case
    {
        WPARAM side;
        UINT dpi;
        RECT in;
        RECT out;
    };
    // In the first case the width is 300, so the dragged left edge goes to 800 - 350 = 450 and the
    // right edge stays. The result may lie off the screen: dragging the top right with the bottom
    // at 200 puts the top at 200 - 220 = -20. At 120 DPI the limits are 42048 / 96 = 438 and 26448
    // / 96 = 275. The last case is one pixel short on each axis.
    const Case cases[] = {
        // Too narrow and too low at 96: 350 x 220.
        {WMSZ_LEFT, 96, {500, 100, 800, 400}, {450, 100, 800, 400}},
        {WMSZ_RIGHT, 96, {500, 100, 800, 400}, {500, 100, 850, 400}},
        {WMSZ_TOPLEFT, 96, {500, 100, 800, 250}, {450, 30, 800, 250}},
        {WMSZ_BOTTOMLEFT, 96, {500, 100, 800, 250}, {450, 100, 800, 320}},
        {WMSZ_TOP, 96, {500, 100, 900, 250}, {500, 30, 900, 250}},
        {WMSZ_BOTTOM, 96, {500, 100, 900, 250}, {500, 100, 900, 320}},
        {WMSZ_TOPRIGHT, 96, {500, 100, 600, 200}, {500, -20, 850, 200}},
        {WMSZ_BOTTOMRIGHT, 96, {500, 100, 600, 200}, {500, 100, 850, 320}},
        // Large enough: untouched.
        {WMSZ_LEFT, 96, {0, 0, 350, 220}, {0, 0, 350, 220}},
        {WMSZ_BOTTOMRIGHT, 96, {0, 0, 900, 700}, {0, 0, 900, 700}},
        // (dpi * 350 + 48) / 96 by (dpi * 220 + 48) / 96.
        {WMSZ_BOTTOMRIGHT, 120, {0, 0, 10, 10}, {0, 0, 438, 275}},
        {WMSZ_TOPLEFT, 144, {0, 0, 10, 10}, {-515, -320, 10, 10}},
        {WMSZ_BOTTOMRIGHT, 192, {0, 0, 699, 439}, {0, 0, 700, 440}},
    };
    for (const Case& c : cases)
    {
        RECT rect = c.in;
        KeepMinimumSize(c.side, rect, c.dpi, kMinWidth96, kMinHeight96);
        SCOPED_TRACE(testing::Message() << "side " << c.side << " at " << c.dpi);
        EXPECT_EQ(rect.left, c.out.left);
        EXPECT_EQ(rect.top, c.out.top);
        EXPECT_EQ(rect.right, c.out.right);
        EXPECT_EQ(rect.bottom, c.out.bottom);
    }
}

TEST_F(LayoutTest, SavedSizeIsAppliedOnlyWhenBothValuesAreThereAndNotZero)
{
    struct Case
    {
        const wchar_t* what;
        bool writeWidth;
        DWORD width;
        bool writeHeight;
        DWORD height;
        UINT dpi;
        bool applied;
        SIZE outer; // when applied
    };
    // The stored numbers are 96-DPI units, so 600 x 400 opens as 900 x 600 at 144. A size below
    // the minimum is applied as it is, because the minimum acts only on WM_SIZING. One usable
    // value alone changes neither dimension.
    const Case cases[] = {
        {L"both at 96", true, 600, true, 400, 96, true, {600, 400}},
        {L"both at 144", true, 600, true, 400, 144, true, {900, 600}},
        {L"below the drag minimum", true, 200, true, 150, 96, true, {200, 150}},
        {L"width only", true, 600, false, 0, 96, false, {}},
        {L"height only", false, 0, true, 400, 96, false, {}},
        {L"zero width", true, 0, true, 400, 96, false, {}},
        {L"zero height", true, 600, true, 0, 96, false, {}},
        {L"nothing", false, 0, false, 0, 96, false, {}},
    };
    g_fakeDpi = 96;
    HWND reference = Open();
    // What the dialog measures without a saved size; every case that must not be applied is
    // compared with it.
    const SIZE templateSize = OuterSize(reference);
    Close();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.what);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        // A value that is not written stays absent, which is a different case from a stored zero.
        if (c.writeWidth)
            WriteDword(kDialogWidthValue, c.width);
        if (c.writeHeight)
            WriteDword(kDialogHeightValue, c.height);
        g_fakeDpi = c.dpi;
        HWND dialog = Open(true);
        EXPECT_EQ(m_harness->loaded, c.applied);
        const SIZE outer = OuterSize(dialog);
        const SIZE expected = c.applied ? c.outer : templateSize;
        EXPECT_EQ(outer.cx, expected.cx);
        EXPECT_EQ(outer.cy, expected.cy);
        // Arranged for the loaded size: the list still ends at its gap from the corner.
        const SIZE client = ClientSize(dialog);
        const RECT list = ControlRect(dialog, IDC_LAYOUT_LIST);
        // The list is the last anchor added, hence back().
        const LayoutAnchor& listAnchor = m_harness->layout.Anchors().back();
        EXPECT_EQ(client.cx - list.right, m_harness->screenDpi->Scale(listAnchor.rightGap));
        EXPECT_EQ(client.cy - list.bottom, m_harness->screenDpi->Scale(listAnchor.bottomGap));
        Close();
    }
}

// A stored size beyond what the int range holds once scaled (or at all) is a huge size, which the
// system limits to its largest window; wrapped to a negative number it would open the dialog as
// small as a window can be, its buttons out of sight, and be stored again.
TEST_F(LayoutTest, AHugeSavedSizeIsLeftToTheSystemsLimit)
{
    struct Case
    {
        const char* what;
        DWORD width;
        DWORD height;
        UINT dpi;
        int outerHeight;
    };
    // As a signed 32-bit number the first width would be -1 and the second the most negative int.
    // The third still fits, but one and a half times it, about 3.2 billion, does not. The ordinary
    // height shows that the other dimension is still scaled normally: 400 becomes 600 at 144.
    const Case cases[] = {
        {"0xFFFFFFFF at 96", 0xFFFFFFFFu, 400, 96, 400},
        {"2^31 at 96", 0x80000000u, 400, 96, 400},
        {"scaled past 2^31 at 144", 0x7FFFFFFFu, 400, 144, 600},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        WriteDword(kDialogWidthValue, c.width);
        WriteDword(kDialogHeightValue, c.height);
        g_fakeDpi = c.dpi;
        HWND dialog = Open(true);
        EXPECT_TRUE(m_harness->loaded);
        EXPECT_EQ(OuterSize(dialog).cx, ::GetSystemMetrics(SM_CXMAXTRACK));
        EXPECT_EQ(OuterSize(dialog).cy, c.outerHeight);
        Close();
    }
}

TEST_F(LayoutTest, AValueOfAnotherTypeKeepsTheTemplateSize)
{
    HWND reference = Open();
    const SIZE templateSize = OuterSize(reference);
    Close();
    const wchar_t text[] = L"600";
    // The text would read as a usable number, and the height written next is valid, so only the
    // type of the width can be the reason for the refusal. The size passed is in bytes and
    // includes the terminating null.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kProductKey, kDialogWidthValue, REG_SZ, text, sizeof(text)), ERROR_SUCCESS);
    WriteDword(kDialogHeightValue, 400);
    HWND dialog = Open(true);
    EXPECT_FALSE(m_harness->loaded);
    EXPECT_EQ(OuterSize(dialog).cx, templateSize.cx);
    EXPECT_EQ(OuterSize(dialog).cy, templateSize.cy);
}

TEST_F(LayoutTest, SaveSizeStoresTheOuterSizeIn96DpiUnits)
{
    struct Case
    {
        UINT dpi;
        SIZE outer;
        DWORD width, height;
    };
    // Uneven results are rounded to the nearest unit, halves upwards: 901 at 144 is 600.67 and
    // gives 601, 599 is 399.33 and gives 399, and 1201 x 803 at 192 is 600.5 x 401.5 and gives 601
    // x 402.
    const Case cases[] = {
        {96, {600, 400}, 600, 400},  {144, {900, 600}, 600, 400},  {144, {901, 599}, 601, 399},
        {120, {500, 300}, 400, 240}, {192, {1201, 803}, 601, 402},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.outer.cx << "x" << c.outer.cy << " at " << c.dpi);
        g_fakeDpi = c.dpi;
        HWND dialog = Open();
        Resize(dialog, c.outer.cx, c.outer.cy);
        m_harness->layout.SaveSize(dialog);
        DWORD width = 0, height = 0;
        ASSERT_TRUE(ReadDword(kDialogWidthValue, width));
        ASSERT_TRUE(ReadDword(kDialogHeightValue, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        Close();
    }
}

TEST_F(LayoutTest, GripSitsInTheCornerOnTopAndAnswersAsTheSizingBorder)
{
    struct Case
    {
        UINT dpi;
        ScreenDpi::MetricsForDpiFn metricsForDpi;
    };
    // The last case has no per-DPI metric function: the grip must then take the plain system
    // metric, even though the window is at 144.
    const Case cases[] = {{96, &FakeMetricsForDpi}, {144, &FakeMetricsForDpi}, {144, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dpi << (c.metricsForDpi ? "" : " without GetSystemMetricsForDpi"));
        g_fakeDpi = c.dpi;
        HWND dialog = Open(false, c.metricsForDpi);
        HWND grip = m_harness->grip.Window();
        ASSERT_NE(grip, nullptr);
        EXPECT_EQ(ClassName(grip), L"ScrollBar");
        const LONG_PTR style = ::GetWindowLongPtrW(grip, GWL_STYLE);
        EXPECT_TRUE(style & SBS_SIZEGRIP);
        EXPECT_TRUE(style & WS_CLIPSIBLINGS);
        EXPECT_TRUE(::IsWindowVisible(grip));
        EXPECT_TRUE(::IsWindowEnabled(grip));
        // The point sent is 0,0, so this expects the sizing answer without regard to where the
        // mouse is.
        EXPECT_EQ(::SendMessageW(grip, WM_NCHITTEST, 0, 0), HTBOTTOMRIGHT);

        // One scroll bar wide and high at the window's DPI, as the system gives the metric:
        // never scaled once more.
        const int w = c.metricsForDpi ? c.metricsForDpi(SM_CXVSCROLL, c.dpi) : ::GetSystemMetrics(SM_CXVSCROLL);
        const int h = c.metricsForDpi ? c.metricsForDpi(SM_CYHSCROLL, c.dpi) : ::GetSystemMetrics(SM_CYHSCROLL);
        // First the size as opened, then 120 wider and 60 higher, which the grip has to follow.
        for (int grow : {0, 120})
        {
            const SIZE outer = OuterSize(dialog);
            Resize(dialog, outer.cx + grow, outer.cy + grow / 2);
            RECT rect{};
            ::GetWindowRect(grip, &rect);
            ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
            const SIZE client = ClientSize(dialog);
            EXPECT_EQ(rect.right, client.cx);
            EXPECT_EQ(rect.bottom, client.cy);
            EXPECT_EQ(rect.right - rect.left, w);
            EXPECT_EQ(rect.bottom - rect.top, h);
            // GW_CHILD returns the child at the top of the Z order.
            EXPECT_EQ(::GetWindow(dialog, GW_CHILD), grip) << "above the list that grew into the corner";
        }
        Close();
    }
}

TEST_F(LayoutTest, GripIsHiddenAndDisabledWhileMaximised)
{
    HWND dialog = Open();
    HWND grip = m_harness->grip.Window();
    ASSERT_NE(grip, nullptr);
    ::ShowWindow(dialog, SW_MAXIMIZE);
    // ShowWindow delivers the WM_SIZE before it returns, so the grip's state can be read without
    // pumping messages.
    ASSERT_TRUE(::IsZoomed(dialog));
    EXPECT_FALSE(::IsWindowVisible(grip));
    EXPECT_FALSE(::IsWindowEnabled(grip));
    ::ShowWindow(dialog, SW_RESTORE);
    ASSERT_FALSE(::IsZoomed(dialog));
    EXPECT_TRUE(::IsWindowVisible(grip));
    EXPECT_TRUE(::IsWindowEnabled(grip));
}

namespace
{
// A hook procedure gets no context pointer, so the window to watch and the findings pass through
// these globals.
HWND g_watchedGrip = nullptr;
LONG_PTR g_procAfterDestroy = 0;
bool g_sawDestroy = false;

// Runs after each window procedure returns: what the grip's procedure is once WM_DESTROY has
// been handled by it.
LRESULT CALLBACK AfterProcedureHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    // Only HC_ACTION may be processed; every call, matched or not, is passed on below.
    if (code == HC_ACTION && message->hwnd == g_watchedGrip && message->message == WM_DESTROY)
    {
        g_sawDestroy = true;
        // The window still exists at this point, so its procedure can be read; after DestroyWindow
        // has returned it could not.
        g_procAfterDestroy = ::GetWindowLongPtrW(message->hwnd, GWLP_WNDPROC);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

TEST_F(LayoutTest, GripGivesItsWindowProcedureBackWhenDestroyed)
{
    HWND dialog = Open();
    HWND grip = m_harness->grip.Window();
    ASSERT_NE(grip, nullptr);
    // The control's own procedure, as a scroll bar that nobody subclassed has it.
    testsupport::UniqueWindow plain(
        ::CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | SBS_SIZEGRIP, 0, 0, 10, 10, dialog, nullptr, nullptr, nullptr));
    ASSERT_TRUE(plain);
    const LONG_PTR own = ::GetWindowLongPtrW(plain.get(), GWLP_WNDPROC);
    // Destroyed here, before the dialog, which would otherwise take this child with it while plain
    // still holds the handle.
    plain.reset();
    const LONG_PTR ours = ::GetWindowLongPtrW(grip, GWLP_WNDPROC);
    ASSERT_NE(ours, own) << "the grip is subclassed";

    g_watchedGrip = grip;
    g_sawDestroy = false;
    // Limited to this thread, which is why a procedure inside the program needs no module handle.
    HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROCRET, AfterProcedureHook, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    ::DestroyWindow(dialog);
    ::UnhookWindowsHookEx(hook);
    g_watchedGrip = nullptr;

    EXPECT_FALSE(::IsWindow(grip));
    // Without this, a hook that did not fire would leave g_procAfterDestroy with a value that says
    // nothing about the grip.
    EXPECT_TRUE(g_sawDestroy);
    EXPECT_EQ(g_procAfterDestroy, own);
    // The object has to notice that its window is gone, so that Reposition does not work on a dead
    // handle.
    EXPECT_EQ(m_harness->grip.Window(), nullptr);
    m_harness->grip.Reposition(); // nothing left to move
}

TEST_F(LayoutTest, AGripThatOutlivesItsObjectNoLongerCallsIntoIt)
{
    // A second grip next to the harness's own, so that the object can be destroyed while the
    // dialog and the grip window live on.
    auto grip = std::make_unique<SizeGrip>();
    HWND dialog = Open();
    grip->Create(dialog, m_harness->screenDpi);
    HWND window = grip->Window();
    ASSERT_NE(window, nullptr);
    const LONG_PTR ours = ::GetWindowLongPtrW(window, GWLP_WNDPROC);
    // Only the object goes; the window remains, and the checks below read from it that its
    // procedure and its user data no longer lead to the object.
    grip.reset();
    EXPECT_NE(::GetWindowLongPtrW(window, GWLP_WNDPROC), ours);
    EXPECT_EQ(::GetWindowLongPtrW(window, GWLP_USERDATA), 0);
    EXPECT_NE(::SendMessageW(window, WM_NCHITTEST, 0, 0), HTBOTTOMRIGHT) << "the control's own answer again";
    ::DestroyWindow(window);
}
