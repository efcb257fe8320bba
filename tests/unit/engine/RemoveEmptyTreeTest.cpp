// The direct removal, through the file-system seam: links (which Wine cannot make), refused
// removals and listings cut short.
#include "dialog/engine/FolderDeletion.h"
#include "dialog/engine/FolderScan.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/RecordingAbort.h"
#include "tests/support/TestFileOperation.h"
#include "winkit/PathForms.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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
                    // A folder that stays because of something deeper down keeps its ignorable
                    // files: they go only right before the folder itself.
                    RemovalCase{"content_deeper_keeps_desktop_ini",
                                {L"A/desktop.ini:hidden", L"A/Thumbs.db:hidden", L"A/B/C/x.txt"},
                                L"A",
                                false,
                                {L"A/desktop.ini", L"A/Thumbs.db", L"A/B/C/x.txt"}},
                    // A listing cut short has not shown what the folder holds: it is left alone.
                    RemovalCase{"listing_failing_half_way", {L"A/H/:fails-after-0", L"A/H/E/"}, L"A", false, {L"A/H/E"}}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

// Subfolders first, then the folder's ignorable files, then the folder.
TEST(EngineRemoval, RemovesContentsBeforeTheirFolder)
{
    MemoryFileSystem fs;
    fs.Build({L"A/B/C/", L"A/desktop.ini:hidden,readonly", L"A/D/"});
    ScopedFileSystem scope(fs);
    ASSERT_TRUE(RemoveEmptyTree(fs.Path(L"A")));
    const std::wstring a = L"\\\\?\\C:\\T\\A";
    EXPECT_EQ(fs.removals, (std::vector<std::wstring>{a + L"\\B\\C", a + L"\\B", a + L"\\D", a + L"\\desktop.ini", a}));
}

// What the direct removal asks of the file system, folder by folder. An empty folder costs its
// check and its removal, and is not listed (a listing could not change the outcome: the removal
// takes only an empty folder) nor looked at again: a folder whose removal answered success is
// never reached through its path again. A deleted file costs its delete, and its attributes are
// written only when its delete is refused for its read-only attribute (cleared, after the
// folder's check, and the delete tried again, then a look that it went); a folder that refuses is
// checked again before it is listed; a placeholder is listed before its removal is tried, as its
// listing may bring in remote content. The look that tells whether a handed-over folder is gone
// is one listing of its parent at the end, as one listing of it before tells that the folder is
// there to be removed; a folder handed over as its own root, whose name is the user's text, has
// its identity read first, to tell it from a case twin in those listings.
TEST(EngineRemoval, EachFolderCostsItsChecksAndNoListingWhenEmpty)
{
    using Kind = MemoryFileSystem::CallKind;
    struct Case
    {
        const char* name;
        std::vector<std::wstring> entries;
        std::vector<std::pair<Kind, std::wstring>> calls; // paths relative to the tree's root
    };
    const Case cases[] = {
        {"empty_folders",
         {L"W/A/", L"W/B/"},
         {{Kind::Identity, L"W"},
          {Kind::Listing, L""},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::Listing, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::Attributes, L"W/A"},
          {Kind::RemoveDirectory, L"W/A"},
          {Kind::Attributes, L"W/B"},
          {Kind::RemoveDirectory, L"W/B"},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Listing, L""}}},
        {"ignorable_file",
         {L"W/desktop.ini:hidden"},
         {{Kind::Identity, L"W"},
          {Kind::Listing, L""},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::Listing, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::DeleteFile, L"W/desktop.ini"},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Listing, L""}}},
        {"read_only_ignorable_file",
         {L"W/desktop.ini:hidden,readonly"},
         {{Kind::Identity, L"W"},
          {Kind::Listing, L""},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::Listing, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::DeleteFile, L"W/desktop.ini"},
          {Kind::Attributes, L"W"},
          {Kind::SetAttributes, L"W/desktop.ini"},
          {Kind::Attributes, L"W"},
          {Kind::DeleteFile, L"W/desktop.ini"},
          {Kind::Attributes, L"W/desktop.ini"},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Listing, L""}}},
        {"placeholder",
         {L"W/P/:placeholder"},
         {{Kind::Identity, L"W"},
          {Kind::Listing, L""},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::Listing, L"W"},
          {Kind::Attributes, L"W"},
          {Kind::Attributes, L"W/P"},
          {Kind::Entry, L"W/P"},
          {Kind::Listing, L"W/P"},
          {Kind::Attributes, L"W/P"},
          {Kind::Entry, L"W/P"},
          {Kind::RemoveDirectory, L"W/P"},
          {Kind::Attributes, L"W"},
          {Kind::RemoveDirectory, L"W"},
          {Kind::Listing, L""}}},
    };
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        // No shell: every folder goes to the direct removal, and the log holds its calls only.
        enginetest::ScopedNoShell noShell;
        ASSERT_HRESULT_SUCCEEDED(noShell.Result());
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            MemoryFileSystem fs;
            fs.Build(c.entries);
            std::vector<std::wstring> failed;
            {
                ScopedFileSystem scope(fs);
                EXPECT_FALSE(DeleteFolders(nullptr, {fs.Path(L"W")}, failed));
            }
            EXPECT_TRUE(failed.empty());
            EXPECT_FALSE(fs.Exists(L"W"));
            std::vector<std::pair<Kind, std::wstring>> expected;
            for (const auto& call : c.calls)
                expected.emplace_back(call.first, ToLongPath(fs.Path(call.second)));
            std::vector<std::pair<Kind, std::wstring>> made;
            for (const MemoryFileSystem::Call& call : fs.calls)
                made.emplace_back(call.kind, call.path);
            EXPECT_EQ(made, expected);
        }
    }
    ::CoUninitialize();
}

namespace
{
struct ScanThenDelete
{
    bool scanned = false;
    std::vector<std::wstring> found;
    std::vector<std::wstring> failed;
};

// A pass as the results dialog makes it, without the shell: the scan of W with its notes, a
// change to the tree while the dialog would be open, and the deletion of what was found.
ScanThenDelete ScanAndDeleteW(MemoryFileSystem& fs, const std::function<void()>& meanwhile)
{
    ScanThenDelete run;
    ContentHints hints;
    enginetest::ScopedNoShell noShell;
    EXPECT_HRESULT_SUCCEEDED(noShell.Result());
    ScopedFileSystem scope(fs);
    enginetest::RecordingAbort abort;
    run.scanned = FindEmptyFolders(run.found, fs.Path(L"W"), abort, &hints);
    meanwhile();
    fs.calls.clear();
    fs.listed.clear();
    DeleteFolders(nullptr, {fs.Path(L"W")}, run.found, run.failed, std::move(hints));
    return run;
}
} // namespace

// Where the scan saw subfolders or ignorable files the removal would be refused: such a folder
// is listed first, and a removal is tried only on a folder that can be removed. A folder the
// scan saw empty is removed without a listing.
TEST(EngineRemoval, FolderTheScanSawHoldingSomethingIsListedBeforeItsRemoval)
{
    using Kind = MemoryFileSystem::CallKind;
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    MemoryFileSystem fs;
    fs.Build({L"W/A/desktop.ini:hidden", L"W/B/", L"W/C/D/Thumbs.db:hidden", L"W/E/desktop.ini:hidden,readonly"});
    const ScanThenDelete run = ScanAndDeleteW(fs, [] {});
    ::CoUninitialize();
    ASSERT_TRUE(run.scanned);
    EXPECT_EQ(run.found, std::vector<std::wstring>{fs.Path(L"W")});
    EXPECT_TRUE(run.failed.empty());
    EXPECT_FALSE(fs.Exists(L"W"));
    std::vector<std::wstring> removalsTried;
    for (const MemoryFileSystem::Call& call : fs.calls)
        if (call.kind == Kind::RemoveDirectory)
            removalsTried.push_back(call.path);
    // Each folder's removal is tried once, when it is empty; the walk's order among siblings is
    // the listing's, so the calls are compared as a set.
    std::vector<std::wstring> eachOnceWhenEmpty = {ToLongPath(fs.Path(L"W/A")),   ToLongPath(fs.Path(L"W/B")),
                                                   ToLongPath(fs.Path(L"W/C/D")), ToLongPath(fs.Path(L"W/C")),
                                                   ToLongPath(fs.Path(L"W/E")),   ToLongPath(fs.Path(L"W"))};
    std::sort(removalsTried.begin(), removalsTried.end());
    std::sort(eachOnceWhenEmpty.begin(), eachOnceWhenEmpty.end());
    EXPECT_EQ(removalsTried, eachOnceWhenEmpty);
    EXPECT_EQ(std::count(fs.listed.begin(), fs.listed.end(), ToLongPath(fs.Path(L"W/B"))), 0);
}

// The notes are the scan's: what changed since then is dealt with by the removal's own checks,
// in the other order.
TEST(EngineRemoval, FolderThatChangedSinceTheScanMeetsTheSameChecks)
{
    struct Case
    {
        const char* name;
        std::vector<std::wstring> atScan;
        std::vector<std::wstring> added;
        const wchar_t* deleted; // a file deleted after the scan, or null
        bool removed;
        std::vector<std::wstring> survivors;
    };
    const Case cases[] = {
        {"ignorable_file_gone_since", {L"W/A/desktop.ini:hidden"}, {}, L"W/A/desktop.ini", true, {}},
        {"ignorable_file_new_since", {L"W/A/"}, {L"W/A/desktop.ini:hidden"}, nullptr, true, {}},
        {"subfolder_new_since", {L"W/A/"}, {L"W/A/B/Thumbs.db:hidden"}, nullptr, true, {}},
        {"file_new_in_a_folder_listed_first",
         {L"W/A/desktop.ini:hidden", L"W/B/"},
         {L"W/A/x.txt"},
         nullptr,
         false,
         {L"W/A/x.txt", L"W/A/desktop.ini"}},
        {"file_new_in_a_folder_removed_first",
         {L"W/A/desktop.ini:hidden", L"W/B/"},
         {L"W/B/x.txt"},
         nullptr,
         false,
         {L"W/B/x.txt"}},
        {"link_new_in_a_folder_listed_first",
         {L"W/A/desktop.ini:hidden"},
         {L"W/A/J/:junction", L"W/A/J/E/"},
         nullptr,
         false,
         {L"W/A/J/E", L"W/A/desktop.ini"}},
    };
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        fs.Build(c.atScan);
        const ScanThenDelete run = ScanAndDeleteW(fs,
                                                  [&]
                                                  {
                                                      for (const std::wstring& entry : c.added)
                                                          fs.Add(entry);
                                                      if (c.deleted)
                                                          ASSERT_TRUE(fs.DeleteFile(ToLongPath(fs.Path(c.deleted)).c_str()));
                                                  });
        ASSERT_TRUE(run.scanned);
        EXPECT_EQ(run.found, std::vector<std::wstring>{fs.Path(L"W")});
        EXPECT_EQ(fs.Exists(L"W"), !c.removed);
        EXPECT_EQ(run.failed.empty(), c.removed);
        for (const std::wstring& survivor : c.survivors)
            EXPECT_TRUE(fs.Exists(survivor)) << std::string(survivor.begin(), survivor.end());
        EXPECT_EQ(fs.OpenListings(), 0);
    }
    ::CoUninitialize();
}

// An ignorable file whose delete is refused stays as it was: its attributes are written only to
// clear a read-only attribute that refused the delete, and then put back when it is refused
// again. Refused for anything else, a read-only file is not touched.
TEST(EngineRemoval, IgnorableFileThatStaysKeepsItsAttributes)
{
    using Kind = MemoryFileSystem::CallKind;
    struct Case
    {
        const char* name;
        const wchar_t* file;
        DWORD deleteError; // 0: the tree's own answer
        int attributeWrites;
    };
    const Case cases[] = {
        {"refused_not_read_only", L"W/desktop.ini:hidden,keep", 0, 0},
        {"refused_after_clearing_read_only", L"W/desktop.ini:hidden,readonly,keep", 0, 2},
        {"read_only_in_use", L"W/desktop.ini:hidden,readonly", ERROR_SHARING_VIOLATION, 0},
        {"read_only_file_gone", L"W/desktop.ini:hidden,readonly", ERROR_FILE_NOT_FOUND, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        fs.Build({c.file});
        const std::wstring file = ToLongPath(fs.Path(L"W/desktop.ini"));
        if (c.deleteError)
            fs.deleteErrors[file] = c.deleteError;
        const DWORD before = fs.GetAttributes(file.c_str());
        fs.calls.clear();
        {
            ScopedFileSystem scope(fs);
            EXPECT_FALSE(RemoveEmptyTree(fs.Path(L"W")));
        }
        int writes = 0;
        for (const MemoryFileSystem::Call& call : fs.calls)
            writes += call.kind == Kind::SetAttributes;
        EXPECT_EQ(writes, c.attributeWrites);
        EXPECT_TRUE(fs.Exists(L"W"));
        EXPECT_EQ(fs.GetAttributes(file.c_str()), before);
    }
}

// After the shell's step, a folder counts as gone only when it is not found. Any other failed look (access denied, a
// dropped network path) keeps it in the report, and a "not found" that a find on the path
// contradicts does too: a folder that is still there is never counted as deleted.
TEST(EngineDeletionOutcome, OnlyAFolderThatIsNotFoundIsGone)
{
    struct Case
    {
        DWORD error;
        bool exists;
        bool reported;
    };
    const Case cases[] = {{ERROR_FILE_NOT_FOUND, false, false}, {ERROR_PATH_NOT_FOUND, false, false},
                          {ERROR_FILE_NOT_FOUND, true, true},   {ERROR_PATH_NOT_FOUND, true, true},
                          {ERROR_ACCESS_DENIED, true, true},    {ERROR_BAD_NETPATH, true, true},
                          {ERROR_NETNAME_DELETED, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "error " << c.error << (c.exists ? ", folder there" : ", folder gone"));
        MemoryFileSystem fs;
        fs.Build({L"A/x.txt"});
        const std::wstring folder = fs.Path(c.exists ? L"A" : L"Gone");
        fs.attributeErrors[ToLongPath(folder)] = c.error;
        std::vector<std::wstring> failed;
        {
            ScopedFileSystem scope(fs);
            EXPECT_FALSE(DeleteFolders(nullptr, {folder}, failed));
        }
        EXPECT_EQ(failed, c.reported ? std::vector<std::wstring>{folder} : std::vector<std::wstring>{});
        EXPECT_TRUE(fs.Exists(L"A/x.txt"));
    }
}

// A folder between the root the user chose and a found folder swapped for a junction after the
// scan, to a tree with the same names below: the checks of the found folder itself see only its
// namesake there, so the way down is checked too. Nothing through the link is listed, changed or
// removed, and the folder is named in the report; so is a folder below none of the roots.
TEST(EngineDeletionOutcome, NoLinkBetweenTheRootAndTheFolderIsFollowed)
{
    using Kind = MemoryFileSystem::CallKind;
    struct Case
    {
        std::vector<const wchar_t*> roots;
        const wchar_t* swapped; // nullptr: nothing is swapped
    };
    // With nested roots the outer one counts: the inner one may itself sit below the link.
    const Case cases[] = {{{L"W"}, L"W"},     {{L"W"}, L"W/P"},       {{L"W"}, L"W/P/Q"},
                          {{L"W/P"}, L"W/P"}, {{L"W/P", L"W"}, L"W"}, {{L"Other"}, nullptr}};
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const Case& c : cases)
    {
        std::vector<std::wstring> roots;
        for (const wchar_t* root : c.roots)
            roots.push_back(std::wstring(root));
        SCOPED_TRACE(testing::Message() << "roots " << testing::PrintToString(roots) << ", swapped "
                                        << (c.swapped ? testing::PrintToString(std::wstring(c.swapped)) : "nothing"));
        MemoryFileSystem fs;
        fs.Build({L"W/x.txt", L"W/P/x.txt", L"W/P/Q/x.txt", L"W/P/Q/E/desktop.ini:hidden", L"W/P/Q/E/F/", L"Other/"});
        std::vector<std::uint32_t> made;
        std::wstring link;
        if (c.swapped)
        {
            // What the link leads to holds the same names down to a folder E that looks empty.
            std::vector<std::wstring> target;
            const std::wstring below = std::wstring(L"W/P/Q/E").substr(std::wcslen(c.swapped));
            std::wstring names = below.empty() ? L"" : below.substr(1) + L"/";
            target.push_back(names + L"desktop.ini:hidden");
            target.push_back(names + L"G/");
            made = fs.SwapForLink(c.swapped, target);
            ASSERT_FALSE(made.empty());
            link = ToLongPath(fs.Path(c.swapped));
        }
        const std::wstring folder = fs.Path(L"W/P/Q/E");
        std::vector<std::wstring> failed;
        {
            ScopedFileSystem scope(fs);
            std::vector<std::wstring> rootPaths;
            for (const std::wstring& root : roots)
                rootPaths.push_back(fs.Path(root));
            EXPECT_FALSE(DeleteFolders(nullptr, rootPaths, {folder}, failed));
        }
        EXPECT_EQ(failed, std::vector<std::wstring>{folder});
        for (std::uint32_t node : made)
            EXPECT_FALSE(fs.At(node).removed);
        for (const MemoryFileSystem::Call& call : fs.calls)
        {
            EXPECT_TRUE(call.kind == Kind::Attributes || call.kind == Kind::Entry) << "a call that lists or changes";
            if (!link.empty() && call.path.compare(0, link.size() + 1, link + L'\\') == 0)
                ADD_FAILURE() << "a look through the link: " << testing::PrintToString(call.path);
        }
        if (!c.swapped)
            EXPECT_TRUE(fs.Exists(L"W/P/Q/E/F"));
    }
    ::CoUninitialize();
}

// Between the scan and Delete a root's path may come to open another folder (a link above it
// retargeted: here the root itself replaced by a namesake holding the same names). What it opened
// is read at the scan; nothing below a root that opens another folder is touched, and its folders
// are reported. An identity that cannot be read at Delete (twice) counts as another folder.
TEST(EngineDeletionOutcome, FoldersAreDeletedOnlyWhileTheyOpenWhatWasScanned)
{
    struct Case
    {
        const char* name;
        const wchar_t* replaced; // nullptr: nothing
        std::vector<const wchar_t*> reported;
        bool identityUnreadable = false; // the replaced folder's identity fails to read at Delete
    };
    const Case cases[] = {
        {"nothing replaced", nullptr, {}},
        {"the root", L"W", {L"W/E", L"W/P/F"}},
        {"the root, its identity unreadable", L"W", {L"W/E", L"W/P/F"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        fs.Build({L"W/x.txt", L"W/E/desktop.ini:hidden", L"W/P/x.txt", L"W/P/F/G/"});
        std::vector<std::wstring> found, failed;
        std::vector<std::uint32_t> made;
        {
            ScopedFileSystem scope(fs);
            FolderIdentities pins;
            enginetest::RecordingAbort abort;
            ASSERT_TRUE(FindEmptyFoldersInRoots(found, {fs.Path(L"W")}, abort, nullptr, &pins));
            ASSERT_EQ(found, (std::vector<std::wstring>{fs.Path(L"W/E"), fs.Path(L"W/P/F")}));
            if (c.replaced)
            {
                // The namesake holds what the scan saw there, so that only the identity tells.
                std::vector<std::wstring> entries;
                const std::wstring replaced = c.replaced;
                for (const wchar_t* entry : {L"W/x.txt", L"W/E/desktop.ini:hidden", L"W/P/x.txt", L"W/P/F/G/"})
                {
                    const std::wstring e = entry;
                    if (e.compare(0, replaced.size() + 1, replaced + L'/') == 0)
                        entries.push_back(e.substr(replaced.size() + 1));
                }
                made = fs.Replace(replaced, entries);
                ASSERT_FALSE(made.empty());
                if (c.identityUnreadable)
                    fs.identityErrors[ToLongPath(fs.Path(c.replaced))] = ERROR_ACCESS_DENIED;
            }
            fs.calls.clear();
            EXPECT_FALSE(DeleteFolders(nullptr, {fs.Path(L"W")}, found, failed, {}, &pins));
        }
        std::vector<std::wstring> reported;
        for (const wchar_t* folder : c.reported)
            reported.push_back(fs.Path(folder));
        EXPECT_EQ(failed, reported);
        for (std::uint32_t node : made)
            EXPECT_FALSE(fs.At(node).removed) << testing::PrintToString(fs.At(node).name);
        for (const std::wstring& folder : found)
        {
            const bool kept = std::find(reported.begin(), reported.end(), folder) != reported.end();
            EXPECT_EQ(fs.Exists(folder.substr(fs.Root().size() + 1)), kept) << testing::PrintToString(folder);
        }
        if (c.replaced && std::wstring(c.replaced) == L"W")
        {
            // Below a root that opens another folder nothing is even looked at: the root's
            // identity is all that is read.
            for (const MemoryFileSystem::Call& call : fs.calls)
                EXPECT_TRUE(call.kind == MemoryFileSystem::CallKind::Identity && call.path == ToLongPath(fs.Path(L"W")))
                    << testing::PrintToString(call.path);
        }
    }
}

// One deletion of W during which `swapped` is replaced by a link to `target` right before the
// k-th call of the file system is answered.
struct SwapRun
{
    bool ran = false;     // the deletion made k calls or more
    bool swapped = false; // the folder was still there to be swapped
    size_t swapAt = 0;    // index in fs.calls of the first call answered after the swap
    std::vector<std::uint32_t> made;
    std::vector<DWORD> madeAttributes;
    std::vector<std::wstring> failed;
};

SwapRun DeleteWithSwap(MemoryFileSystem& fs, const wchar_t* swapped, const std::vector<std::wstring>& target, size_t k)
{
    SwapRun run;
    size_t call = 0;
    fs.beforeCall = [&]
    {
        if (++call != k)
            return;
        run.swapAt = fs.calls.size();
        run.made = fs.SwapForLink(swapped, target);
        run.swapped = !run.made.empty();
        for (std::uint32_t node : run.made)
            run.madeAttributes.push_back(fs.At(node).attributes);
    };
    {
        ScopedFileSystem scope(fs);
        DeleteFolders(nullptr, {fs.Path(L"W")}, run.failed);
    }
    fs.beforeCall = nullptr;
    run.ran = call >= k;
    return run;
}

// A folder swapped for a link (a junction to elsewhere) while the deletion runs: for every folder
// of a small tree and every call of the deletion, the folder is swapped right before that call is
// answered. A walk by path cannot close the gap between a check of a folder and the call that
// follows it, so a swap into that gap may let that one call through; anything else reaching
// through the link (listing, changing or removing), or the walk going on after it, is a fault.
// Once with Wine 8's own file operation, which refuses the undo flag and so keeps the shell step
// out, and once with one that takes it, as Windows' (and Wine 10's) does: the shell step's checks
// (the way down, the emptiness walk) then run before the direct removal.
TEST(EngineRemoval, FolderSwappedForALinkIsNotFollowed)
{
    using Kind = MemoryFileSystem::CallKind;
    const std::vector<std::wstring> tree{L"W/A/desktop.ini:hidden", L"W/A/B/", L"W/C/Thumbs.db:hidden", L"W/D/"};
    // What the link leads to; it would all go, were the link followed. With files, and with
    // folders only (then only its subfolders show that a listing went through).
    const std::vector<std::wstring> targets[] = {{L"desktop.ini:hidden", L"Thumbs.db:hidden", L"E/", L"F/G/"}, {L"E/", L"F/G/"}};
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    for (const bool shellStep : {false, true})
    {
        SCOPED_TRACE(shellStep ? "a file operation that takes the undo flag" : "Wine's own file operation");
        // The items it is handed would be recycled into nowhere: the tree is in memory only, so the
        // shell cannot parse its paths and none is handed over; the checks before it are what runs.
        enginetest::FileOperationScript script;
        std::optional<enginetest::ScopedTestFileOperation> registration;
        if (shellStep)
        {
            registration.emplace(script);
            ASSERT_EQ(registration->Result(), S_OK);
        }
        for (const std::vector<std::wstring>& target : targets)
            for (const wchar_t* swapped : {L"W", L"W/A", L"W/A/B", L"W/C", L"W/D"})
                for (size_t k = 1;; ++k)
                {
                    MemoryFileSystem fs;
                    fs.Build(tree);
                    const SwapRun run = DeleteWithSwap(fs, swapped, target, k);
                    if (!run.ran)
                        break;
                    const std::string where = "swapping " + std::string(swapped, swapped + std::wcslen(swapped)) +
                                              " before call " + std::to_string(k) + ", target of " +
                                              std::to_string(target.size()) + " entries";
                    if (!run.swapped)
                    {
                        // Already removed: nothing to swap, the removal ran on.
                        EXPECT_TRUE(run.failed.empty()) << where;
                        continue;
                    }
                    const std::wstring link = ToLongPath(fs.Path(swapped));
                    auto atOrBelowLink = [&](const std::wstring& path)
                    { return path == link || path.compare(0, link.size() + 1, link + L'\\') == 0; };
                    auto throughLink = [&](const MemoryFileSystem::Call& c) {
                        return c.kind != Kind::Attributes && c.kind != Kind::Entry && c.kind != Kind::Identity &&
                               atOrBelowLink(c.path);
                    };
                    const std::vector<MemoryFileSystem::Call>& calls = fs.calls;
                    const size_t at = run.swapAt;
                    // The gap: the swap came right after a check of that folder or of one below it.
                    const bool inGap = at > 0 && at < calls.size() && calls[at - 1].kind == Kind::Attributes &&
                                       atOrBelowLink(calls[at - 1].path) && throughLink(calls[at]);
                    for (size_t i = at + (inGap ? 1 : 0); i < calls.size(); ++i)
                        EXPECT_FALSE(throughLink(calls[i])) << where << ": call " << i << " reaches through the link";
                    if (!inGap)
                    {
                        for (size_t i = 0; i < run.made.size(); ++i)
                        {
                            EXPECT_FALSE(fs.At(run.made[i]).removed) << where;
                            EXPECT_EQ(fs.At(run.made[i]).attributes, run.madeAttributes[i]) << where;
                        }
                    }
                    // The folder that holds the link stays and is named in the report, unless the one
                    // call in the gap removed the link itself (a junction goes by itself).
                    if (!(inGap && calls[at].kind == Kind::RemoveDirectory))
                    {
                        EXPECT_EQ(run.failed, std::vector<std::wstring>{fs.Path(L"W")}) << where;
                    }
                }
        EXPECT_TRUE(script.queued.empty());
        EXPECT_EQ(script.flags, shellStep ? static_cast<DWORD>(FOF_ALLOWUNDO) : 0u);
    }
    ::CoUninitialize();
}
} // namespace

namespace
{
// The folder handed over, W/C/P/E, with a desktop.ini and `n` empty subfolders, below the root W;
// what a link put in place of one of the folders above it leads to holds the same names.
std::vector<std::wstring> TreeBelowP(size_t n)
{
    std::vector<std::wstring> tree{L"W/keep.txt", L"W/C/keep.txt", L"W/C/P/keep.txt", L"W/C/P/E/desktop.ini:hidden"};
    for (size_t i = 0; i < n; ++i)
        tree.push_back(L"W/C/P/E/s" + std::to_wstring(i) + L"/");
    return tree;
}

std::vector<std::wstring> SameNamesBelow(const std::wstring& swapped, size_t n)
{
    // Below W/C/P the target holds E/...; below W/C it holds P/E/....
    const std::wstring lead = swapped == L"W/C" ? L"P/E/" : L"E/";
    std::vector<std::wstring> target{lead + L"desktop.ini:hidden"};
    for (size_t i = 0; i < n; ++i)
        target.push_back(lead + L"s" + std::to_wstring(i) + L"/");
    return target;
}

// The call numbers to swap before: every one for a small tree, a spread for a large one.
std::vector<size_t> SwapPoints(size_t calls)
{
    std::vector<size_t> points;
    const size_t step = calls <= 200 ? 1 : calls / 60;
    for (size_t k = 1; k <= calls; k += step)
        points.push_back(k);
    return points;
}
} // namespace

// A folder above the one handed over swapped for a link to a tree with the same names below,
// while the removal runs (as an atomic exchange makes it), before any call of the walk: the way
// down is checked before every listing, delete and removal, so nothing through the link is
// listed, changed or removed but for the one call a swap right after a check of the way lets
// through, and the folder handed over is named in the report whenever it is still there.
// With a swap that is not atomic, the folder is missing for a while (a few calls) and then back:
// no folder is concluded gone while a folder on its way is missing.
TEST(EngineRemoval, FolderAboveTheOneHandedOverSwappedDuringTheRemovalIsNotFollowed)
{
    using Kind = MemoryFileSystem::CallKind;
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // No shell (Wine 10's takes the undo flag): the direct removal's walk is what is tried here.
    std::optional<enginetest::ScopedNoShell> noShell(std::in_place);
    ASSERT_HRESULT_SUCCEEDED(noShell->Result());
    for (const size_t n : {size_t{0}, size_t{3}, size_t{1000}})
        for (const wchar_t* swapped : {L"W/C/P", L"W/C"})
            for (const bool atomic : {true, false})
            {
                size_t calls = 0;
                {
                    MemoryFileSystem fs;
                    fs.Build(TreeBelowP(n));
                    std::vector<std::wstring> failed;
                    ScopedFileSystem scope(fs);
                    DeleteFolders(nullptr, {fs.Path(L"W")}, {fs.Path(L"W/C/P/E")}, failed);
                    calls = fs.calls.size();
                }
                for (size_t k : SwapPoints(calls))
                {
                    MemoryFileSystem fs;
                    fs.Build(TreeBelowP(n));
                    const std::uint32_t original = static_cast<std::uint32_t>(fs.Lookup(L"W/C/P/E") - &fs.At(0));
                    const std::uint32_t moved = static_cast<std::uint32_t>(fs.Lookup(swapped) - &fs.At(0));
                    std::vector<std::uint32_t> made;
                    std::vector<DWORD> madeAttributes;
                    size_t call = 0, swapAt = 0;
                    fs.beforeCall = [&]
                    {
                        ++call;
                        if (atomic && call == k)
                        {
                            swapAt = fs.calls.size();
                            made = fs.SwapForLink(swapped, SameNamesBelow(swapped, n));
                            for (std::uint32_t node : made)
                                madeAttributes.push_back(fs.At(node).attributes);
                        }
                        // Moved away at call k and back four calls later.
                        if (!atomic && call == k)
                            fs.At(moved).removed = true;
                        if (!atomic && call == k + 4)
                            fs.At(moved).removed = false;
                    };
                    std::vector<std::wstring> failed;
                    {
                        ScopedFileSystem scope(fs);
                        DeleteFolders(nullptr, {fs.Path(L"W")}, {fs.Path(L"W/C/P/E")}, failed);
                    }
                    fs.beforeCall = nullptr;
                    if (!atomic)
                        fs.At(moved).removed = false;
                    const std::string where = "n " + std::to_string(n) + ", " + (atomic ? "exchanging " : "moving away ") +
                                              std::string(swapped, swapped + std::wcslen(swapped)) + " before call " +
                                              std::to_string(k) + " of " + std::to_string(calls);
                    // The folder handed over is still there when its node was not removed (after an
                    // exchange its path leads into the link's target, and the folder is elsewhere).
                    if (!fs.At(original).removed)
                    {
                        EXPECT_EQ(failed, std::vector<std::wstring>{fs.Path(L"W/C/P/E")}) << where;
                    }
                    if (!atomic || made.empty())
                        continue;
                    const std::wstring link = ToLongPath(fs.Path(swapped));
                    auto throughLink = [&](const MemoryFileSystem::Call& c)
                    {
                        return c.kind != Kind::Attributes && c.kind != Kind::Entry && c.kind != Kind::Identity &&
                               c.path.compare(0, link.size() + 1, link + L'\\') == 0;
                    };
                    // The gap: a swap right after the way was checked lets the one call that
                    // follows that check through; the next check of the way sees the link.
                    size_t seen = swapAt;
                    while (seen < fs.calls.size() && !(fs.calls[seen].kind == Kind::Attributes && fs.calls[seen].path == link))
                        ++seen;
                    size_t inGap = 0, after = 0;
                    for (size_t i = swapAt; i < fs.calls.size(); ++i)
                        (i < seen ? inGap : after) += throughLink(fs.calls[i]);
                    EXPECT_LE(inGap, 1u) << where << ": calls that list or change through the link before its check";
                    EXPECT_EQ(after, 0u) << where << ": calls that list or change through the link after its check";
                    size_t changed = 0;
                    for (size_t i = 0; i < made.size(); ++i)
                        changed += fs.At(made[i]).removed || fs.At(made[i]).attributes != madeAttributes[i];
                    EXPECT_LE(changed, inGap) << where << ": entries of the link's target changed";
                }
            }
    noShell.reset();
    ::CoUninitialize();
}
