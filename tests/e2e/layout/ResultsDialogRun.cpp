/*
 * Plays the user for one pass of the library: the pass runs on the calling thread, which it holds
 * until it ends, while a second thread waits for the dialog, hands it to the caller's callback and
 * then closes it. The measuring and resizing helpers are such callbacks, so their work is done
 * while the dialog is still open. The registry helpers work on the product key under the current
 * user, outside any pass.
 */
#include "ResultsDialogRun.h"

#include "nullnest/NullnestApi.h"
#include "tests/support/TempTree.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace layoute2e
{
bool RunResultsDialog(const std::function<void(HWND dialog)>& drive, Close close)
{
    return RunResultsDialog(2, drive, close);
}

bool RunResultsDialog(int emptyFolders, const std::function<void(HWND dialog)>& drive, Close close)
{
    // A trailing slash makes an entry a folder: for emptyFolders = 2 the list is x.txt, Empty1/
    // and Empty2/.
    std::vector<std::wstring> entries{L"x.txt"};
    for (int i = 1; i <= emptyFolders; ++i)
        entries.push_back(L"Empty" + std::to_wstring(i) + L"/");
    TempTree tree;
    tree.Build(entries);
    HMODULE library = ::LoadLibraryW(L"Nullnest.dll");
    EXPECT_NE(library, nullptr) << "Nullnest.dll beside the test";
    if (!library)
        return false;
    auto run = reinterpret_cast<RunNullnest2Fn>(reinterpret_cast<void*>(::GetProcAddress(library, "run_nullnest2")));
    EXPECT_NE(run, nullptr);
    if (!run)
    {
        ::FreeLibrary(library);
        return false;
    }

    bool sawDialog = false;
    // Set up before the pass starts, because run blocks this thread. The lambda holds references
    // to locals here, so it must be joined before they go out of scope.
    DriverThread driver(
        [&]
        {
            HWND dialog = WaitForWindow({0, L"#32770", L"Nullnest"});
            if (!dialog)
            {
                // Let the pass end whatever it shows instead.
                if (HWND other = FindWindowNow({0, L"#32770", L""}))
                    PostCommand(other, IDCANCEL);
                return;
            }
            sawDialog = true;
            drive(dialog);
            // The callback may have closed the dialog itself, so the click is sent only while it
            // is still up.
            if (::IsWindow(dialog) && ::IsWindowVisible(dialog))
                Click(dialog, close == Close::Delete ? IDOK : IDCANCEL);
            EXPECT_TRUE(WaitForWindowGone(dialog));
            if (close == Close::Delete)
            {
                // The deletion may report what it could not remove; nothing should remain here, but
                // a report must not hold the pass open.
                WaitUntil(
                    [&]
                    {
                        // Numbering from 1 matches the names built above. If the callback unticked
                        // a folder, it stays on disk and this wait lasts its full 5000 ms.
                        for (int i = 1; i <= emptyFolders; ++i)
                            if (tree.Exists(L"Empty" + std::to_wstring(i)))
                                return false;
                        return true;
                    },
                    5000);
                if (HWND report = FindWindowNow({0, L"#32770", L"", true, dialog}))
                    PostCommand(report, IDCANCEL);
            }
        });
    const std::wstring root = tree.Root();
    const wchar_t* paths[] = {root.c_str()};
    run(nullptr, 1, paths, false);
    // Joined before the library is unloaded and before sawDialog, which the driver thread sets, is
    // read for the result.
    const bool joined = driver.Join();
    EXPECT_TRUE(joined);
    ::FreeLibrary(library);
    return sawDialog && joined;
}

bool MeasureOpening(OpeningSizes& sizes, Close close)
{
    return RunResultsDialog(
        [&](HWND dialog)
        {
            // If no dialog appears, this never runs and the caller's sizes stay as they were.
            sizes.client = ClientSize(dialog);
            sizes.templateClient = TemplateClientSize(dialog);
            sizes.outer = OuterSize(dialog);
        },
        close);
}

bool RunResizedTo(int width, int height)
{
    return RunResultsDialog(
        [&](HWND dialog)
        {
            MoveToTopLeft(dialog);
            ResizeWindow(dialog, width, height);
        });
}

void ClearSettings()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
}

void WriteSetting(const wchar_t* name, DWORD value)
{
    // A failed ASSERT_EQ leaves only this function; the calling test carries on.
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kProductKey, name, REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
}

bool ReadSetting(const wchar_t* name, DWORD& value)
{
    DWORD size = sizeof(value);
    // The type filter makes a value that is not a DWORD read as a failure, just like a missing
    // one.
    return ::RegGetValueW(HKEY_CURRENT_USER, kProductKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS;
}

bool ReadStoredSize(DWORD& width, DWORD& height)
{
    // Both reads happen before the results are combined, so height is filled in even when the
    // width is missing.
    const bool hasWidth = ReadSetting(kWidthValue, width);
    const bool hasHeight = ReadSetting(kHeightValue, height);
    return hasWidth && hasHeight;
}

SIZE TemplateClientSize(HWND dialog)
{
    // With the origin at zero, the mapped right and bottom are the width and height in pixels. For
    // base units of 8 by 16, that gives 267 * 8 / 4 = 534 and 163 * 16 / 8 = 326.
    RECT rect{0, 0, 267, 163};
    ::MapDialogRect(dialog, &rect);
    return SIZE{rect.right, rect.bottom};
}

HWND SizeGripOf(HWND dialog)
{
    // Ordinary scroll bars share this class, so the style bit decides.
    for (HWND child : ChildrenOfClass(dialog, L"ScrollBar"))
        if (::GetWindowLongPtrW(child, GWL_STYLE) & SBS_SIZEGRIP)
            return child;
    return nullptr;
}

void MoveToTopLeft(HWND window)
{
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ResizeWindow(HWND window, int width, int height)
{
    ::SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos on another thread's window is handled there; a sent message returns only
    // once that thread has processed everything sent before it.
    ::SendMessageW(window, WM_NULL, 0, 0);
}
} // namespace layoute2e
