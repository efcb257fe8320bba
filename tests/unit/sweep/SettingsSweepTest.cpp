// The settings store under failure, as the results dialog uses it: loading and storing the
// dialog's size with each allocation of the step failed in turn. A read that fails leaves the
// window at its template size, a write that fails leaves the earlier value in place, and neither
// lets an exception out of the dialog's code. The width and the height are one size: a write
// that fails keeps both earlier values, never a new width beside an old height.
#include "dialog/results/DialogLayout.h"
#include "dialog/results/ScreenDpi.h"
#include "dialog/settings/Registry.h"
#include "host/WindowInfo.h"
#include "tests/support/AllocationSweep.h"
#include "tests/support/TestOwners.h"
#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

using testsupport::UniqueWindow;

namespace
{
constexpr wchar_t kProduct[] = L"SettingsSweep";
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Quillfen Software\\SettingsSweep";
// The window's size before anything is loaded: the template's, for the results dialog.
constexpr SIZE kTemplate{400, 300};
constexpr SIZE kStored{500, 350};
constexpr SIZE kResized{600, 450};

// Callers run this unarmed, so its own allocations are neither counted nor failed. The fatal
// assertions need a void function, and they leave only this function when they fail.
void Store(SIZE size)
{
    Registry registry(kProduct);
    ASSERT_TRUE(registry.SetDword(kDialogWidthValue, static_cast<DWORD>(size.cx)));
    ASSERT_TRUE(registry.SetDword(kDialogHeightValue, static_cast<DWORD>(size.cy)));
}

SIZE Stored()
{
    Registry registry(kProduct);
    // 0 is none of the sizes the tests store, so a value left unread shows up in the check as a
    // broken invariant.
    DWORD width = 0, height = 0;
    registry.GetDword(kDialogWidthValue, width);
    registry.GetDword(kDialogHeightValue, height);
    return SIZE{static_cast<LONG>(width), static_cast<LONG>(height)};
}

// The tests work on a real key under HKEY_CURRENT_USER. It is deleted before each test and again
// after it, so no test sees values left by another or by an interrupted run.
class SettingsSweep : public testing::Test
{
protected:
    void SetUp() override
    {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
        // A popup without frame or caption, and without WS_VISIBLE, so nothing appears on screen
        // while the sweep resizes it.
        m_window.reset(
            ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, kTemplate.cx, kTemplate.cy, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(m_window);
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey); }

    void SetSize(SIZE size)
    {
        ::SetWindowPos(m_window.get(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // Runs `step` with allocation k failing for every k of the step, after `prepare`; `check`
    // gives the broken invariant of a run, or "".
    template <typename Prepare, typename Step, typename Check>
    void Sweep(const char* name, Prepare prepare, Step step, Check check)
    {
        // Makes one complete run and returns the number of allocations counted while armed. A
        // failAt of 0 serves as the run without a failure; k fails the k-th allocation.
        auto armedRun = [&](std::uint64_t failAt, std::string& broken)
        {
            // Repeated for every run, because the run before may have changed both the registry
            // and the window.
            prepare();
            // A new layout for each run, built and attached before arming, so that only the step's
            // own allocations are swept.
            DialogLayout layout(kProduct);
            layout.Attach(m_window.get(), std::make_shared<ScreenDpi>());
            bool answer = false;
            bool escaped = false;
            sweep::ArmAllocations(failAt);
            try
            {
                answer = step(layout);
            }
            catch (...)
            {
                escaped = true;
            }
            // Disarmed before the check, which builds strings and may read the registry, and must
            // not meet the injected failure.
            const std::uint64_t counted = sweep::DisarmAllocations();
            // After an exception there is no answer to judge, so the check is skipped and the
            // escape itself is the broken invariant.
            broken = escaped ? "an exception left the dialog's size handling" : check(answer);
            return counted;
        };
        std::string broken;
        // The unfailed run proves that the step works and gives the upper bound of the sweep: a
        // total of 3 leads to runs with k = 1, 2 and 3.
        const std::uint64_t total = armedRun(0, broken);
        ASSERT_EQ(broken, "") << name << " without a failure";
        // Without this, a step that allocates nothing would pass with an empty loop.
        ASSERT_GT(total, 0u);
        // Failures are counted rather than asserted one by one, so one pass lists each k that
        // breaks the invariant.
        int failures = 0;
        for (std::uint64_t k = 1; k <= total; ++k)
        {
            armedRun(k, broken);
            if (broken.empty())
                continue;
            ++failures;
            std::printf("settings sweep: %s, k=%llu of %llu, allocation k fails\n  invariant broken: %s\n", name,
                        static_cast<unsigned long long>(k), static_cast<unsigned long long>(total), broken.c_str());
        }
        std::printf("settings sweep: %s, %llu allocations, each failed once\n", name, static_cast<unsigned long long>(total));
        EXPECT_EQ(failures, 0) << name << ": runs that broke an invariant are listed above";
    }

    UniqueWindow m_window;
};

TEST_F(SettingsSweep, ReadThatFailsLeavesTheTemplateSize)
{
    Sweep(
        "loading the size",
        [&]
        {
            Store(kStored);
            // A run that loaded successfully leaves the window at 500 x 350, so it has to be put
            // back before the next one.
            SetSize(kTemplate);
        },
        [&](DialogLayout& layout) { return layout.LoadSize(m_window.get()); },
        [&](bool loaded) -> std::string
        {
            const SIZE size = nnhost::OuterSize(m_window.get());
            // The answer selects the only size allowed: 500 x 350 after true, 400 x 300 after
            // false. A half-applied 500 x 300 fails in both cases.
            const SIZE expected = loaded ? kStored : kTemplate;
            if (size.cx != expected.cx || size.cy != expected.cy)
                return std::string(loaded ? "loaded, but the window does not have the stored size"
                                          : "not loaded, but the window lost its template size");
            return "";
        });
}

TEST_F(SettingsSweep, WriteThatFailsKeepsTheEarlierSizeWhole)
{
    Sweep(
        "storing the size",
        [&]
        {
            Store(kStored);
            SetSize(kResized);
        },
        [&](DialogLayout& layout)
        {
            layout.SaveSize(m_window.get());
            return true;
        },
        [&](bool) -> std::string
        {
            // The two values are read as one size: each of them alone being either the earlier
            // or the new one is not enough.
            const SIZE stored = Stored();
            const bool earlier = stored.cx == kStored.cx && stored.cy == kStored.cy;
            const bool resized = stored.cx == kResized.cx && stored.cy == kResized.cy;
            if (earlier || resized)
                return "";
            return "half written: width " + std::to_string(stored.cx) + ", height " + std::to_string(stored.cy);
        });
}
} // namespace
