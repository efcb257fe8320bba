// One Nullnest entry in each menu: where the compact Windows 11 menu offers the command for
// folders, the classic handler adds nothing for folders and folder backgrounds (a drive's too)
// and keeps drives.
// Wine is never Windows 11 and registers no packages, so the platform's answers are stood in for.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "shell_extension/CompactMenu.h"
#include "shell_extension/NNContextMenuRoot.h"
#include "shell_extension/NNExplorerCommand.h"
#include "tests/support/ShellFakes.h"
#include "tests/support/TempTree.h"
#include "winkit/UniqueHandle.h"

namespace
{
struct Platform
{
    DWORD build;
    const wchar_t* family;
    bool registered;
    // Whether the process started before the installer recorded the family (an Explorer that
    // has not restarted since the installation).
    bool startedBefore = false;
};
Platform g_platform;
std::vector<std::wstring> g_asked;

class StandInPlatform
{
public:
    explicit StandInPlatform(const Platform& platform) : m_saved(nnshell::CompactMenuPlatformInUse())
    {
        g_platform = platform;
        g_asked.clear();
        nnshell::CompactMenuPlatformInUse() = {[] { return g_platform.build; }, [] { return std::wstring(g_platform.family); },
                                               [](const std::wstring& family)
                                               {
                                                   g_asked.push_back(family);
                                                   return g_platform.registered;
                                               },
                                               [] { return ULONGLONG{2000}; },
                                               [] { return g_platform.startedBefore ? ULONGLONG{1000} : ULONGLONG{3000}; }};
    }
    ~StandInPlatform() { nnshell::CompactMenuPlatformInUse() = m_saved; }

private:
    nnshell::CompactMenuPlatform m_saved;
};

const Platform kWindows11WithPackage = {22621, L"QuillfenSoftware.Nullnest_abc", true};
// The same, in an Explorer that was running when the package was registered.
const Platform kBeforeExplorerRestarted = {22621, L"QuillfenSoftware.Nullnest_abc", true, true};

// The number of items the classic handler adds for the selection (a background when `paths`
// holds one folder and `background` is set).
int ClassicItems(const std::vector<std::wstring>& paths, bool background)
{
    winkit::ComPtr<NNContextMenuRoot> root = winkit::MakeComObject<NNContextMenuRoot>();
    HRESULT init = E_FAIL;
    if (background)
    {
        fakes::Pidl folder(paths.front());
        init = root->Initialize(folder.get(), nullptr, nullptr);
    }
    else
        init = root->Initialize(nullptr, fakes::MakeDropData(paths).get(), nullptr);
    EXPECT_EQ(init, S_OK);
    winkit::UniqueHmenu menu(::CreatePopupMenu());
    const HRESULT added = root->QueryContextMenu(menu.get(), 0, 1, 100, CMF_NORMAL);
    EXPECT_EQ(HRESULT_CODE(added), ::GetMenuItemCount(menu.get()));
    return ::GetMenuItemCount(menu.get());
}
} // namespace

TEST(CompactMenu, ClassicItemOnlyWhereTheCompactMenuHasNone)
{
    testsupport::TempTree tree{L"A/", L"B/"};
    const std::wstring a = tree.Path(L"A"), b = tree.Path(L"B");
    struct Case
    {
        const char* what;
        Platform platform;
        std::vector<std::wstring> paths;
        bool background;
        int items;
    };
    const Case cases[] = {
        {"folders, compact menu active", kWindows11WithPackage, {a, b}, false, 0},
        {"folder background, compact menu active", kWindows11WithPackage, {a}, true, 0},
        {"a drive, compact menu active", kWindows11WithPackage, {L"C:\\"}, false, 1},
        {"a folder and a drive, compact menu active", kWindows11WithPackage, {a, L"C:\\"}, false, 1},
        {"a drive's background, compact menu active", kWindows11WithPackage, {L"C:\\"}, true, 0},
        {"a drive's background, Windows 10", {19045, L"QuillfenSoftware.Nullnest_abc", true}, {L"C:\\"}, true, 1},
        {"folders, package not registered for the user", {22621, L"QuillfenSoftware.Nullnest_abc", false}, {a}, false, 1},
        {"folders, no package installed", {22621, L"", true}, {a}, false, 1},
        {"folders, Windows 10 with the package registered", {19045, L"QuillfenSoftware.Nullnest_abc", true}, {a}, false, 1},
        {"folder background, Windows 10", {19045, L"QuillfenSoftware.Nullnest_abc", true}, {a}, true, 1},
        {"folders, Explorer not restarted since", kBeforeExplorerRestarted, {a}, false, 1},
        {"folder background, Explorer not restarted since", kBeforeExplorerRestarted, {a}, true, 1},
    };
    for (const Case& c : cases)
    {
        StandInPlatform platform(c.platform);
        EXPECT_EQ(ClassicItems(c.paths, c.background), c.items) << c.what;
    }
}

// The family the installer recorded is the one asked about; before Windows 11 nothing is asked.
TEST(CompactMenu, AsksForTheInstalledFamilyOnWindows11Only)
{
    {
        StandInPlatform platform(kWindows11WithPackage);
        EXPECT_TRUE(nnshell::CompactMenuOffersFolders());
        EXPECT_EQ(g_asked, std::vector<std::wstring>{L"QuillfenSoftware.Nullnest_abc"});
    }
    {
        StandInPlatform platform({21999, L"QuillfenSoftware.Nullnest_abc", true});
        EXPECT_FALSE(nnshell::CompactMenuOffersFolders());
        EXPECT_EQ(g_asked, std::vector<std::wstring>{});
    }
}

// The compact menu's own command stays visible whatever the classic handler does.
TEST(CompactMenu, ExplorerCommandIsShownWhereTheClassicItemIsLeftOut)
{
    testsupport::TempTree tree{L"A/"};
    StandInPlatform platform(kWindows11WithPackage);
    winkit::ComPtr<IExplorerCommand> command;
    ASSERT_EQ(winkit::MakeComObject<NNExplorerCommand>()->QueryInterface(IID_PPV_ARGS(command.put())), S_OK);
    winkit::ComPtr<IShellItemArray> items = fakes::MakeItemArray({tree.Path(L"A")});
    ASSERT_TRUE(items);
    EXPCMDSTATE state = ECS_HIDDEN;
    ASSERT_EQ(command->GetState(items.get(), FALSE, &state), S_OK);
    EXPECT_EQ(state, ECS_ENABLED);
}

TEST(CompactMenu, DriveRoots)
{
    struct Case
    {
        const wchar_t* path;
        bool root;
    };
    const Case cases[] = {
        {L"C:\\", true},  {L"z:", true}, {L"\\\\?\\D:\\", true}, {L"C:\\Windows", false}, {L"\\\\server\\share", false},
        {L"1:\\", false}, {L"", false},  {L"C:\\\\", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nnshell::IsDriveRoot(c.path), c.root) << testing::PrintToString(std::wstring(c.path));
}

// The system's own answers, as far as Wine gives them: a build number, and no package of a family
// nobody registered; so the classic item stays.
TEST(CompactMenu, SystemAnswersKeepTheClassicItemWithoutARegisteredPackage)
{
    const nnshell::CompactMenuPlatform& system = nnshell::CompactMenuPlatformInUse();
    EXPECT_GT(system.windowsBuild(), 0u);
    EXPECT_FALSE(system.isRegistered(L"QuillfenSoftware.Nullnest_0000000000000"));
    // This process started a moment ago, and no installer recorded a family here.
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    const ULONGLONG nowCount = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    const ULONGLONG started = system.processStartedAt();
    EXPECT_TRUE(started > 0 && started <= nowCount && nowCount - started < 600ULL * 10000000) << started << " " << nowCount;
    EXPECT_EQ(system.familyRecordedAt(), 0u);
    EXPECT_FALSE(nnshell::CompactMenuOffersFolders());
}
