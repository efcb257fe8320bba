/*
 * Compares the thread's activation context before, during and after a scope object, once with a
 * manifest that exists and once with a resource id that does not. The handle shows whether a
 * context was switched, and a newly created button shows whether that switch reached the controls.
 * The order matters: the first reading is the baseline that the last one must equal.
 */
#include "WinkitTest.h"
#include "winkit/ActivationContext.h"
#include "winkit/Module.h"

#include <commctrl.h>
#include <gtest/gtest.h>

namespace
{
// GetCurrentActCtx adds a reference, so the caller must release a non-null result. Null means that
// no context has been activated.
HANDLE CurrentContext()
{
    HANDLE context = nullptr;
    ::GetCurrentActCtx(&context);
    return context;
}

// Common controls 6 only: buttons that answer BCM_GETIDEALSIZE.
bool ButtonsAreVersion6()
{
    HWND button =
        ::CreateWindowExW(0, WC_BUTTONW, L"Delete", WS_POPUP | BS_PUSHBUTTON, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
    if (!button)
        return false;
    SIZE ideal{};
    // A window keeps the library version it was created with, so the answer describes the context
    // at the creation above, and each call needs a new button.
    const bool answered = ::SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)) != 0;
    ::DestroyWindow(button);
    return answered;
}
} // namespace

TEST(ActivationContext, TheManifestBindsCommonControls6ForTheScopeOnly)
{
    HANDLE before = CurrentContext();
    // The test program itself declares no common controls 6.
    ASSERT_FALSE(ButtonsAreVersion6());
    {
        winkit::ActivationContextScope scope(winkit::ResourceModule(), IDR_WINKIT_MANIFEST);
        HANDLE during = CurrentContext();
        ASSERT_NE(during, nullptr) << "the manifest's context is active";
        EXPECT_NE(during, before);
        EXPECT_TRUE(ButtonsAreVersion6());
        if (during)
            ::ReleaseActCtx(during);
    }
    // The reference in `before` is still held here, so its handle value cannot have been reused
    // for another context.
    HANDLE after = CurrentContext();
    EXPECT_EQ(after, before);
    EXPECT_FALSE(ButtonsAreVersion6());
    if (before)
        ::ReleaseActCtx(before);
    if (after)
        ::ReleaseActCtx(after);
}

TEST(ActivationContext, AMissingManifestLeavesThingsAsTheyAre)
{
    HANDLE before = CurrentContext();
    {
        // WinkitTest.h defines no resource 77. With no context created, the scope's m_active stays
        // false and its destructor deactivates nothing.
        winkit::ActivationContextScope scope(winkit::ResourceModule(), 77);
        HANDLE during = CurrentContext();
        EXPECT_EQ(during, before) << "no context was made or activated";
        EXPECT_FALSE(ButtonsAreVersion6());
        if (during)
            ::ReleaseActCtx(during);
    }
    HANDLE after = CurrentContext();
    EXPECT_EQ(after, before);
    if (before)
        ::ReleaseActCtx(before);
    if (after)
        ::ReleaseActCtx(after);
}
