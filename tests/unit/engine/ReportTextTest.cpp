/*
 * Checks the heading, the explanation and the path list of a failure report for 1, 10, 11 and 12
 * failures. These counts sit on both sides of the two places where the text changes: one against
 * several, and ten listed paths against a list cut short by a remainder line.
 */
#include "dialog/FolderDeletion.h"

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

// Puts the line feed before each path except the first, so Lines(1, 2) is C:\F1 and C:\F2 with no
// trailing break.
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
    // Twelve failures list ten paths and leave 12 - 10 = 2 for the last line.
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
} // namespace
