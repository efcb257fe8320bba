// The forms in which every path reaches the file system.
#include "dialog/engine/LongPath.h"

#include <gtest/gtest.h>

namespace
{
TEST(LongPath, PlainPathsGetTheirLongFormOthersStayAsTheyAre)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {L"C:\\A\\b", L"\\\\?\\C:\\A\\b"},
        {L"C:\\", L"\\\\?\\C:\\"},
        {L"\\\\?\\C:\\A", L"\\\\?\\C:\\A"},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"relative\\x", L"relative\\x"},
        {L"", L""},
    };
    // The buffer form is reused from case to case, starting from a longer path than any: nothing
    // of an earlier path may stay behind.
    std::wstring buffer = L"\\\\?\\UNC\\a-server-name-longer-than-any-case\\share\\folder";
    for (const Case& c : cases)
    {
        EXPECT_EQ(ToLongPath(c.path), c.expected);
        AssignLongPath(buffer, c.path);
        EXPECT_EQ(buffer, c.expected);
    }
}

TEST(LongPath, TrailingSeparatorsAreCutUnlessThePathIsNothingElse)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"C:\\", L"C:"},
        {L"C:\\A\\\\\\", L"C:\\A"},
        {L"C:\\A", L"C:\\A"},
        {L"\\\\server\\share\\", L"\\\\server\\share"},
        {L"\\\\?\\", L"\\\\?"},
        {L"\\\\?\\UNC\\", L"\\\\?\\UNC"},
        {L"\\\\?\\C:\\", L"\\\\?\\C:"},
        {L"\\\\", L"\\\\"},
        {L"\\", L"\\"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutTrailingSeparators(c.path), c.expected) << c.path;
}
} // namespace
