// The direct removal, through the file-system seam: links (which Wine cannot make), refused
// removals and listings cut short.
#include "dialog/FolderDeletion.h"
#include "dialog/LongPath.h"
#include "tests/unit/engine/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <ostream>

using enginetest::MemoryFileSystem;

namespace
{
struct RemovalCase
{
    const char* name;
    std::vector<std::wstring> entries;
    const wchar_t* folder;
    bool removed;
    std::vector<std::wstring> survivors; // relative paths that must still exist afterwards
};

std::ostream& operator<<(std::ostream& out, const RemovalCase& c)
{
    return out << c.name;
}

class RemoveEmptyTreeCases : public testing::TestWithParam<RemovalCase>
{
};

TEST_P(RemoveEmptyTreeCases, RemovesOnlyWhatTheScanWouldCallEmpty)
{
    const RemovalCase& c = GetParam();
    MemoryFileSystem fs;
    fs.Build(c.entries);
    ScopedFileSystem scope(fs);
    EXPECT_EQ(RemoveEmptyTree(fs.Path(c.folder)), c.removed);
    EXPECT_EQ(fs.Exists(c.folder), !c.removed);
    for (const std::wstring& survivor : c.survivors)
        EXPECT_TRUE(fs.Exists(survivor)) << std::string(survivor.begin(), survivor.end());
    EXPECT_EQ(fs.OpenListings(), 0);
    EXPECT_LE(fs.MaxOpenListings(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RemoveEmptyTreeCases,
    testing::Values(RemovalCase{"empty_tree", {L"A/B/C/", L"A/D/Thumbs.db:hidden"}, L"A", true, {}},
                    RemovalCase{"hidden_read_only_desktop_ini", {L"A/desktop.ini:hidden,readonly"}, L"A", true, {}},
                    RemovalCase{"visible_file", {L"A/B/", L"A/x.txt"}, L"A", false, {L"A/x.txt"}},
                    RemovalCase{"other_hidden_file", {L"A/.keep:hidden"}, L"A", false, {L"A/.keep"}},
                    RemovalCase{"junction_not_entered", {L"A/J/:junction", L"A/J/E/"}, L"A", false, {L"A/J/E"}},
                    RemovalCase{"symlink_not_entered", {L"A/J/:symlink", L"A/J/E/"}, L"A", false, {L"A/J/E"}},
                    RemovalCase{"tag_0_not_entered", {L"A/J/:tag0", L"A/J/E/"}, L"A", false, {L"A/J/E"}},
                    RemovalCase{"folder_itself_a_tag_0_link", {L"L/:tag0", L"L/E/"}, L"L", false, {L"L/E"}},
                    RemovalCase{"placeholder_is_a_folder", {L"A/P/:placeholder", L"A/P/E/"}, L"A", true, {}},
                    RemovalCase{"subfolder_refuses_removal", {L"A/B/:keep"}, L"A", false, {L"A/B"}},
                    RemovalCase{
                        "ignorable_file_refuses_deletion", {L"A/desktop.ini:hidden,keep"}, L"A", false, {L"A/desktop.ini"}},
                    // An unlistable folder may still be removable: its removal decides.
                    RemovalCase{"unlistable_but_removable", {L"A/U/:unlistable"}, L"A", true, {}},
                    RemovalCase{"unlistable_and_kept", {L"A/U/:unlistable,keep"}, L"A", false, {L"A/U"}},
                    // A listing cut short has not shown what the folder holds: it is left alone.
                    RemovalCase{"listing_failing_half_way", {L"A/H/:fails-after-0", L"A/H/E/"}, L"A", false, {L"A/H/E"}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

TEST(EngineRemoval, RemovesContentsBeforeTheirFolder)
{
    MemoryFileSystem fs;
    fs.Build({L"A/B/C/", L"A/desktop.ini:hidden,readonly", L"A/D/"});
    ScopedFileSystem scope(fs);
    ASSERT_TRUE(RemoveEmptyTree(fs.Path(L"A")));
    const std::wstring a = L"\\\\?\\C:\\T\\A";
    EXPECT_EQ(fs.removals, (std::vector<std::wstring>{a + L"\\desktop.ini", a + L"\\B\\C", a + L"\\B", a + L"\\D", a}));
}

// After the shell's step, a folder whose attributes cannot be read is gone only when the file
// system says so; access denied or a dropped network path tell nothing.
TEST(EngineDeletionOutcome, OnlyNotFoundMeansGone)
{
    struct Case
    {
        DWORD error;
        bool reported;
    };
    const Case cases[] = {{ERROR_FILE_NOT_FOUND, false},
                          {ERROR_PATH_NOT_FOUND, false},
                          {ERROR_ACCESS_DENIED, true},
                          {ERROR_BAD_NETPATH, true},
                          {ERROR_NETNAME_DELETED, true}};
    for (const Case& c : cases)
    {
        MemoryFileSystem fs;
        fs.Build({L"A/"});
        fs.attributeErrors[ToLongPath(fs.Path(L"A"))] = c.error;
        std::vector<std::wstring> failed;
        {
            ScopedFileSystem scope(fs);
            EXPECT_FALSE(DeleteFolders(nullptr, {fs.Path(L"A")}, failed));
        }
        EXPECT_EQ(failed, c.reported ? std::vector<std::wstring>{fs.Path(L"A")} : std::vector<std::wstring>{})
            << "error " << c.error;
        EXPECT_TRUE(fs.Exists(L"A")) << "error " << c.error;
    }
}
} // namespace
