/*
 * Checks the resource text helpers in two steps: numbers go into message patterns held in the
 * test, then the same patterns are loaded from the module's string table and compared whole.
 */
#include "dialog/resources/resource.h"
#include "winkit/Module.h"
#include "winkit/ResourceText.h"

#include <gtest/gtest.h>

TEST(ResourceText, CountsAreFormattedByMessageRules)
{
    struct Case
    {
        const wchar_t* format;
        int value;
        const wchar_t* expected;
    };
    // 100000 must come out without digit grouping, and a pattern with no insert ignores its
    // number.
    const Case cases[] = {
        {L"Delete %1!d! Folders", 12, L"Delete 12 Folders"},
        {L"%1!d! empty folders found", 100000, L"100000 empty folders found"},
        {L"%1!d! empty folders found", -5, L"-5 empty folders found"},
        {L"Delete", 3, L"Delete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(winkit::FormatWithNumber(c.format, c.value), c.expected) << c.value;
}

TEST(ResourceText, StringTableTextsAreWhole)
{
    const HMODULE module = winkit::ResourceModule();
    EXPECT_EQ(winkit::LoadResourceString(module, IDS_FOUND_MANY), L"%1!d! empty folders found");
    EXPECT_EQ(winkit::LoadResourceString(module, IDS_DELETE_MANY), L"Delete %1!d! Folders");
    EXPECT_EQ(winkit::LoadResourceString(module, IDS_FOUND_NONE), L"No empty folders found");
    // Identifier 1 must give an empty text.
    EXPECT_EQ(winkit::LoadResourceString(module, 1), L"");
}
