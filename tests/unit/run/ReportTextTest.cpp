/*
 * Checks the failure report in two steps: first the functions that build its texts, then the
 * complete report as it arrives at the task dialog. For the second step a capturing function takes
 * the place of the dialog and copies the configuration into g_seen, which is compared once
 * ShowFailureReport has returned. Both steps use the same numbered paths, made as a list for the
 * input and as joined lines for the expected text.
 */
#include "dialog/run/FailureReport.h"

#include <gtest/gtest.h>

namespace
{
std::vector<std::wstring> Failures(size_t count)
{
    std::vector<std::wstring> failed;
    for (size_t i = 1; i <= count; ++i)
        failed.push_back(L"C:\\F" + std::to_wstring(i));
    return failed;
}

// Both ends are included, and the line break stands between paths but not after the last: Lines(1,
// 2) gives C:\F1, a break and C:\F2. The numbering matches that of Failures, which also starts at
// 1.
std::wstring Lines(size_t first, size_t last)
{
    std::wstring text;
    for (size_t i = first; i <= last; ++i)
        text += (i > first ? L"\n" : L"") + std::wstring(L"C:\\F") + std::to_wstring(i);
    return text;
}

struct ReportCase
{
    size_t count;
    std::wstring instruction;
    std::wstring content;
    std::wstring details;
};

const wchar_t kSingular[] = L"It may be in use by another program, or you may not have permission to delete it.";
const wchar_t kPlural[] = L"They may be in use by another program, or you may not have permission to delete them.";

TEST(EngineReport, TextsForOneTenElevenAndTwelveFailures)
{
    // The counts sit on the edges of the rules: 1 takes the singular texts, 10 is the longest list
    // shown in full, and 11 is the first to be shortened, with 11 - 10 = 1 more.
    const ReportCase cases[] = {
        {1, L"1 folder could not be deleted", kSingular, L"C:\\F1"},
        {10, L"10 folders could not be deleted", kPlural, Lines(1, 10)},
        {11, L"11 folders could not be deleted", kPlural, Lines(1, 10) + L"\n... and 1 more"},
        {12, L"12 folders could not be deleted", kPlural, Lines(1, 10) + L"\n... and 2 more"},
    };
    for (const ReportCase& c : cases)
    {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(FailureInstruction(c.count), c.instruction);
        EXPECT_EQ(FailureContent(c.count), c.content);
        EXPECT_EQ(FailureDetails(Failures(c.count)), c.details);
    }
}

// What the report hands to the task dialog, copied while the call lasts.
struct SeenConfig
{
    int calls = 0;
    UINT size = 0;
    HWND parent = nullptr;
    TASKDIALOG_FLAGS flags = 0;
    TASKDIALOG_COMMON_BUTTON_FLAGS buttons = 0;
    PCWSTR icon = nullptr;
    std::wstring title, instruction, content, expanded, expandedControl, collapsedControl, footer;
    UINT customButtons = 0;
    bool callback = false;
};
// The capturing lambda below has no captures, so what it sees has to reach the test through a
// global.
SeenConfig g_seen;

// Null becomes an empty text, so that a field the report leaves unset can be compared like the
// others.
std::wstring TextOf(PCWSTR text)
{
    // A text may also be a resource id; the report passes none.
    return text && !IS_INTRESOURCE(text) ? text : L"";
}

TEST(EngineReport, TaskDialogIsAWarningWithOkAndCollapsedDetails)
{
    // Clears what an earlier run in the same process may have left, above all the call count,
    // which is expected to be exactly 1.
    g_seen = SeenConfig{};
    ScopedTaskDialog capture(
        [](const TASKDIALOGCONFIG* config, int*, int*, BOOL*) -> HRESULT
        {
            ++g_seen.calls;
            g_seen.size = config->cbSize;
            g_seen.parent = config->hwndParent;
            g_seen.flags = config->dwFlags;
            g_seen.buttons = config->dwCommonButtons;
            g_seen.icon = config->pszMainIcon;
            g_seen.title = TextOf(config->pszWindowTitle);
            g_seen.instruction = TextOf(config->pszMainInstruction);
            g_seen.content = TextOf(config->pszContent);
            g_seen.expanded = TextOf(config->pszExpandedInformation);
            g_seen.expandedControl = TextOf(config->pszExpandedControlText);
            g_seen.collapsedControl = TextOf(config->pszCollapsedControlText);
            g_seen.footer = TextOf(config->pszFooter);
            g_seen.customButtons = config->cButtons;
            g_seen.callback = config->pfCallback != nullptr;
            return S_OK;
        });
    // Not a real window: the test just needs a value it can recognise in hwndParent.
    const HWND owner = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x4242));
    ShowFailureReport(owner, Failures(2));

    ASSERT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.size, sizeof(TASKDIALOGCONFIG));
    EXPECT_EQ(g_seen.parent, owner);
    // Cancellation allowed and placed over the owner; not expanded at first, no footer, no
    // callback.
    EXPECT_EQ(g_seen.flags, static_cast<TASKDIALOG_FLAGS>(0x1008));
    EXPECT_EQ(g_seen.buttons, static_cast<TASKDIALOG_COMMON_BUTTON_FLAGS>(TDCBF_OK_BUTTON));
    EXPECT_EQ(g_seen.icon, TD_WARNING_ICON);
    EXPECT_EQ(g_seen.title, L"Nullnest");
    EXPECT_EQ(g_seen.instruction, L"2 folders could not be deleted");
    EXPECT_EQ(g_seen.content, kPlural);
    EXPECT_EQ(g_seen.expanded, Lines(1, 2));
    // Each label names what a click does next, so the expanded state carries the text for hiding
    // and the collapsed state the one for showing.
    EXPECT_EQ(g_seen.expandedControl, L"Hide details");
    EXPECT_EQ(g_seen.collapsedControl, L"Show details");
    EXPECT_EQ(g_seen.footer, L"");
    EXPECT_EQ(g_seen.customButtons, 0u);
    EXPECT_FALSE(g_seen.callback);
}
} // namespace
