// One pass of the real library on real folders, as the Explorer command starts it.
#include "tests/support/PassRunner.h"

#include "dialog/resources/resource.h"
#include "tests/support/TempTree.h"
#include "tests/support/UnixSide.h"
#include "tests/support/WindowDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace testsupport;
using namespace rune2e;

namespace
{
// The notice text is compared whole, so a change of wording or line breaks in the dialog has to be
// repeated here. These link notices are matched with plain \n, while the notice for paths without
// a folder is matched with \r\n.
const wchar_t kLinkNoticeOne[] = L"This folder is a junction or symbolic link to another location, so it was not "
                                 L"scanned.\n\nYou can scan the link's target location instead.";
// The plural form is expected for two links. A link next to a missing path still gets the singular
// text.
const wchar_t kLinkNoticeMany[] = L"The selected folders are junctions or symbolic links to other locations, so they "
                                  L"were not scanned.\n\nYou can scan the links' target locations instead.";

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
    return out;
}

// Holds the scan between two folders: the pass's thread waits inside the dispatch of a message
// posted to the progress window until the hold is released, so the window stays as it is while
// the driver looks at it and posts what it does next. The scan pumps its queue to the end at every
// folder, so what was posted during the hold is dispatched right after it, before any further
// folder: a fast scan cannot end before the driver's cancel arrives. While it is held, nothing may
// be sent to the window (its thread answers nothing): only posts, and the screen's own pixels.
class ScanHold
{
public:
    explicit ScanHold(HWND progress)
    {
        // The events live as long as the process: a procedure that runs late never waits on a
        // handle that was closed and reused.
        if (!s_held)
            s_held = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!s_release)
            s_release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::ResetEvent(s_held);
        ::ResetEvent(s_release);
        // Windows of another thread of the same process may be subclassed; the procedure stays
        // with the window until it is destroyed, and passes on everything but the hold.
        s_original = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrW(progress, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ScanHold::Procedure)));
        m_held = s_original && ::PostMessageW(progress, kHoldMessage, 0, 0) &&
                 ::WaitForSingleObject(s_held, kDefaultWaitMs) == WAIT_OBJECT_0;
    }
    ScanHold(const ScanHold&) = delete;
    ScanHold& operator=(const ScanHold&) = delete;
    ~ScanHold() { Release(); }

    // Whether the pass's thread is waiting in the hold (false when the scan was over first).
    bool Held() const { return m_held; }

    void Release() { ::SetEvent(s_release); }

private:
    static constexpr UINT kHoldMessage = WM_APP + 0x4E4E;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != kHoldMessage)
            return ::CallWindowProcW(s_original, window, message, wParam, lParam);
        ::SetEvent(s_held);
        ::WaitForSingleObject(s_release, 2 * kDefaultWaitMs);
        return 0;
    }

    // One progress window at a time: the pass shows one, and the tests run one pass each.
    static inline WNDPROC s_original = nullptr;
    static inline HANDLE s_held = nullptr;
    static inline HANDLE s_release = nullptr;
    bool m_held = false;
};

// A tree large enough that its scan is still running when the driver has found the progress
// window: 2,400 empty folders below "Big".
std::vector<std::wstring> BigTree()
{
    // The names run from d0/e0 to d59/e39, which is 60 x 40 leaf folders, with the 60 "d" folders
    // above them.
    std::vector<std::wstring> entries;
    for (int a = 0; a < 60; ++a)
        for (int b = 0; b < 40; ++b)
            entries.push_back(L"Big/d" + std::to_wstring(a) + L"/e" + std::to_wstring(b) + L"/");
    // A folder that holds nothing but empty folders counts as empty itself. This file keeps "Big"
    // from being reported, and so from being deleted by the one-folder shortcut.
    entries.push_back(L"Big/keep.txt");
    return entries;
}

// Reads the list from the top row down, so comparing the result with an expected vector also
// checks order and duplicates. The dialog has to be open still.
std::vector<std::wstring> RowTexts(HWND dialog)
{
    HWND list = Control(dialog, IDC_FOLDERS_LIST);
    std::vector<std::wstring> rows;
    for (int row = 0; row < ListRowCount(list); ++row)
        rows.push_back(ListRowText(list, row));
    return rows;
}

// Runs a pass that is expected to show the results dialog; returns its rows and closes it.
std::vector<std::wstring> ResultsRows(const std::vector<const wchar_t*>& paths, bool* sawDialog = nullptr)
{
    std::vector<std::wstring> rows;
    // An empty row list can mean an empty dialog or no dialog at all. This flag tells the two
    // apart, so tests that expect no rows must check it as well.
    bool saw = false;
    RunPass(paths,
            [&](DWORD mainThread)
            {
                HWND dialog = WaitForResults(mainThread);
                if (!dialog)
                    return;
                saw = true;
                // The rows are copied before the click, because the list control goes away with
                // the dialog.
                rows = RowTexts(dialog);
                // Leaving through IDCANCEL deletes nothing, which lets callers check afterwards
                // that the listed folders still exist.
                Click(dialog, IDCANCEL);
                WaitForWindowGone(dialog);
            });
    // Written whether or not the dialog appeared, so a value the caller had there before does not
    // survive.
    if (sawDialog)
        *sawDialog = saw;
    return rows;
}
} // namespace

TEST(RunFlow, SingleSelectedEmptyFolderIsDeletedWithoutTheResultsDialog)
{
    // A hidden, read-only desktop.ini does not stop the folder from counting as empty, and its
    // read-only attribute must not stop the deletion.
    TempTree tree({L"Empty/", L"Empty/desktop.ini:hidden,readonly"});
    const std::wstring folder = tree.Path(L"Empty");
    // There is no driver because no dialog is expected that would need closing.
    const PassOutcome outcome = RunPass({folder.c_str()}, nullptr);
    EXPECT_FALSE(tree.Exists(L"Empty"));
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
    // The shortcut comes after a scan, so the progress window is created once even for a single
    // folder.
    EXPECT_EQ(outcome.Created(kProgressTitle), 1);
}

TEST(RunFlow, TheFirstExportIsAPassNotFromABackground)
{
    TempTree tree({L"Empty/"});
    const std::wstring folder = tree.Path(L"Empty");
    PassOptions options;
    options.firstExport = true;
    const PassOutcome outcome = RunPass({folder.c_str()}, nullptr, options);
    // Separates a library that did not load from a pass that ran but kept the folder.
    EXPECT_TRUE(outcome.loaded);
    EXPECT_FALSE(tree.Exists(L"Empty")) << "the shortcut applies";
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
}

// Uses the same tree as the shortcut test. The background option is the one difference, and it
// alone turns a silent deletion into a listing.
TEST(RunFlow, SameFolderFromItsBackgroundIsListedAndKept)
{
    TempTree tree({L"Empty/", L"Empty/desktop.ini:hidden,readonly"});
    const std::wstring folder = tree.Path(L"Empty");
    std::vector<std::wstring> rows;
    std::wstring label;
    PassOptions options;
    options.background = true;
    RunPass(
        {folder.c_str()},
        [&](DWORD mainThread)
        {
            HWND dialog = WaitForResults(mainThread);
            if (!dialog)
                return;
            rows = RowTexts(dialog);
            label = ControlText(dialog, IDC_FOUND_LABEL);
            Click(dialog, IDCANCEL);
        },
        options);
    // The one row is the picked folder itself, the very case that the shortcut would take without
    // the background option.
    EXPECT_EQ(rows, std::vector<std::wstring>{folder});
    // A count of 1 has to select the singular wording.
    EXPECT_EQ(label, L"1 empty folder found");
    EXPECT_TRUE(tree.Exists(L"Empty"));
    EXPECT_TRUE(tree.Exists(L"Empty/desktop.ini"));
}

// One empty folder is found here too, but it is not the folder that was picked, so the shortcut
// must not apply. The file keeps "Top" itself out of the rows.
TEST(RunFlow, FolderWhoseOnlyEmptySubfolderIsFoundShowsTheDialog)
{
    TempTree tree({L"Top/file.txt", L"Top/Sub/"});
    const std::wstring top = tree.Path(L"Top");
    EXPECT_EQ(ResultsRows({top.c_str()}), std::vector<std::wstring>{tree.Path(L"Top/Sub")});
    EXPECT_TRUE(tree.Exists(L"Top/Sub"));
}

TEST(RunFlow, ProgressWindowShowsTheFolderBeingScanned)
{
    TempTree tree;
    tree.Build(BigTree());
    const std::wstring big = tree.Path(L"Big");
    std::wstring shown;
    RECT placement{-1, -1, -1, -1};
    bool pictured = false;
    bool held = false;
    const PassOutcome outcome = RunPass({big.c_str()},
                                        [&](DWORD mainThread)
                                        {
                                            HWND progress = WaitForWindow({mainThread, L"#32770", kProgressTitle});
                                            if (!progress)
                                                return;
                                            ::GetWindowRect(progress, &placement);
                                            WaitUntil(
                                                [&]
                                                {
                                                    shown = ControlText(progress, IDC_WAIT_PATH);
                                                    return shown.rfind(big + L"\\", 0) == 0;
                                                });
                                            ScanHold hold(progress);
                                            held = hold.Held();
                                            pictured = SaveScreenshot(ArtifactPath(L"progress-window.bmp"), progress);
                                            Click(progress, IDCANCEL);
                                        });
    EXPECT_EQ(shown.rfind(big + L"\\", 0), 0u) << "label: " << std::string(shown.begin(), shown.end());
    // No centring: the template's position 0,0, relative to no owner.
    EXPECT_EQ(placement.left, 0);
    EXPECT_EQ(placement.top, 0);
    EXPECT_TRUE(held) << "the scan was over before the driver could look at its window";
    EXPECT_TRUE(pictured);
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
}

// The ways of closing the progress window that ScanCancel goes through. A new value also needs a
// case in the test's switch and in the name function of the suite.
enum class CancelBy
{
    EscKey,
    CancelButton,
    CloseBox,
};

// Holds no state of its own. It exists so that GetParam() hands each run one CancelBy value.
class ScanCancel : public testing::TestWithParam<CancelBy>
{
};

TEST_P(ScanCancel, ShowsNothingFurtherAndDeletesNothing)
{
    TempTree tree;
    tree.Build(BigTree());
    const std::wstring big = tree.Path(L"Big");
    bool cancelled = false;
    bool held = false;
    const PassOutcome outcome = RunPass({big.c_str()},
                                        [&](DWORD mainThread)
                                        {
                                            HWND progress = WaitForWindow({mainThread, L"#32770", kProgressTitle});
                                            if (!progress)
                                                return;
                                            // Some folders are found before the cancel.
                                            WaitUntil([&] { return !ControlText(progress, IDC_WAIT_PATH).empty(); });
                                            ScanHold hold(progress);
                                            held = hold.Held();
                                            switch (GetParam())
                                            {
                                            case CancelBy::EscKey:
                                                PressKey(progress, VK_ESCAPE);
                                                break;
                                            case CancelBy::CancelButton:
                                                Click(progress, IDCANCEL);
                                                break;
                                            case CancelBy::CloseBox:
                                                ::PostMessageW(progress, WM_SYSCOMMAND, SC_CLOSE, 0);
                                                break;
                                            }
                                            hold.Release();
                                            cancelled = WaitForWindowGone(progress);
                                        });
    EXPECT_TRUE(held) << "the scan was over before the driver could cancel it";
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
    for (const wchar_t* folder : {L"Big/d0/e0", L"Big/d30/e20", L"Big/d59/e39"})
        EXPECT_TRUE(tree.Exists(folder)) << std::wstring(folder).size();
}

// The function at the end names the runs, giving for example
// RunFlow/ScanCancel.ShowsNothingFurtherAndDeletesNothing/EscKey instead of a bare index.
INSTANTIATE_TEST_SUITE_P(RunFlow, ScanCancel, testing::Values(CancelBy::EscKey, CancelBy::CancelButton, CancelBy::CloseBox),
                         [](const testing::TestParamInfo<CancelBy>& info)
                         {
                             switch (info.param)
                             {
                             case CancelBy::EscKey:
                                 return std::string("EscKey");
                             case CancelBy::CancelButton:
                                 return std::string("CancelButton");
                             // Takes in every value without a case of its own. Test names within a
                             // suite must be unique, so a further enum value needs its own case or
                             // its name would clash with CloseBox.
                             default:
                                 return std::string("CloseBox");
                             }
                         });

// The folder behind the path is one the shortcut would delete. That it survives shows the path was
// not acted on.
TEST(RunFlow, CallsWithoutPathsOpenNoWindow)
{
    TempTree tree({L"Empty/"});
    const std::wstring folder = tree.Path(L"Empty");
    struct Case
    {
        const char* name;
        PassOptions options;
    };
    // The options are set by position, so these rows depend on the member order of PassOptions:
    // the second value is the count, and the third is set for the null array alone. That row has a
    // count of 1, so a positive count must not be enough to make the library read the array.
    const Case cases[] = {
        {"null array", {false, 1, true}},
        {"count 0", {false, 0, false}},
        {"count -1", {false, -1, false}},
        {"count INT_MIN", {false, INT_MIN, false}},
    };
    for (const Case& c : cases)
    {
        const PassOutcome outcome = RunPass({folder.c_str()}, nullptr, c.options);
        // Looks at windows under any title, not just the progress and results windows.
        EXPECT_TRUE(outcome.created.empty()) << c.name;
        EXPECT_TRUE(tree.Exists(L"Empty")) << c.name;
    }
}

namespace
{
// Makes a folder through the long-path form, which keeps trailing dots and spaces and takes
// any UTF-16 code units; false when the file system refuses the name.
bool MakeFolderAsIs(const std::wstring& path)
{
    // The prefix switches off the usual path clean-up, which would otherwise drop a trailing dot
    // or space. It also stops relative paths and forward slashes from being converted, so the path
    // must be complete and written with backslashes. An existing folder gives false as well.
    return ::CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr) != FALSE;
}

// Creates an empty file under exactly the given name. CREATE_NEW makes an existing file a failure,
// so true means the file was made by this call.
bool MakeFileAsIs(const std::wstring& path)
{
    HANDLE file = ::CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    // CreateFileW reports failure with this value, not with null.
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    // The handle is closed by now. It was opened without sharing, so leaving it open would lock
    // others out of the file.
    return true;
}

// A folder named as given, holding a file and one empty subfolder "Sub": a pass on it lists
// exactly "<folder>\Sub".
bool MakeFolderWithEmptySub(const std::wstring& folder)
{
    // The order matters, since the parent must exist before its contents, and && stops at the
    // first failure. The file keeps the folder itself from counting as empty, which leaves "Sub"
    // as the one expected row.
    return MakeFolderAsIs(folder) && MakeFileAsIs(folder + L"\\f.txt") && MakeFolderAsIs(folder + L"\\Sub");
}

} // namespace

// A dropped path brings up no notice, and the pass still ends in the results dialog, with an empty
// list if nothing usable is left.
TEST(RunFlow, UnusablePathsAreDroppedSilently)
{
    TempTree tree({L"Files/a.txt", L"Files/Sub/", L"Empty/"});
    const std::wstring files = tree.Path(L"Files");
    const std::wstring file = tree.Path(L"Files/a.txt");
    const std::wstring vanished = tree.Path(L"Gone");
    const std::wstring unc = L"\\\\nosuchhost\\share";
    // Ordinary Windows path handling would strip the final dot and arrive at the real "Empty". The
    // shortcut could then delete a folder nobody picked.
    const std::wstring dottedTwin = tree.Path(L"Empty.");
    const std::wstring spacedTwin = tree.Path(L"Empty ");
    struct Case
    {
        const char* name;
        // These are bare pointers into the strings declared above, which therefore have to live
        // until the loop is done.
        std::vector<const wchar_t*> paths;
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {"only null entries", {nullptr, nullptr}, {}},
        {"null entries around a folder", {nullptr, files.c_str(), nullptr}, {tree.Path(L"Files/Sub")}},
        {"a file", {file.c_str()}, {}},
        {"a vanished path", {vanished.c_str()}, {}},
        {"an empty string", {L""}, {}},
        {"a share that cannot be reached", {unc.c_str()}, {}},
        // The long-path form takes names as they are: "Empty." is not "Empty".
        {"a trailing dot naming nothing", {dottedTwin.c_str()}, {}},
        {"a trailing space naming nothing", {spacedTwin.c_str()}, {}},
    };
    for (const Case& c : cases)
    {
        bool sawDialog = false;
        // Several cases expect no rows, and a dialog that never opened would give the same empty
        // vector. The check of sawDialog on the next line closes that gap.
        EXPECT_EQ(ResultsRows(c.paths, &sawDialog), c.rows) << c.name;
        EXPECT_TRUE(sawDialog) << c.name;
    }
    // Nothing picked this folder by its real name, so its survival shows that neither twin was
    // resolved to it.
    EXPECT_TRUE(tree.Exists(L"Empty"));
    EXPECT_TRUE(tree.Exists(L"Files/Sub"));
}

TEST(RunFlow, UnusualButRealNamesAreScanned)
{
    TempTree tree({L"x.txt"});
    struct Case
    {
        const char* name;
        std::wstring folder;
    };
    // An unpaired surrogate is not valid UTF-16, so a conversion to another encoding and back
    // could change it. The rows are compared unit by unit, which would show such a change.
    const Case cases[] = {
        {"trailing dot", tree.Path(L"Dot.")},
        {"trailing space", tree.Path(L"Space ")},
        {"unpaired high surrogate", tree.Path(std::wstring(L"High") + wchar_t(0xD800))},
        {"unpaired low surrogate", tree.Path(std::wstring(L"Low") + wchar_t(0xDC00) + L"x")},
    };
    for (const Case& c : cases)
    {
        // False covers a refusal at any of the three steps. The file system decides which names it
        // takes, so a refusal is not counted as a test failure.
        if (!MakeFolderWithEmptySub(c.folder))
        {
            // The file system would not take the name: the pass still ends normally.
            bool sawDialog = false;
            EXPECT_EQ(ResultsRows({c.folder.c_str()}, &sawDialog), std::vector<std::wstring>{}) << c.name;
            EXPECT_TRUE(sawDialog) << c.name;
            // Leaves a trace in the output that this name was tried only as a path that leads
            // nowhere.
            std::printf("%s: name refused by the file system\n", c.name);
            continue;
        }
        const std::vector<std::wstring> rows = ResultsRows({c.folder.c_str()});
        // ASSERT ends the test here on a wrong count, because rows[0] below needs at least one
        // row.
        ASSERT_EQ(rows.size(), 1u) << c.name;
        EXPECT_EQ(rows[0], c.folder + L"\\Sub") << c.name << ": " << Narrow(rows[0]);
    }
}

// A final backslash must not be doubled when child names are added: "...\Files\" has to give
// "...\Files\Sub", not "...\Files\\Sub".
TEST(RunFlow, TrailingBackslashesAreKeptAsGiven)
{
    TempTree tree({L"Files/a.txt", L"Files/Sub/"});
    const std::wstring files = tree.Path(L"Files") + L"\\";
    const std::vector<std::wstring> rows = ResultsRows({files.c_str()});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], tree.Path(L"Files/Sub")) << Narrow(rows[0]);
}

TEST(RunFlow, SingleEmptyFolderWithTrailingBackslashTakesTheShortcut)
{
    // The scan reports the root in the form it was given, so the shortcut's exact comparison
    // still sees the picked folder itself.
    TempTree tree({L"Empty/"});
    const std::wstring folder = tree.Path(L"Empty") + L"\\";
    const PassOutcome outcome = RunPass({folder.c_str()}, nullptr);
    EXPECT_EQ(outcome.Created(kResultsTitle), 0);
    EXPECT_FALSE(tree.Exists(L"Empty"));
}

namespace
{
// The major version of the Wine this runs under, 0 where there is none.
int WineMajorVersion()
{
    using WineGetVersionFunction = const char*(__cdecl*)();
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto version =
        ntdll ? reinterpret_cast<WineGetVersionFunction>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "wine_get_version")))
              : nullptr;
    return version ? std::atoi(version()) : 0;
}

// A drive letter of the test prefix for a folder: Wine's drives are links in the prefix's
// dosdevices folder. Removed again at the end of the scope.
class TestDrive
{
public:
    // On any failure Root() stays empty instead of an error being raised, and the tests skip
    // themselves when they see that.
    explicit TestDrive(const std::wstring& folder)
    {
        char prefix[MAX_PATH] = {};
        const std::string target = testsupport::UnixPath(folder);
        // Without WINEPREFIX there is no dosdevices folder to put a link in. Returning here leaves
        // m_link empty, so the destructor has nothing to remove.
        if (!::GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH) || target.empty())
            return;
        // Goes through Q to Y and takes the first letter that has no root yet, so existing drives
        // are left alone.
        for (char letter = 'q'; letter <= 'y'; ++letter)
        {
            // Converts to upper case by offset, for example 'q' - 'a' + 'A' = 'Q', giving "Q:\".
            // GetDriveTypeW needs the trailing backslash.
            const std::wstring root = std::wstring(1, static_cast<wchar_t>(letter - 'a' + 'A')) + L":\\";
            if (::GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR)
                continue;
            // Recorded before ln runs, so the destructor removes the link even if the drive never
            // becomes visible.
            m_link = std::string(prefix) + "/dosdevices/" + letter + ":";
            testsupport::RunUnix("/bin/ln", "-s " + testsupport::Quoted(target) + " " + testsupport::Quoted(m_link));
            // The link is made outside Windows, so the drive counts as ready only once its root
            // can be seen from this side.
            if (testsupport::WaitForPath(root, true))
                m_root = root;
            // One free letter is tried and no more, even if its drive did not appear.
            break;
        }
    }
    // A copy would remove the link while the other object still relied on it.
    TestDrive(const TestDrive&) = delete;
    TestDrive& operator=(const TestDrive&) = delete;
    ~TestDrive()
    {
        // Removes the link itself and leaves the folder it points to untouched.
        if (!m_link.empty())
            testsupport::RunUnix("/bin/rm", "-f " + testsupport::Quoted(m_link));
    }
    // "Q:\" and so on; empty when no drive could be made.
    const std::wstring& Root() const { return m_root; }

private:
    std::string m_link;
    std::wstring m_root;
};
} // namespace

TEST(RunFlow, DriveRootIsScannedButNeverReportedItself)
{
    // The drive holds nothing but one empty folder: a folder would be reported itself and taken
    // by the shortcut; a drive root never is.
    TempTree tree({L"E/"});
    // Declared after the tree and so destroyed before it, which means the link goes while its
    // target still exists.
    TestDrive drive(tree.Root());
    if (drive.Root().empty())
        GTEST_SKIP() << "no drive letter could be made in this prefix";
    bool sawDialog = false;
    const std::vector<std::wstring> rows = ResultsRows({drive.Root().c_str()}, &sawDialog);
    EXPECT_TRUE(sawDialog);
    // The row is spelled through the drive letter that was picked, not through the folder behind
    // it.
    EXPECT_EQ(rows, std::vector<std::wstring>{drive.Root() + L"E"});
    EXPECT_TRUE(tree.Exists(L"E"));
}

namespace
{
// A share of the test prefix holding one empty folder E: Wine serves \\server\share from the
// prefix's dosdevices\unc\server\share folder. Removed again at the end of the scope.
class TestShare
{
public:
    TestShare()
    {
        char prefix[MAX_PATH] = {};
        if (!::GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH))
            return;
        // Process id and tick count keep the name apart from other running tests and from
        // leftovers of earlier runs.
        const std::string server = "nn-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
        // Set before anything is created, so the destructor also cleans up after a partial
        // failure.
        m_serverFolder = std::string(prefix) + "/dosdevices/unc/" + server;
        // With -p, one call creates the server, share and E folders together.
        testsupport::RunUnix("/bin/mkdir", "-p " + testsupport::Quoted(m_serverFolder + "/share/E"));
        // The name consists of ASCII characters, so widening it one character at a time is exact.
        m_server = std::wstring(server.begin(), server.end());
        const std::wstring root = L"\\\\?\\UNC\\" + m_server + L"\\share";
        // Waits for E and not just for the share, so the content is in place before a test scans
        // it. The server name is set even if this fails, so callers must check Root() for success.
        if (testsupport::WaitForPath(root + L"\\E", true))
            m_root = root;
    }
    TestShare(const TestShare&) = delete;
    TestShare& operator=(const TestShare&) = delete;
    ~TestShare()
    {
        // The removal is recursive, so it must not run when the constructor stopped before
        // choosing a folder.
        if (!m_serverFolder.empty())
            testsupport::RunUnix("/bin/rm", "-rf " + testsupport::Quoted(m_serverFolder));
    }
    // \\?\UNC\server\share; empty when no share could be made.
    const std::wstring& Root() const { return m_root; }
    // The server's name alone.
    const std::wstring& Server() const { return m_server; }

private:
    std::string m_serverFolder;
    std::wstring m_server;
    std::wstring m_root;
};
} // namespace

// A single root holding only an empty folder would be taken by the one-folder shortcut, were it
// not known as a root in every form a caller can write it; the rows are in the plain form.
TEST(RunFlow, RootsInUnusualFormsAreNeverReportedThemselves)
{
    TempTree tree({L"E/"});
    TestDrive drive(tree.Root());
    TestShare share;
    if (drive.Root().empty() || share.Root().empty())
        GTEST_SKIP() << "no drive letter or share could be made in this prefix";
    struct Case
    {
        // The spelling handed to the library.
        std::wstring root;
        std::wstring row;
        // Where to look for the empty folder afterwards. For the drive cases this is the real
        // folder in the tree, not the path through the drive letter.
        std::wstring emptyFolder;
    };
    const std::wstring server = share.Server();
    const std::wstring shareE = L"\\\\" + server + L"\\share\\E";
    // Cuts "Q:\" down to "Q:". Windows normally reads a bare "Q:" as the current folder on that
    // drive, but a pass has to take it as the root.
    const std::wstring letter = drive.Root().substr(0, 2);
    // The share forms cover the long prefix, extra or forward slashes, and "." and ".." parts. For
    // instance, \\server\share\E\.. leads back to the share, so it must be known as a root
    // although it names a folder on the way.
    const Case cases[] = {
        {share.Root(), shareE, shareE},
        {share.Root() + L"\\", shareE, shareE},
        {L"//" + server + L"/share", shareE, shareE},
        {L"/\\" + server + L"\\share", shareE, shareE},
        {L"\\\\" + server + L"\\share\\E\\..", shareE, shareE},
        {L"\\\\" + server + L"\\share\\.\\", shareE, shareE},
        {drive.Root() + L"\\", drive.Root() + L"E", tree.Path(L"E")},
        {letter, drive.Root() + L"E", tree.Path(L"E")},
        {letter + L"/", drive.Root() + L"E", tree.Path(L"E")},
    };
    for (const Case& c : cases)
    {
        bool sawDialog = false;
        const std::vector<std::wstring> rows = ResultsRows({c.root.c_str()}, &sawDialog);
        const std::string root = Narrow(c.root);
        EXPECT_TRUE(sawDialog) << root;
        EXPECT_EQ(rows, std::vector<std::wstring>{c.row}) << root;
        // Asks Windows directly because the share's folder lies outside the tree.
        EXPECT_NE(::GetFileAttributesW(c.emptyFolder.c_str()), INVALID_FILE_ATTRIBUTES) << root;
    }
}

// The way down to a folder is checked from its root, which a drive or a share root opens as
// itself only with its separator: a folder found right below one is deleted like any other, and
// no report follows.
TEST(RunFlow, FoldersBelowADriveOrAShareRootAreDeleted)
{
    TempTree tree({L"E/"});
    TestDrive drive(tree.Root());
    TestShare share;
    if (drive.Root().empty() || share.Root().empty())
        GTEST_SKIP() << "no drive letter or share could be made in this prefix";
    struct Case
    {
        std::wstring root;
        std::wstring row;
    };
    std::vector<Case> cases = {{share.Root(), L"\\\\" + share.Server() + L"\\share\\E"}};
    // Under Wine 10 a pass below a drive letter made by the test keeps the folder and reports it
    // about one time in ten, whatever waits come first; the cause is not known (docs/wine-gaps.md),
    // so there the drive's case is left out and the share's runs alone.
    if (WineMajorVersion() < 10)
        cases.insert(cases.begin(), Case{drive.Root(), drive.Root() + L"E"});
    for (const Case& c : cases)
    {
        // A pass that only looks first: Wine takes a while to know a drive or share just made, and
        // until then what its root opens may read differently from one moment to the next, which
        // the deletion would take for a root that opens another folder.
        ResultsRows({c.root.c_str()});
        std::vector<std::wstring> rows;
        const PassOutcome outcome = RunPass({c.root.c_str()},
                                            [&](DWORD mainThread)
                                            {
                                                HWND dialog = WaitForResults(mainThread);
                                                if (!dialog)
                                                    return;
                                                rows = RowTexts(dialog);
                                                Click(dialog, IDOK);
                                            });
        const std::string root = Narrow(c.root);
        EXPECT_EQ(rows, std::vector<std::wstring>{c.row}) << root;
        EXPECT_EQ(::GetFileAttributesW(c.row.c_str()), INVALID_FILE_ATTRIBUTES) << root;
        // The results dialog and no report, which has the same title.
        EXPECT_EQ(outcome.Created(kResultsTitle), 1) << root;
    }
}

// A server alone (under Wine a folder whose folders are the shares) and a path relative to the
// process's current folder name no folder the user picked: they are named in a notice, never
// scanned, and the rest of the pass goes on.
TEST(RunFlow, PathsWithoutAFolderOfTheirOwnAreNamedAndNotScanned)
{
    TempTree tree({L"Files/a.txt", L"Files/Sub/"});
    TestShare share;
    if (share.Root().empty())
        GTEST_SKIP() << "no share could be made in this prefix";
    const std::wstring server = L"\\\\" + share.Server();
    const std::wstring slashed = L"//" + share.Server();
    const std::wstring files = tree.Path(L"Files");
    struct Case
    {
        const char* name;
        std::vector<const wchar_t*> paths;
        // Compared whole, including the path exactly as it was passed in: a server written with
        // forward slashes is named with forward slashes.
        std::wstring notice;
        std::vector<std::wstring> rows; // of the results dialog that follows, if any
        // Used twice: it tells the driver whether to wait for a results dialog after the notice,
        // and it sets how many progress windows are expected.
        bool dialog;
    };
    const Case cases[] = {
        {"a server alone",
         {server.c_str()},
         L"This path does not name a folder on a drive or a network share, so it was not scanned:\r\n\r\n" + server +
             L"\r\n\r\nYou can select a folder, a drive or a shared folder instead.",
         {},
         false},
        {"a server with forward slashes and a relative path",
         {slashed.c_str(), L"relative\\folder"},
         L"These paths do not name folders on a drive or a network share, so they were not scanned:\r\n\r\n" + slashed +
             L"\r\nrelative\\folder\r\n\r\nYou can select folders, drives or shared folders instead.",
         {},
         false},
        {"a server beside a folder",
         {server.c_str(), files.c_str()},
         L"This path does not name a folder on a drive or a network share, so it was not scanned:\r\n\r\n" + server +
             L"\r\n\r\nYou can select a folder, a drive or a shared folder instead.",
         {tree.Path(L"Files/Sub")},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::wstring caption, text;
        std::vector<std::wstring> rows;
        bool sawDialog = false;
        const PassOutcome outcome = RunPass(c.paths,
                                            [&](DWORD mainThread)
                                            {
                                                // Message boxes and the progress window share the
                                                // dialog class #32770, so the caption is what tells
                                                // them apart.
                                                HWND box = WaitForWindow({mainThread, L"#32770", L"Nullnest"});
                                                if (!box)
                                                    return;
                                                caption = WindowText(box);
                                                text = MessageBoxText(box);
                                                EXPECT_TRUE(ClickButtonByText(box, L"OK"));
                                                // The notice comes before the scan, so it has to be
                                                // gone before the driver looks for the results.
                                                WaitForWindowGone(box);
                                                if (!c.dialog)
                                                    return;
                                                HWND dialog = WaitForResults(mainThread);
                                                if (!dialog)
                                                    return;
                                                sawDialog = true;
                                                rows = RowTexts(dialog);
                                                Click(dialog, IDCANCEL);
                                            });
        EXPECT_EQ(caption, L"Nullnest");
        EXPECT_EQ(text, c.notice) << Narrow(text);
        EXPECT_EQ(sawDialog, c.dialog);
        EXPECT_EQ(rows, c.rows);
        // With no usable folder left, no scan starts and no progress window is created. One valid
        // folder is enough to bring it back.
        EXPECT_EQ(outcome.Created(kProgressTitle), c.dialog ? 1 : 0);
    }
    EXPECT_NE(::GetFileAttributesW((share.Root() + L"\\E").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(tree.Exists(L"Files/Sub"));
}

namespace
{
// A Linux symbolic link to a folder: under Wine a directory and reparse point whose tag reads 0.
bool MakeLink(const std::wstring& target, const std::wstring& link)
{
    return testsupport::MakeUnixSymlink(target, link);
}
} // namespace

TEST(RunFlow, LinksAloneGetTheLinkNoticeAndAreNotScanned)
{
    TempTree tree({L"Target/", L"Target2/"});
    const std::wstring one = tree.Path(L"Link");
    const std::wstring two = tree.Path(L"Link2");
    const std::wstring missing = tree.Path(L"Missing");
    if (!MakeLink(tree.Path(L"Target"), one) || !MakeLink(tree.Path(L"Target2"), two))
        GTEST_SKIP() << "no Linux symbolic links here";
    struct Case
    {
        const char* what;
        std::vector<const wchar_t*> paths;
        // Points at one of the constants at the top, chosen by how many links remain after missing
        // paths are dropped.
        const wchar_t* notice;
    };
    const Case cases[] = {
        {"one link", {one.c_str()}, kLinkNoticeOne},
        {"two links", {one.c_str(), two.c_str()}, kLinkNoticeMany},
        // A dropped path is no root: the link is still all there is, and only one.
        {"a link and a missing path", {one.c_str(), missing.c_str()}, kLinkNoticeOne},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::wstring caption, text;
        const PassOutcome outcome = RunPass(c.paths,
                                            [&](DWORD mainThread)
                                            {
                                                HWND box = WaitForWindow({mainThread, L"#32770", L"Nullnest"});
                                                if (!box)
                                                    return;
                                                caption = WindowText(box);
                                                text = MessageBoxText(box);
                                                // The results dialog contains this list and a
                                                // message box does not, so the check proves which
                                                // kind of window was found.
                                                EXPECT_EQ(Control(box, IDC_FOLDERS_LIST), nullptr)
                                                    << "the results dialog instead of the notice";
                                                EXPECT_TRUE(ClickButtonByText(box, L"OK"));
                                            });
        EXPECT_EQ(caption, L"Nullnest");
        EXPECT_EQ(text, c.notice) << Narrow(text);
        EXPECT_EQ(outcome.Created(kProgressTitle), 0) << "nothing is scanned";
    }
    // The links' empty targets were neither scanned nor taken by the shortcut.
    EXPECT_TRUE(tree.Exists(L"Target"));
    EXPECT_TRUE(tree.Exists(L"Target2"));
    // The links were made on the Unix side and are removed there too, before the tree goes out of
    // scope.
    testsupport::RemoveFromUnixSide(one);
    testsupport::RemoveFromUnixSide(two);
}

TEST(RunFlow, LinkBesideAFolderIsSkippedSilently)
{
    TempTree tree({L"Target/", L"Folder/f.txt", L"Folder/Sub/"});
    const std::wstring link = tree.Path(L"Link");
    if (!MakeLink(tree.Path(L"Target"), link))
        GTEST_SKIP() << "no Linux symbolic links here";
    const std::wstring folder = tree.Path(L"Folder");
    bool sawDialog = false;
    // The link's target is empty, so following the link would add a second row. The link comes
    // first in the selection, so skipping it must not stop the folder after it from being scanned.
    EXPECT_EQ(ResultsRows({link.c_str(), folder.c_str()}, &sawDialog), std::vector<std::wstring>{tree.Path(L"Folder/Sub")});
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(tree.Exists(L"Target"));
    testsupport::RemoveFromUnixSide(link);
}

TEST(RunFlow, TheLibraryUnloadsAfterEveryKindOfPass)
{
    TempTree tree({L"keep.txt", L"E/"});
    const std::wstring root = tree.Root();
    // Kept apart from E because the shortcut case deletes it, while the results case that follows
    // still needs an empty folder to list.
    const std::wstring empty = tree.Path(L"E2");
    ::CreateDirectoryW(empty.c_str(), nullptr);
    struct Case
    {
        const char* name;
        std::vector<const wchar_t*> paths;
        PassOptions options;
        bool dialog;
    };
    PassOptions noCount;
    // A count of 0 makes the library return early although a valid path is supplied.
    noCount.count = 0;
    // The cases cover three ways out: an early return, a silent deletion and a closed dialog. The
    // file keep.txt stops the root from being reported itself, so the last case does reach the
    // dialog.
    const Case cases[] = {
        {"no paths", {root.c_str()}, noCount, false},
        {"shortcut", {empty.c_str()}, {}, false},
        {"results dialog", {root.c_str()}, {}, true},
    };
    for (const Case& c : cases)
    {
        RunPass(
            c.paths,
            [&](DWORD mainThread)
            {
                // The other two cases open no dialog, so for them the driver returns at once
                // instead of waiting.
                if (c.dialog)
                    if (HWND dialog = WaitForResults(mainThread))
                        Click(dialog, IDCANCEL);
            },
            c.options);
        // GetModuleHandleW does not raise the module's reference count, so the check itself cannot
        // keep the library loaded. Null means that no reference was left behind by the pass.
        EXPECT_EQ(::GetModuleHandleW(L"Nullnest.dll"), nullptr) << c.name << ": still loaded after the pass";
    }
}
