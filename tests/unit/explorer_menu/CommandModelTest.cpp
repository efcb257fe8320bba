// The ampersand rule and the submenu command.
#include <gtest/gtest.h>

#include "explorer_menu/QFExplorerCommandContext.h"
#include "tests/support/TestCommands.h"

namespace
{
// Text and path conversions are checked against tables of input and expected result, then leaf and
// submenu commands are called directly with a context that has no window, no paths and no
// background flag. The loops use EXPECT rather than ASSERT, so one wrong row does not hide the
// rows after it, and each message prints the input that failed.
struct AmpersandCase
{
    const wchar_t* title;
    const wchar_t* menuText;
};

// The rule looks at what follows an ampersand, not at what precedes it: in "R&D!" the letter D
// follows, so the text stays as it is and D becomes the access key.
const AmpersandCase kAmpersandCases[] = {
    {L"Save & Close", L"Save && Close"}, // before a space: shown, no access key
    {L"&Open", L"&Open"},                // before a letter: access key
    {L"&Delete", L"&Delete"},
    {L"Item &2", L"Item &2"}, // digits are access keys too
    {L"A&&B", L"A&&B"},       // a pair stays a pair
    {L"End&", L"End&&"},      // at the end
    {L"&&&x", L"&&&x"},       // pair, then access key
    {L"&&&", L"&&&&"},        // pair, then a lone one at the end
    {L"R&D!", L"R&D!"},
    {L"Copy &.", L"Copy &&."},       // before punctuation
    {L"Caf&\u00e9", L"Caf&&\u00e9"}, // before a non-ASCII letter
    {L"", L""},
    {L"Nullnest", L"Nullnest"},
};

TEST(AmpersandRule, MenuTextOfEachTitle)
{
    for (const auto& c : kAmpersandCases)
        EXPECT_EQ(ApplyAmpersandRule(c.title), c.menuText) << "title: " << testing::PrintToString(std::wstring(c.title));
}

TEST(AmpersandRule, GetMenuTitleAppliesItToGetTitle)
{
    testcmd::Leaf leaf(L"Save & Close");
    QFExplorerCommandContextDirect context(nullptr, {}, false);
    EXPECT_EQ(leaf.GetMenuTitle(context), L"Save && Close");
    // The title itself keeps its single ampersand; the doubling belongs to the menu text alone.
    EXPECT_EQ(leaf.GetTitle(context), L"Save & Close");
}

TEST(Submenu, KeepsChildrenInOrderAndIsOfferedWhileAnyChildIs)
{
    QFExplorerCommandContextDirect context(nullptr, {}, false);
    auto hidden = testcmd::MakeSubmenu(L"Tools & More", {testcmd::MakeLeaf(L"a", false), testcmd::MakeLeaf(L"b", false)});
    EXPECT_FALSE(hidden->IsVisible(context));
    EXPECT_EQ(hidden->GetTitle(context), L"Tools & More");
    // Hidden children are still counted and reachable; visibility does not filter the list.
    ASSERT_EQ(hidden->GetChildCount(), 2u);
    EXPECT_EQ(hidden->GetChildren()[1]->GetTitle(context), L"b");

    auto shown = testcmd::MakeSubmenu(L"S", {testcmd::MakeLeaf(L"a", false), testcmd::MakeLeaf(L"b", true)});
    // One visible child is enough, even when it is not the first.
    EXPECT_TRUE(shown->IsVisible(context));
    EXPECT_TRUE(shown->GetHelpText(context).empty());
}
} // namespace
