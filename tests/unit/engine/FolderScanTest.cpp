// The scan's rules, through the file-system seam over an in-memory tree: what Wine's file system
// cannot show (reparse tags, unlistable folders, listings failing half-way).
#include "dialog/engine/FolderScan.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/RecordingAbort.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using enginetest::MemoryFileSystem;
using enginetest::RecordingAbort;

namespace
{
std::vector<std::wstring> Scan(MemoryFileSystem& fs, const std::wstring& root)
{
    ScopedFileSystem scope(fs);
    RecordingAbort abort;
    std::vector<std::wstring> results;
    EXPECT_TRUE(FindEmptyFolders(results, root, abort));
    EXPECT_EQ(fs.OpenListings(), 0);
    return results;
}

struct RuleCase
{
    const char* name;
    std::vector<std::wstring> entries;
    std::vector<std::wstring> expected; // relative to the tree's root, which is C:\T
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c)
{
    return out << c.name;
}

class ScanRules : public testing::TestWithParam<RuleCase>
{
};

TEST_P(ScanRules, ReportsTheTopmostEmptyFolders)
{
    const RuleCase& c = GetParam();
    MemoryFileSystem fs;
    fs.Build(c.entries);
    std::vector<std::wstring> expected;
    for (const std::wstring& relative : c.expected)
        expected.push_back(fs.Path(relative));
    EXPECT_EQ(Scan(fs, fs.Root()), expected);
}

// The root C:\T holds a visible file in every case, so that it never reports itself.
INSTANTIATE_TEST_SUITE_P(
    Engine, ScanRules,
    testing::Values(
        // The ignorable-file table: hidden, and the exact name.
        RuleCase{"hidden_desktop_ini_and_thumbs_db", {L"x.txt", L"A/desktop.ini:hidden", L"A/Thumbs.db:hidden"}, {L"A"}},
        RuleCase{"hidden_system_desktop_ini", {L"x.txt", L"A/desktop.ini:hidden,system"}, {L"A"}},
        RuleCase{"visible_desktop_ini", {L"x.txt", L"A/desktop.ini"}, {}},
        RuleCase{"system_not_hidden_desktop_ini", {L"x.txt", L"A/desktop.ini:system"}, {}},
        RuleCase{"capital_Desktop_ini", {L"x.txt", L"A/Desktop.ini:hidden"}, {}},
        RuleCase{"small_thumbs_db", {L"x.txt", L"A/thumbs.db:hidden"}, {}},
        RuleCase{"desktop_ini_with_a_trailing_space", {L"x.txt", L"A/desktop.ini :hidden"}, {}},
        RuleCase{"other_hidden_file", {L"x.txt", L"A/.gitkeep:hidden"}, {}},
        RuleCase{"hidden_system_folders_are_folders", {L"x.txt", L"A/B/:hidden,system", L"A/desktop.ini/"}, {L"A"}},
        RuleCase{"dot_names_are_ordinary_entries", {L"x.txt", L"A/.../", L"B/.x"}, {L"A"}},
        // Links make their folder non-empty and are never entered (their target's empty folder
        // E would be reported otherwise).
        RuleCase{"junction", {L"x.txt", L"A/J/:junction", L"A/J/E/"}, {}},
        RuleCase{"mount_point", {L"x.txt", L"A/J/:mount", L"A/J/E/"}, {}},
        RuleCase{"folder_symlink", {L"x.txt", L"A/J/:symlink", L"A/J/E/"}, {}},
        RuleCase{"file_symlink", {L"x.txt", L"A/f:symlink"}, {}},
        RuleCase{"tag_0_reparse_point", {L"x.txt", L"A/J/:tag0", L"A/J/E/"}, {}},
        RuleCase{"a_link_leaves_its_siblings_alone", {L"x.txt", L"A/J/:junction", L"A/E/"}, {L"A\\E"}},
        // A reparse point without the name-surrogate bit (a cloud placeholder) is a folder.
        RuleCase{"placeholder_is_scanned", {L"x.txt", L"C/:placeholder", L"C/E/"}, {L"C"}},
        RuleCase{"placeholder_content_counts", {L"x.txt", L"C/:placeholder", L"C/y.txt", L"C/E/"}, {L"C\\E"}},
        // Unlistable folders count as non-empty, with their ancestors; siblings unaffected.
        RuleCase{"unlistable_folder", {L"x.txt", L"A/B/U/:unlistable", L"A/D/"}, {L"A\\D"}},
        // A listing cut short by an error has not shown everything: not empty.
        RuleCase{"listing_failing_half_way",
                 {L"x.txt", L"A/H/:fails-after-1", L"A/H/E/", L"A/H/f.txt", L"A/D/"},
                 {L"A\\D", L"A\\H\\E"}},
        // Topmost only.
        RuleCase{"nested_empty_folders", {L"x.txt", L"A/B/C/", L"A/D/"}, {L"A"}},
        RuleCase{"file_and_two_empty_subfolders", {L"x.txt", L"A/f.txt", L"A/B/", L"A/C/"}, {L"A\\B", L"A\\C"}},
        RuleCase{"content_deep_down", {L"x.txt", L"A/B/C/f.txt", L"A/B/D/", L"A/E/"}, {L"A\\B\\D", L"A\\E"}},
        // Ordinal order: space (0x20) before backslash (0x5C), upper case before lower case.
        RuleCase{"sort_order", {L"x.txt", L"a/", L"A/f.txt", L"A/b/", L"B/", L"A b/"}, {L"A b", L"A\\b", L"B", L"a"}},
        // Listed against the order: where one name starts with another, the order depends on
        // whether the shorter one is reported itself (C before C b\q) or by folders below it (A b
        // and A\e- before A\e\y; D[ before D\x before D], as [ \ ] are 0x5B 0x5C 0x5D).
        RuleCase{
            "sort_order_of_names_that_start_with_another",
            {L"x.txt", L"a/", L"D]/", L"D/f.txt", L"D/x/", L"D[/", L"C b/f.txt", L"C b/q/", L"C/", L"B b/", L"B/", L"A/f.txt",
             L"A/e b/", L"A/e/f.txt", L"A/e/z/", L"A/e/y/", L"A/e-/", L"A b/"},
            {L"A b", L"A\\e b", L"A\\e-", L"A\\e\\y", L"A\\e\\z", L"B", L"B b", L"C", L"C b\\q", L"D[", L"D\\x", L"D]", L"a"}},
        // Names that share their start with their siblings' (leaf...) or differ only after their
        // first few characters (Photos 20..) are ordered by all of their characters.
        RuleCase{"sort_order_of_long_and_numbered_names",
                 {L"x.txt", L"Photos 2020/", L"Photos 2019/f.txt", L"Photos 2019/x/", L"Music/", L"Photos 2019 b/", L"L/f.txt",
                  L"L/leaf10/", L"L/leaf2/", L"L/leaf1 b/", L"L/leaf1/"},
                 {L"L\\leaf1", L"L\\leaf1 b", L"L\\leaf10", L"L\\leaf2", L"Music", L"Photos 2019 b", L"Photos 2019\\x",
                  L"Photos 2020"}}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// A tree below C:\T in place of the file system for the length of a test, and a record of what
// the scan reports.
class EngineScan : public testing::Test
{
protected:
    MemoryFileSystem fs;
    RecordingAbort abort;
    std::vector<std::wstring> results;

private:
    ScopedFileSystem m_scope{fs};
};

TEST_F(EngineScan, EmptySelectedFolderReportsItself)
{
    fs.Build({L"A/B/", L"desktop.ini:hidden"});
    EXPECT_EQ(Scan(fs, fs.Root()), std::vector<std::wstring>{L"C:\\T"});
}

struct RootCase
{
    const char* name;
    const wchar_t* root;
    std::vector<std::wstring> expected;
    // The progress text of the first subfolder: names are joined with a backslash even below a
    // root that ends with one.
    const wchar_t* firstReport;
};

std::ostream& operator<<(std::ostream& out, const RootCase& c)
{
    return out << c.name;
}

class VolumeRoots : public testing::TestWithParam<RootCase>
{
};

TEST_P(VolumeRoots, NeverReportThemselves)
{
    const RootCase& c = GetParam();
    MemoryFileSystem fs(c.root);
    fs.Build({L"E/", L"F/desktop.ini:hidden"});
    ScopedFileSystem scope(fs);
    RecordingAbort abort;
    std::vector<std::wstring> results;
    ASSERT_TRUE(FindEmptyFolders(results, c.root, abort));
    EXPECT_EQ(results, c.expected);
    ASSERT_EQ(abort.reported.size(), 3u);
    EXPECT_EQ(abort.reported[0], c.root);
    EXPECT_EQ(abort.reported[1], c.firstReport);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, VolumeRoots,
    testing::Values(
        RootCase{"drive", L"C:\\", {L"C:\\E", L"C:\\F"}, L"C:\\\\E"},
        RootCase{"share", L"\\\\server\\share", {L"\\\\server\\share\\E", L"\\\\server\\share\\F"}, L"\\\\server\\share\\E"},
        RootCase{"share_with_backslash",
                 L"\\\\server\\share\\",
                 {L"\\\\server\\share\\E", L"\\\\server\\share\\F"},
                 L"\\\\server\\share\\\\E"},
        // The root test sees the plain form: no long-path prefix, one trailing separator.
        RootCase{"drive_with_doubled_backslash", L"Y:\\\\", {L"Y:\\\\E", L"Y:\\\\F"}, L"Y:\\\\\\E"},
        RootCase{"long_drive", L"\\\\?\\Y:\\", {L"\\\\?\\Y:\\E", L"\\\\?\\Y:\\F"}, L"\\\\?\\Y:\\\\E"},
        RootCase{"long_share",
                 L"\\\\?\\UNC\\server\\share",
                 {L"\\\\?\\UNC\\server\\share\\E", L"\\\\?\\UNC\\server\\share\\F"},
                 L"\\\\?\\UNC\\server\\share\\E"},
        RootCase{"long_share_with_backslash",
                 L"\\\\?\\UNC\\server\\share\\",
                 {L"\\\\?\\UNC\\server\\share\\E", L"\\\\?\\UNC\\server\\share\\F"},
                 L"\\\\?\\UNC\\server\\share\\\\E"},
        RootCase{"volume_by_its_identifier",
                 L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\",
                 {L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\E",
                  L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\F"},
                 L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\\\E"}),
    [](const testing::TestParamInfo<RootCase>& info) { return std::string(info.param.name); });

TEST_F(EngineScan, AFolderGivenWithATrailingBackslashReportsItselfAsGiven)
{
    for (const wchar_t* root : {L"C:\\T\\", L"\\\\?\\UNC\\server\\share\\T\\", L"\\\\?\\C:\\T"})
    {
        MemoryFileSystem rooted(root);
        rooted.Build({L"E/"});
        EXPECT_EQ(Scan(rooted, root), std::vector<std::wstring>{root});
    }
}

TEST_F(EngineScan, FileSystemGetsLongPathsWithoutDoubledSeparators)
{
    MemoryFileSystem drive(L"C:\\");
    drive.Build({L"A/B/", L"x.txt"});
    Scan(drive, L"C:\\");
    EXPECT_EQ(drive.listed, (std::vector<std::wstring>{L"\\\\?\\C:", L"\\\\?\\C:\\A", L"\\\\?\\C:\\A\\B"}));
}

TEST_F(EngineScan, DuplicatesBetweenRootsAreKept)
{
    fs.Build({L"X/f.txt", L"X/E/", L"A/B/", L"x.txt"});
    for (const wchar_t* root : {L"X", L"X/E", L"A/B", L"A"})
        ASSERT_TRUE(FindEmptyFolders(results, fs.Path(root), abort));
    EXPECT_EQ(results, (std::vector<std::wstring>{fs.Path(L"A"), fs.Path(L"A/B"), fs.Path(L"X/E"), fs.Path(L"X/E")}));
}

// The list is sorted whole: also what it held before, when that was out of order and the new
// folders come after all of it.
TEST_F(EngineScan, AListHeldOutOfOrderIsSortedWithTheNewFolders)
{
    fs.Build({L"X/f.txt", L"X/E/"});
    results = {L"C:\\B", L"C:\\A"};
    ASSERT_TRUE(FindEmptyFolders(results, fs.Path(L"X"), abort));
    EXPECT_EQ(results, (std::vector<std::wstring>{L"C:\\A", L"C:\\B", fs.Path(L"X/E")}));
}

// Sorting the growing list after every root cost roots x results x log (minutes for thousands of
// roots); the folders of all roots are sorted once, after the last, into the same order.
TEST_F(EngineScan, ManyRootsAreSortedOnceAfterTheLast)
{
    fs.Build({L"X/f.txt", L"X/b/", L"X/a/", L"X/E/", L"A/B/", L"x.txt"});
    // Each root's folders come in order; before the last root, A, is listed, those of the first
    // three stand one after the other, unsorted as a whole.
    std::optional<std::vector<std::wstring>> beforeLastRoot;
    fs.beforeListing = [&](const std::wstring& path)
    {
        if (path == L"\\\\?\\C:\\T\\A")
            beforeLastRoot = results;
    };
    ASSERT_TRUE(FindEmptyFoldersInRoots(results, {fs.Path(L"X"), fs.Path(L"A/B"), fs.Path(L"X/E"), fs.Path(L"A")}, abort));
    ASSERT_TRUE(beforeLastRoot);
    EXPECT_EQ(*beforeLastRoot,
              (std::vector<std::wstring>{fs.Path(L"X/E"), fs.Path(L"X/a"), fs.Path(L"X/b"), fs.Path(L"A/B"), fs.Path(L"X/E")}));
    // X\E, found below X and as a root of its own, is one folder.
    EXPECT_EQ(results,
              (std::vector<std::wstring>{fs.Path(L"A"), fs.Path(L"A/B"), fs.Path(L"X/E"), fs.Path(L"X/a"), fs.Path(L"X/b")}));
}

TEST_F(EngineScan, CancelInALaterRootKeepsTheEarlierRootsFolders)
{
    fs.Build({L"X/f.txt", L"X/E/", L"A/B/", L"A/C/", L"x.txt"});
    // X and X\E are reported by the first root; the second root is cancelled at its first subfolder.
    RecordingAbort cancelling(4);
    EXPECT_FALSE(FindEmptyFoldersInRoots(results, {fs.Path(L"X"), fs.Path(L"A"), fs.Path(L"X/E")}, cancelling));
    EXPECT_EQ(results, std::vector<std::wstring>{fs.Path(L"X/E")});
    EXPECT_EQ(cancelling.reported.size(), 4u);
    EXPECT_EQ(fs.OpenListings(), 0);
}

TEST_F(EngineScan, ReportsEveryFolderBeforeListingItParentsFirst)
{
    fs.Build({L"A/B/", L"A/C/", L"D/", L"x.txt"});
    ASSERT_TRUE(FindEmptyFolders(results, fs.Root(), abort));
    EXPECT_EQ(abort.reported, (std::vector<std::wstring>{L"C:\\T", L"C:\\T\\A", L"C:\\T\\A\\B", L"C:\\T\\A\\C", L"C:\\T\\D"}));
    EXPECT_EQ(abort.asked, abort.reported.size());
    EXPECT_EQ(fs.MaxOpenListings(), 1);
}

// Two levels below each form of root: the progress text is the root as given and a backslash
// and a name per level, the file system's path the root's long form without trailing separators
// and the same names. Where the long form ends with the root as given, the text is read from the
// path itself; elsewhere it is built beside it.
struct TextCase
{
    const char* name;
    const wchar_t* root;
    std::vector<std::wstring> reported;
    std::vector<std::wstring> listed;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c)
{
    return out << c.name;
}

class ProgressTexts : public testing::TestWithParam<TextCase>
{
};

TEST_P(ProgressTexts, JoinEveryLevelToTheRootAsGiven)
{
    const TextCase& c = GetParam();
    MemoryFileSystem fs(c.root);
    fs.Build({L"A/B/", L"x.txt"});
    ScopedFileSystem scope(fs);
    RecordingAbort abort;
    std::vector<std::wstring> results;
    ASSERT_TRUE(FindEmptyFolders(results, c.root, abort));
    EXPECT_EQ(abort.reported, c.reported);
    EXPECT_EQ(fs.listed, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ProgressTexts,
    testing::Values(
        TextCase{"drive_folder",
                 L"C:\\T",
                 {L"C:\\T", L"C:\\T\\A", L"C:\\T\\A\\B"},
                 {L"\\\\?\\C:\\T", L"\\\\?\\C:\\T\\A", L"\\\\?\\C:\\T\\A\\B"}},
        TextCase{"long_drive_folder",
                 L"\\\\?\\C:\\T",
                 {L"\\\\?\\C:\\T", L"\\\\?\\C:\\T\\A", L"\\\\?\\C:\\T\\A\\B"},
                 {L"\\\\?\\C:\\T", L"\\\\?\\C:\\T\\A", L"\\\\?\\C:\\T\\A\\B"}},
        TextCase{"drive_folder_with_backslash",
                 L"C:\\T\\",
                 {L"C:\\T\\", L"C:\\T\\\\A", L"C:\\T\\\\A\\B"},
                 {L"\\\\?\\C:\\T", L"\\\\?\\C:\\T\\A", L"\\\\?\\C:\\T\\A\\B"}},
        TextCase{"drive", L"C:\\", {L"C:\\", L"C:\\\\A", L"C:\\\\A\\B"}, {L"\\\\?\\C:", L"\\\\?\\C:\\A", L"\\\\?\\C:\\A\\B"}},
        TextCase{"share_folder",
                 L"\\\\server\\share\\T",
                 {L"\\\\server\\share\\T", L"\\\\server\\share\\T\\A", L"\\\\server\\share\\T\\A\\B"},
                 {L"\\\\?\\UNC\\server\\share\\T", L"\\\\?\\UNC\\server\\share\\T\\A", L"\\\\?\\UNC\\server\\share\\T\\A\\B"}}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST_F(EngineScan, CancelOnTheThirdFolderAddsNothingOfThisRoot)
{
    fs.Build({L"A/B/", L"A/C/", L"D/", L"x.txt"});
    RecordingAbort cancelling(3);
    results = {L"C:\\earlier"};
    EXPECT_FALSE(FindEmptyFolders(results, fs.Root(), cancelling));
    EXPECT_EQ(results, std::vector<std::wstring>{L"C:\\earlier"});
    EXPECT_EQ(cancelling.reported.size(), 3u);
    // The folder on which the user cancelled is not listed.
    EXPECT_EQ(fs.listed, (std::vector<std::wstring>{L"\\\\?\\C:\\T", L"\\\\?\\C:\\T\\A"}));
    EXPECT_EQ(fs.OpenListings(), 0);
}

TEST_F(EngineScan, FolderThatVanishesBeforeItIsListedIsNotReported)
{
    fs.Build({L"A/B/", L"C/", L"x.txt"});
    fs.beforeListing = [this](const std::wstring& path)
    {
        if (path == L"\\\\?\\C:\\T\\A\\B")
            fs.RemoveDirectory(path.c_str());
    };
    EXPECT_EQ(Scan(fs, fs.Root()), std::vector<std::wstring>{fs.Path(L"C")});
}

TEST_F(EngineScan, IsEmptyFolderFollowsTheScanRule)
{
    fs.Build({L"E/B/desktop.ini:hidden", L"E/Thumbs.db:hidden", L"F/B/x.txt", L"L/J/:tag0", L"U/B/:unlistable",
              L"H/:fails-after-0", L"P/:placeholder", L"S/:symlink"});
    EXPECT_TRUE(IsEmptyFolder(fs.Path(L"E")));
    EXPECT_TRUE(IsEmptyFolder(fs.Path(L"P")));
    EXPECT_FALSE(IsEmptyFolder(fs.Path(L"F")));
    EXPECT_FALSE(IsEmptyFolder(fs.Path(L"L")));
    EXPECT_FALSE(IsEmptyFolder(fs.Path(L"U")));
    EXPECT_FALSE(IsEmptyFolder(fs.Path(L"H")));
    EXPECT_FALSE(IsEmptyFolder(fs.Path(L"S")));
    EXPECT_FALSE(IsEmptyFolder(fs.Path(L"gone")));
    EXPECT_EQ(fs.OpenListings(), 0);
}
} // namespace
