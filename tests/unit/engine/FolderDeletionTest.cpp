// Deletion on the real file system with the shell's file operation replaced (Wine's answers
// E_NOTIMPL): recycled, skipped, cancelled, unavailable.
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderDeletion.h"
#include "dialog/run/FailureReport.h"
#include "dialog/run/NullnestPass.h"
#include "tests/support/RecycleBinTest.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestFileOperation.h"
#include "tests/support/TestOwners.h"
#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>
#include <shellapi.h>

using enginetest::FileOperationScript;
using enginetest::MoveToFolder;
using testsupport::TempTree;
using testsupport::UniqueFile;
using testsupport::UniqueFind;
using testsupport::UniqueWindow;

namespace
{
class EngineDeletion : public enginetest::RecycleBinTest
{
protected:
    void SetUp() override
    {
        RecycleBinTest::SetUp();
        if (HasFatalFailure())
            return;
        m_owner.reset(::CreateWindowExW(0, L"STATIC", L"owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    }

    // The shell moves every item into the tree's "bin" folder, except those `skip` names.
    void RecycleAllBut(std::vector<std::wstring> skip = {})
    {
        const std::wstring bin = Bin();
        script.deleteItem = [bin, skip](const std::wstring& path)
        {
            for (const std::wstring& skipped : skip)
                if (path == skipped)
                    return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
            return MoveToFolder(path, bin);
        };
    }
    size_t Recycled() const
    {
        size_t count = 0;
        WIN32_FIND_DATAW data;
        UniqueFind find(::FindFirstFileW((Bin() + L"\\*").c_str(), &data));
        if (find)
            do
                count += data.cFileName[0] != L'.';
            while (::FindNextFileW(find.get(), &data));
        return count;
    }
    HWND Owner() const { return m_owner.get(); }

private:
    UniqueWindow m_owner;
};

TEST_F(EngineDeletion, AllRecycledLeavesNothingToReport)
{
    tree.Build({L"A/", L"B/desktop.ini:hidden", L"C/D/"});
    RecycleAllBut();
    const std::vector<std::wstring> folders{tree.Path(L"A"), tree.Path(L"B"), tree.Path(L"C")};
    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(Owner(), folders, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(script.flags, static_cast<DWORD>(FOF_ALLOWUNDO));
    EXPECT_EQ(script.owner, Owner());
    EXPECT_EQ(script.queued, folders);
    EXPECT_EQ(script.performed, 1);
    EXPECT_EQ(Recycled(), 3u);
    for (const wchar_t* name : {L"A", L"B", L"C"})
        EXPECT_FALSE(tree.Exists(name));
}

TEST_F(EngineDeletion, ItemTheShellSkippedIsRemovedDirectlyOrReported)
{
    tree.Build({L"A/", L"Locked/", L"Skipped/desktop.ini:hidden"});
    RecycleAllBut({tree.Path(L"Locked"), tree.Path(L"Skipped")});
    // Another program holds the folder open without sharing its deletion.
    UniqueFile lock(::CreateFileW(tree.Path(L"Locked").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(lock);
    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(Owner(), {tree.Path(L"A"), tree.Path(L"Locked"), tree.Path(L"Skipped")}, failed));
    EXPECT_EQ(failed, std::vector<std::wstring>{tree.Path(L"Locked")});
    EXPECT_TRUE(tree.Exists(L"Locked"));
    EXPECT_FALSE(tree.Exists(L"Skipped"));
    EXPECT_EQ(Recycled(), 1u);
}

TEST_F(EngineDeletion, CancelRemovesNothingDirectlyAndReportsNothing)
{
    struct Cancel
    {
        HRESULT performResult;
        BOOL aborted;
    };
    for (const Cancel cancel : {Cancel{S_OK, TRUE}, Cancel{HRESULT_FROM_WIN32(ERROR_CANCELLED), FALSE}})
    {
        TempTree local{L"A/", L"B/", L"C/desktop.ini:hidden", L"bin/"};
        script = FileOperationScript{};
        script.performResult = cancel.performResult;
        script.aborted = cancel.aborted;
        // The user cancels after the first folder went to the Recycle Bin.
        const std::wstring first = local.Path(L"A");
        const std::wstring bin = local.Path(L"bin");
        script.deleteItem = [first, bin](const std::wstring& path) { return path == first ? MoveToFolder(path, bin) : E_ABORT; };
        static int reports;
        reports = 0;
        ScopedTaskDialog countReports(
            [](const TASKDIALOGCONFIG*, int*, int*, BOOL*) -> HRESULT
            {
                ++reports;
                return S_OK;
            });
        std::vector<std::wstring> failed;
        EXPECT_TRUE(DeleteFolders(Owner(), {first, local.Path(L"B"), local.Path(L"C")}, failed));
        EXPECT_EQ(failed, (std::vector<std::wstring>{local.Path(L"B"), local.Path(L"C")}));
        EXPECT_FALSE(local.Exists(L"A"));
        EXPECT_TRUE(local.Exists(L"B"));
        EXPECT_TRUE(local.Exists(L"C/desktop.ini"));

        DeleteFoldersAndReport(Owner(), {local.Path(L"B"), local.Path(L"C")});
        EXPECT_EQ(reports, 0);
        EXPECT_TRUE(local.Exists(L"B"));
    }
}

// A shell that cannot recycle is never asked to delete: the folders are removed directly, with
// the ignorable files they hold.
TEST_F(EngineDeletion, WithoutAShellThatRecyclesFoldersAreRemovedDirectly)
{
    struct Case
    {
        const char* what;
        HRESULT createResult;
        HRESULT flagsResult;
    };
    const Case cases[] = {
        {"no file operation object", REGDB_E_CLASSNOTREG, S_OK},
        // Without FOF_ALLOWUNDO the shell would destroy the folders instead of recycling them.
        {"a file operation that refuses undo", S_OK, E_NOTIMPL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempTree local{L"A/desktop.ini:hidden,readonly", L"A/B/", L"bin/"};
        script = FileOperationScript{};
        script.createResult = c.createResult;
        script.flagsResult = c.flagsResult;
        // Were the shell asked after all, it would take the folder.
        const std::wstring bin = local.Path(L"bin");
        script.deleteItem = [bin](const std::wstring& path) { return MoveToFolder(path, bin); };
        std::vector<std::wstring> failed;
        EXPECT_FALSE(DeleteFolders(Owner(), {local.Path(L"A")}, failed));
        EXPECT_EQ(script.created, 1);
        EXPECT_TRUE(script.queued.empty());
        EXPECT_EQ(script.performed, 0);
        EXPECT_TRUE(failed.empty());
        EXPECT_FALSE(local.Exists(L"A"));
    }
}

// The shell's item names the folder in its own form (the name's case as stored, the long name
// for a short one), and the long form cannot be parsed at all: the item is taken for the folder
// when both open the same file, so a folder given in any of these forms still goes to the
// Recycle Bin instead of being removed for good.
TEST_F(EngineDeletion, FolderGivenInAnotherFormOfItsPathIsRecycled)
{
    tree.Build({L"Cased/", L"LongFolderName/", L"Long/"});
    RecycleAllBut();
    std::wstring cased = tree.Path(L"Cased");
    ::CharLowerBuffW(cased.data(), static_cast<DWORD>(cased.size()));
    wchar_t shortName[MAX_PATH] = {};
    ::GetShortPathNameW(tree.Path(L"LongFolderName").c_str(), shortName, MAX_PATH);
    ASSERT_NE(std::wstring(shortName), tree.Path(L"LongFolderName")) << "no short names on this file system";
    const std::vector<std::wstring> folders{cased, shortName, L"\\\\?\\" + tree.Path(L"Long")};
    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(Owner(), folders, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(script.queued, (std::vector<std::wstring>{tree.Path(L"Cased"), tree.Path(L"LongFolderName"), tree.Path(L"Long")}));
    EXPECT_EQ(Recycled(), 3u);
}

TEST_F(EngineDeletion, SubfolderOfADeletedParentCountsAsDeleted)
{
    tree.Build({L"P/S/"});
    RecycleAllBut();
    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(Owner(), {tree.Path(L"P"), tree.Path(L"P/S")}, failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_FALSE(tree.Exists(L"P"));
    EXPECT_EQ(Recycled(), 1u);
}

TEST_F(EngineDeletion, FolderThatGainedContentIsNotHandedToTheShellNorTouched)
{
    tree.Build({L"A/B/", L"A/desktop.ini:hidden", L"E/"});
    RecycleAllBut();
    tree.Build({L"A/new.txt"}); // after the scan found A empty
    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(Owner(), {tree.Path(L"A"), tree.Path(L"E")}, failed));
    EXPECT_EQ(script.queued, std::vector<std::wstring>{tree.Path(L"E")});
    EXPECT_EQ(failed, std::vector<std::wstring>{tree.Path(L"A")});
    for (const wchar_t* survivor : {L"A/new.txt", L"A/B", L"A/desktop.ini"})
        EXPECT_TRUE(tree.Exists(survivor));
    EXPECT_FALSE(tree.Exists(L"E"));
}

// The file system of the machine, except that the first attributes call on one path after Arm fails.
class FirstLookFails final : public FileSystem
{
public:
    FirstLookFails(std::wstring path, DWORD error) : m_path(std::move(path)), m_error(error) {}
    void Arm() { m_armed = true; }
    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override { return m_real.FindFirst(pattern, data); }
    bool FindNext(HANDLE find, WIN32_FIND_DATAW* data) override { return m_real.FindNext(find, data); }
    void FindClose(HANDLE find) override { m_real.FindClose(find); }
    DWORD GetAttributes(const wchar_t* path) override
    {
        if (m_armed && !m_failed && path == m_path)
        {
            m_failed = true;
            ::SetLastError(m_error);
            return INVALID_FILE_ATTRIBUTES;
        }
        return m_real.GetAttributes(path);
    }
    bool SetAttributes(const wchar_t* path, DWORD attributes) override { return m_real.SetAttributes(path, attributes); }
    bool DeleteFile(const wchar_t* path) override { return m_real.DeleteFile(path); }
    bool RemoveDirectory(const wchar_t* path) override { return m_real.RemoveDirectory(path); }
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override { return m_real.GetIdentity(path, identity); }

private:
    FileSystem& m_real = FileSystem::Real();
    std::wstring m_path;
    DWORD m_error;
    bool m_armed = false;
    bool m_failed = false;
};

// A failed look at a folder after the shell's step does not make it gone: a folder that gained
// a file is still named in the report, and one the shell skipped is still removed directly.
TEST_F(EngineDeletion, FailedLookAfterTheShellNeitherHidesNorSparesAFolder)
{
    struct Case
    {
        DWORD error;
        const wchar_t* folder;
        bool remains;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, L"Gained", true},    {ERROR_SHARING_VIOLATION, L"Gained", true},
        {ERROR_PATH_NOT_FOUND, L"Gained", true},   {ERROR_ACCESS_DENIED, L"Skipped", false},
        {ERROR_PATH_NOT_FOUND, L"Skipped", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "error " << c.error << " on " << std::string(c.folder, c.folder + wcslen(c.folder)));
        tree.Build({L"Gained/x.txt", L"Skipped/desktop.ini:hidden", L"Other/"});
        RecycleAllBut({tree.Path(L"Skipped")});
        const std::wstring folder = tree.Path(c.folder);
        FirstLookFails fileSystem(L"\\\\?\\" + folder, c.error);
        // The look that fails is the first one after the shell's step (the re-check before it
        // looks too): the shell always has Other to take, so its step always runs.
        const auto recycle = script.deleteItem;
        script.deleteItem = [&](const std::wstring& path)
        {
            fileSystem.Arm();
            return recycle(path);
        };
        ScopedFileSystem scope(fileSystem);
        std::vector<std::wstring> failed;
        EXPECT_FALSE(DeleteFolders(Owner(), {tree.Path(L"Other"), folder}, failed));
        EXPECT_FALSE(tree.Exists(L"Other"));
        EXPECT_EQ(tree.Exists(c.folder), c.remains);
        EXPECT_EQ(failed, c.remains ? std::vector<std::wstring>{folder} : std::vector<std::wstring>{});
        testsupport::RemoveTree(tree.Path(L"Gained"));
        testsupport::RemoveTree(tree.Path(L"Skipped"));
        testsupport::RemoveTree(Bin() + L"\\Other");
    }
}

TEST_F(EngineDeletion, EmptyListDoesNothing)
{
    std::vector<std::wstring> failed;
    EXPECT_FALSE(DeleteFolders(Owner(), {}, failed));
    EXPECT_EQ(script.created, 0);
}

// On a thread without COM the deletion initialises an apartment of its own for the shell step,
// and gives it back. Wine's own file operation object answers E_NOTIMPL, so this runs the
// direct removal.
TEST(EngineDeletionWithoutCom, InitialisesComOnlyForTheShellStepAndRemovesDirectly)
{
    TempTree tree{L"A/desktop.ini:hidden,readonly"};
    struct Context
    {
        std::wstring folder;
        bool cancelled = true;
        std::vector<std::wstring> failed;
        HRESULT before = S_OK, after = S_OK;
    } context;
    context.folder = tree.Path(L"A");
    winkit::UniqueHandle thread(::CreateThread(
        nullptr, 0,
        [](void* param) -> DWORD
        {
            auto& c = *static_cast<Context*>(param);
            APTTYPE type;
            APTTYPEQUALIFIER qualifier;
            c.before = ::CoGetApartmentType(&type, &qualifier);
            c.cancelled = DeleteFolders(nullptr, {c.folder}, c.failed);
            c.after = ::CoGetApartmentType(&type, &qualifier);
            return 0;
        },
        &context, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(::WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0);
    EXPECT_EQ(context.before, CO_E_NOTINITIALIZED);
    EXPECT_EQ(context.after, CO_E_NOTINITIALIZED);
    EXPECT_FALSE(context.cancelled);
    EXPECT_TRUE(context.failed.empty());
    EXPECT_FALSE(tree.Exists(L"A"));
}
} // namespace
