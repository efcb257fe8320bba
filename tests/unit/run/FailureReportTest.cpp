#include "dialog/run/FailureReport.h"

#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderDeletion.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestFileOperation.h"
#include "winkit/PathForms.h"

#include <gtest/gtest.h>

#include <objbase.h>

namespace
{
std::vector<std::wstring> Failures(size_t count)
{
    std::vector<std::wstring> failed;
    for (size_t i = 1; i <= count; ++i)
        failed.push_back(L"C:\\F" + std::to_wstring(i));
    return failed;
}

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

TEST(FailureReport, TextsForOneTenElevenAndTwelveFailures)
{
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
SeenConfig g_seen;

std::wstring TextOf(PCWSTR text)
{
    // A text may also be a resource id; the report passes none.
    return text && !IS_INTRESOURCE(text) ? text : L"";
}

TEST(FailureReport, TaskDialogIsAWarningWithOkAndCollapsedDetails)
{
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
    EXPECT_EQ(g_seen.expandedControl, L"Hide details");
    EXPECT_EQ(g_seen.collapsedControl, L"Show details");
    EXPECT_EQ(g_seen.footer, L"");
    EXPECT_EQ(g_seen.customButtons, 0u);
    EXPECT_FALSE(g_seen.callback);
}
} // namespace

namespace
{
// The in-memory tree, except that putting an ignorable file's attributes back goes as `restore`
// says: every write after the first one (which clears them for the delete) answers success and
// changes nothing, or read-only is applied first and the other attributes are then no longer
// written, as Wine does for a process that is not the file's owner.
class RestoringFileSystem final : public FileSystem
{
public:
    enum class Restore
    {
        AsAsked,
        DoesNothing,
        ReadOnlyFirst,
    };
    RestoringFileSystem(enginetest::MemoryFileSystem& tree, Restore restore) : m_tree(tree), m_restore(restore) {}

    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override { return m_tree.FindFirst(pattern, data); }
    bool FindNext(HANDLE find, WIN32_FIND_DATAW* data) override { return m_tree.FindNext(find, data); }
    void FindClose(HANDLE find) override { m_tree.FindClose(find); }
    DWORD GetAttributes(const wchar_t* path) override { return m_tree.GetAttributes(path); }
    bool SetAttributes(const wchar_t* path, DWORD attributes) override
    {
        if (m_writes++ == 0 || m_restore == Restore::AsAsked)
            return m_tree.SetAttributes(path, attributes);
        if (m_restore == Restore::DoesNothing)
            return true;
        // Read-only is the Linux mode, changed first; the others are written after it, which a
        // read-only file refuses.
        const DWORD now = m_tree.GetAttributes(path);
        if (!(attributes & FILE_ATTRIBUTE_READONLY) || now == INVALID_FILE_ATTRIBUTES)
            return m_tree.SetAttributes(path, attributes);
        const DWORD kept = now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        return m_tree.SetAttributes(path, kept | FILE_ATTRIBUTE_READONLY);
    }
    bool DeleteFile(const wchar_t* path) override { return m_tree.DeleteFile(path); }
    bool RemoveDirectory(const wchar_t* path) override { return m_tree.RemoveDirectory(path); }
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override { return m_tree.GetIdentity(path, identity); }

private:
    enginetest::MemoryFileSystem& m_tree;
    Restore m_restore;
    int m_writes = 0;
};
} // namespace

// A read-only desktop.ini that stays (its delete refused after its attributes were cleared) gets
// them back, read back after the restore and tried in the other order when they did not come;
// when they still did not, the report's details name its folder and say so.
TEST(FailureReport, DesktopIniWhoseAttributesCannotBePutBackIsNamed)
{
    using Restore = RestoringFileSystem::Restore;
    struct Case
    {
        const char* name;
        Restore restore;
        bool lost;
    };
    const Case cases[] = {
        {"restored", Restore::AsAsked, false},
        {"read_only_applied_first", Restore::ReadOnlyFirst, false},
        {"restore_succeeds_doing_nothing", Restore::DoesNothing, true},
    };
    ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        // No shell: the folder goes to the direct removal.
        enginetest::ScopedNoShell noShell;
        ASSERT_HRESULT_SUCCEEDED(noShell.Result());
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            enginetest::MemoryFileSystem tree;
            tree.Build({L"W/x.txt", L"W/E/desktop.ini:hidden,system,readonly,keep"});
            const std::wstring file = ToLongPath(tree.Path(L"W/E/desktop.ini"));
            const DWORD before = tree.GetAttributes(file.c_str());
            RestoringFileSystem fs(tree, c.restore);
            std::vector<std::wstring> failed;
            std::vector<LostAttributes> lost;
            {
                ScopedFileSystem scope(fs);
                EXPECT_FALSE(DeleteFolders(nullptr, {tree.Path(L"W")}, {tree.Path(L"W/E")}, failed, {}, nullptr, &lost));
            }
            EXPECT_EQ(failed, std::vector<std::wstring>{tree.Path(L"W/E")});
            EXPECT_EQ(tree.GetAttributes(file.c_str()) == before, !c.lost);
            const std::wstring line = tree.Path(L"W/E") + L": its desktop.ini lost its attributes";
            EXPECT_EQ(FailureDetails(failed, lost), c.lost ? tree.Path(L"W/E") + L"\n" + line : tree.Path(L"W/E"));
        }
    }
    ::CoUninitialize();
}
