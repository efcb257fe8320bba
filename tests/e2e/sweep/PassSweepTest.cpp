// The fault sweeps of a whole pass: one representative pass on a small real tree (three roots, a
// link, nested empty folders, ignorable files, a folder with a file, a folder that gains a file
// after the scan; the results dialog answered with Delete, the report read and closed) is run
// once to count its allocations and its file-system calls, then again and again with one of
// them failing each time. Every run must return, close every window it opened, keep every file
// that holds data and every folder that was not ticked, leave the attributes of whatever stays
// as they were, and let the library unload; a file-system failure must moreover leave the report
// naming exactly the ticked folders that remain, and so must a report shown after an allocation
// failure. The file-system failures include a change (set attributes, delete, remove) that
// answers success and does nothing.
//
// By default the sweeps take every failure point up to a bound and a spread sample after it;
// NN_SWEEP_FULL=1 takes every point (scripts/sweep.sh). A failing run prints its point, the
// failure and the broken invariant, and NN_SWEEP_ONLY=k (with NN_SWEEP_INJECT for the
// file-system sweep) replays that run alone.
#include "SweepExports.h"

#include "dialog/engine/FileSystem.h"
#include "dialog/resources/resource.h"
#include "tests/support/FaultingFileSystem.h"
#include "tests/support/PassRunner.h"
#include "tests/support/Process.h"
#include "tests/support/TempTree.h"
#include "tests/support/TestFileOperation.h"
#include "tests/support/TestOwners.h"
#include "tests/support/UnixSide.h"
#include "tests/support/WindowDriver.h"
#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
constexpr wchar_t kLibraryName[] = L"NullnestSweep.dll";
// A pass on this tree takes well under a second; one that has not returned by then hangs.
constexpr DWORD kPassDeadlineMs = 30000;
// The pass makes a few hundred allocations (271 when this was written): every one is failed in
// turn by default; a pass that grows far beyond that is sampled after the bound.
constexpr std::uint64_t kAllocationBound = 400;
constexpr std::uint64_t kAllocationSpread = 100;
// It makes about 180 file-system calls, each failed four ways, and each change among them (14
// when this was written) also answers success without doing anything. By default every call is failed
// with access denied and with path not found (the two answers the code tells apart), every
// change does nothing once, and the other two ways take the first 25 calls (the probing and the
// first listings) and 25 spread over the rest.
constexpr std::uint64_t kFileSystemBound = 25;
constexpr std::uint64_t kFileSystemSpread = 25;
bool EveryCallByDefault(sweep::Injected injected)
{
    return injected == sweep::Injected::AccessDenied || injected == sweep::Injected::PathNotFound;
}

std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (wchar_t c : text)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// The per-run part of the tree: rebuilt before every run. R2\H\link (a link to T) and T are made
// once per test: a Linux link is made by a Linux program, which is slow to start under Wine.
const std::vector<std::wstring> kRunEntries = {
    L"R1/keep.txt",
    L"R1/E1/",
    L"R1/N/Thumbs.db:hidden",
    L"R1/N/A/desktop.ini:hidden,readonly",
    L"R1/N/A/B/",
    L"R1/G/",
    L"R2/F/f.txt",
    L"R2/F/E2/",
    L"R3/desktop.ini:hidden",
    L"R3/Sub/",
    L"bin/",
};
// What a pass on the tree finds (in the results dialog's order).
const std::vector<std::wstring> kFound = {L"R1/E1", L"R1/G", L"R1/N", L"R2/F/E2", L"R3"};
// Every folder that is empty by the scan's rule. A failed listing of a folder makes it count as
// not empty, and then its empty subfolders are the topmost ones: they may be listed too.
const std::vector<std::wstring> kEmpty = {L"R1/E1", L"R1/G", L"R1/N", L"R1/N/A", L"R1/N/A/B", L"R2/F/E2", L"R3", L"R3/Sub"};
// Every folder and file of the tree, and whether a file is an ignorable one.
const std::vector<std::wstring> kFolders = {L"R1",      L"R1/E1", L"R1/N",      L"R1/N/A", L"R1/N/A/B", L"R1/G", L"R2", L"R2/F",
                                            L"R2/F/E2", L"R2/H",  L"R2/H/link", L"R3",     L"R3/Sub",   L"T",    L"T/E"};
struct FileEntry
{
    const wchar_t* path;
    bool ignorable;
};
const FileEntry kFiles[] = {{L"R1/keep.txt", false},  {L"R1/N/Thumbs.db", true}, {L"R1/N/A/desktop.ini", true},
                            {L"R2/F/f.txt", false},   {L"R3/desktop.ini", true}, {L"T/data.txt", false},
                            {L"R1/G/late.txt", false}};
// The folder that gains a file while the results dialog is open.
constexpr wchar_t kLateFile[] = L"R1/G/late.txt";

struct Options
{
    bool full = false;
    std::optional<std::uint64_t> only;
    std::optional<std::string> inject;
};

Options ReadOptions()
{
    Options options;
    if (const char* full = std::getenv("NN_SWEEP_FULL"))
        options.full = std::string(full) == "1";
    if (const char* only = std::getenv("NN_SWEEP_ONLY"))
        options.only = std::strtoull(only, nullptr, 10);
    if (const char* inject = std::getenv("NN_SWEEP_INJECT"))
        options.inject = inject;
    return options;
}

// The failure points of a sweep over `total` points: all of them for a full sweep, else every
// point up to `bound` and `spread` more spaced evenly over the rest (the last one included).
std::vector<std::uint64_t> SweepPoints(std::uint64_t total, const Options& options, std::uint64_t bound, std::uint64_t spread)
{
    std::vector<std::uint64_t> points;
    if (options.only)
        return {*options.only};
    for (std::uint64_t k = 1; k <= total && (options.full || k <= bound); ++k)
        points.push_back(k);
    if (options.full || total <= bound)
        return points;
    const std::uint64_t rest = total - bound;
    const std::uint64_t count = std::min(spread, rest);
    for (std::uint64_t i = 1; i <= count; ++i)
        points.push_back(bound + (rest * i + count - 1) / count);
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

std::vector<HWND> ThreadWindows(DWORD thread)
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        thread,
        [](HWND window, LPARAM list) -> BOOL
        {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

bool IsBelowOrSame(const std::wstring& path, const std::wstring& folder)
{
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == L'\\');
}

// What one run saw and left.
struct RunRecord
{
    bool sawResults = false;
    std::vector<std::wstring> rows;
    std::vector<bool> checks;
    bool sawReport = false;
    std::vector<std::wstring> reportTexts;
    bool lateFileMade = false;
    std::vector<std::wstring> otherDialogs;
    int windowsLeftOpen = 0;
    bool unloaded = false;
    bool injected = false;
    std::uint64_t counted = 0;
    // The attributes of every folder and file of the tree before the pass.
    std::map<std::wstring, DWORD> attributesBefore;
    // The file-system calls the pass made, by name, in order.
    std::vector<const char*> calls;
};

class PassSweep : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        m_registration = std::make_unique<enginetest::ScopedTestFileOperation>(m_script);
        ASSERT_EQ(m_registration->Result(), S_OK);
        m_tree.Build({L"T/data.txt", L"T/E/", L"R2/H/"});
        if (!testsupport::MakeUnixSymlink(m_tree.Path(L"T"), m_tree.Path(L"R2/H/link")))
            GTEST_SKIP() << "no Linux symbolic links here";
        m_linked = true;
        const std::wstring bin = m_tree.Path(L"bin");
        const std::vector<std::wstring> skipped = {m_tree.Path(L"R1/N"), m_tree.Path(L"R3")};
        // The shell takes every folder to the Recycle Bin but two, which it skips (as after an
        // error window the user answered with Skip): those go to the direct removal, one of them
        // with nested folders and ignorable files, one read-only.
        m_script.deleteItem = [bin, skipped](const std::wstring& path)
        {
            return std::find(skipped.begin(), skipped.end(), path) != skipped.end() ? HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)
                                                                                    : enginetest::MoveToFolder(path, bin);
        };
        m_library = ProgramFolder() + kLibraryName;
    }

    void TearDown() override
    {
        if (m_linked)
            testsupport::RemoveFromUnixSide(m_tree.Path(L"R2/H/link"));
        m_registration.reset();
        ::CoUninitialize();
    }

    std::wstring P(const std::wstring& relative) const { return m_tree.Path(relative); }

    // One pass with `arm` run just before the call and `disarm` just after it (both inside the
    // library's load).
    RunRecord Run(const std::function<void(HMODULE)>& arm, const std::function<void(HMODULE, RunRecord&)>& disarm,
                  const std::string& label)
    {
        RunRecord record;
        m_tree.Build(kRunEntries);
        for (const std::wstring& folder : kFolders)
            record.attributesBefore[folder] = m_tree.Attributes(folder);
        for (const FileEntry& file : kFiles)
            if (m_tree.Exists(file.path))
                record.attributesBefore[file.path] = m_tree.Attributes(file.path);
        m_script.queued.clear();
        {
            HMODULE library = ::LoadLibraryW(m_library.c_str());
            if (!library)
            {
                ADD_FAILURE() << "cannot load " << Narrow(m_library);
                return record;
            }
            auto run = reinterpret_cast<void (*)(HWND, int, const wchar_t* const*, bool)>(
                reinterpret_cast<void*>(::GetProcAddress(library, "run_nullnest2")));
            const std::wstring roots[] = {P(L"R1"), P(L"R2"), P(L"R3")};
            const wchar_t* paths[] = {roots[0].c_str(), roots[1].c_str(), roots[2].c_str()};

            const DWORD mainThread = ::GetCurrentThreadId();
            const std::vector<HWND> before = ThreadWindows(mainThread);
            std::atomic<bool> passDone{false};
            DriverThread driver([&] { Drive(mainThread, passDone, record, label); });
            arm(library);
            run(nullptr, 3, paths, false);
            disarm(library, record);
            passDone = true;
            driver.Join();

            for (HWND window : ThreadWindows(mainThread))
                if (std::find(before.begin(), before.end(), window) == before.end())
                {
                    ++record.windowsLeftOpen;
                    ::DestroyWindow(window);
                }
            ::FreeLibrary(library);
            record.unloaded = ::GetModuleHandleW(kLibraryName) == nullptr;
        }
        return record;
    }

    // The user: answers the results dialog with Delete (after the late file has appeared),
    // reads the report with its details and closes it, closes anything else with OK.
    void Drive(DWORD mainThread, std::atomic<bool>& passDone, RunRecord& record, const std::string& label)
    {
        const DWORD start = ::GetTickCount();
        std::set<HWND> answered;
        while (!passDone)
        {
            if (::GetTickCount() - start > kPassDeadlineMs)
            {
                // Nothing can unwind a pass that hangs on the main thread: say which run it
                // was, then end the process.
                std::printf("%s\n  invariant broken: run_nullnest2 returned within %lu ms\n", label.c_str(),
                            static_cast<unsigned long>(kPassDeadlineMs));
                std::fflush(stdout);
                ::TerminateProcess(::GetCurrentProcess(), 3);
            }
            HWND dialog = rune2e::FindDialogNow(mainThread);
            if (dialog && !answered.count(dialog))
            {
                answered.insert(dialog);
                if (HWND list = Control(dialog, IDC_FOLDERS_LIST))
                {
                    record.sawResults = true;
                    for (int row = 0; row < ListRowCount(list); ++row)
                    {
                        record.rows.push_back(ListRowText(list, row));
                        record.checks.push_back(ListRowChecked(list, row));
                    }
                    record.lateFileMade = static_cast<bool>(UniqueFile(::CreateFileW(
                        P(kLateFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)));
                    PostCommand(dialog, IDOK);
                }
                else if (ClickButtonByText(dialog, L"Show details"))
                {
                    record.sawReport = true;
                    WaitUntil([&] { return Contains(ChildTexts(dialog), L"Hide details"); }, 3000);
                    record.reportTexts = ChildTexts(dialog);
                    ClickButtonByText(dialog, L"OK");
                }
                else
                {
                    std::wstring texts;
                    for (const std::wstring& text : ChildTexts(dialog))
                        texts += text + L"|";
                    record.otherDialogs.push_back(texts);
                    if (!ClickButtonByText(dialog, L"OK"))
                        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
                }
            }
            ::Sleep(10);
        }
    }

    static bool Contains(const std::vector<std::wstring>& texts, const std::wstring& text)
    {
        return std::any_of(texts.begin(), texts.end(), [&](const std::wstring& t) { return t.find(text) != std::wstring::npos; });
    }

    // The folders the report names: its lines that are paths of the tree.
    std::set<std::wstring> ReportedFolders(const RunRecord& record) const
    {
        std::set<std::wstring> named;
        for (const std::wstring& text : record.reportTexts)
        {
            std::wistringstream lines(text);
            std::wstring line;
            while (std::getline(lines, line))
                if (IsBelowOrSame(line, m_tree.Root()))
                    named.insert(line);
        }
        return named;
    }

    // The invariants every run must keep; the broken ones, described.
    std::vector<std::string> Check(const RunRecord& record, bool reportMustBeExact) const
    {
        std::vector<std::string> broken;
        if (record.windowsLeftOpen > 0)
            broken.push_back(std::to_string(record.windowsLeftOpen) + " window(s) of the pass still open after it returned");
        if (!record.unloaded)
            broken.push_back("the library did not unload");
        std::set<std::wstring> emptyFolders;
        for (const std::wstring& empty : kEmpty)
            emptyFolders.insert(P(empty));
        std::vector<std::wstring> ticked;
        for (size_t i = 0; i < record.rows.size(); ++i)
        {
            if (!emptyFolders.count(record.rows[i]))
                broken.push_back("listed a folder that is not empty: " + Narrow(record.rows[i]));
            if (record.checks[i])
                ticked.push_back(record.rows[i]);
        }
        for (const std::wstring& queued : m_script.queued)
            if (std::find(ticked.begin(), ticked.end(), queued) == ticked.end())
                broken.push_back("handed a folder that was not ticked to the shell: " + Narrow(queued));
        auto belowTicked = [&](const std::wstring& path)
        { return std::any_of(ticked.begin(), ticked.end(), [&](const std::wstring& t) { return IsBelowOrSame(path, t); }); };
        for (const std::wstring& folder : kFolders)
            if (!belowTicked(P(folder)) && !m_tree.Exists(folder))
                broken.push_back("removed a folder that was not ticked: " + Narrow(P(folder)));
        for (const FileEntry& file : kFiles)
        {
            if (file.path == std::wstring(kLateFile) && !record.lateFileMade)
                continue;
            if ((!file.ignorable || !belowTicked(P(file.path))) && !m_tree.Exists(file.path))
                broken.push_back("lost a file: " + Narrow(P(file.path)));
        }
        for (const auto& [path, attributes] : record.attributesBefore)
            if (m_tree.Exists(path) && m_tree.Attributes(path) != attributes)
                broken.push_back("changed the attributes of " + Narrow(P(path)) + " from " + std::to_string(attributes) + " to " +
                                 std::to_string(m_tree.Attributes(path)));
        if (reportMustBeExact)
        {
            std::set<std::wstring> remaining;
            for (const std::wstring& folder : ticked)
                if (::GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES)
                    remaining.insert(folder);
            const std::set<std::wstring> named = ReportedFolders(record);
            for (const std::wstring& folder : remaining)
                if (!named.count(folder))
                    broken.push_back("a ticked folder remains but the report does not name it: " + Narrow(folder));
            for (const std::wstring& folder : named)
                if (!remaining.count(folder))
                    broken.push_back("the report names a folder that is gone or was not ticked: " + Narrow(folder));
        }
        return broken;
    }

    // Clears what a run left, for the next one.
    void Reset()
    {
        for (const wchar_t* part : {L"R1", L"R3", L"R2/F", L"bin"})
            RemoveTree(P(part));
    }

    // Runs the points and reports every run that broke an invariant.
    template <typename RunAt> int Sweep(const std::vector<std::uint64_t>& points, RunAt runAt)
    {
        int failures = 0;
        for (std::uint64_t k : points)
            failures += runAt(k) ? 0 : 1;
        return failures;
    }

    testsupport::TempTree m_tree;
    enginetest::FileOperationScript m_script;
    std::unique_ptr<enginetest::ScopedTestFileOperation> m_registration;
    bool m_linked = false;
    std::wstring m_library;
};

void Report(const std::string& label, const std::vector<std::string>& broken, const std::string& replay)
{
    std::printf("%s\n", label.c_str());
    for (const std::string& invariant : broken)
        std::printf("  invariant broken: %s\n", invariant.c_str());
    std::printf("  replay alone: %s\n", replay.c_str());
    std::fflush(stdout);
}

TEST_F(PassSweep, AllocationSweepOfAWholePass)
{
    const Options options = ReadOptions();
    auto arm = [](std::uint64_t failAt)
    {
        return [failAt](HMODULE library)
        { reinterpret_cast<SweepArmFn>(reinterpret_cast<void*>(::GetProcAddress(library, "sweep_arm_allocations")))(failAt); };
    };
    auto disarm = [](HMODULE library, RunRecord& record)
    {
        record.counted =
            reinterpret_cast<SweepDisarmFn>(reinterpret_cast<void*>(::GetProcAddress(library, "sweep_disarm_allocations")))();
        record.injected =
            reinterpret_cast<SweepFailedFn>(reinterpret_cast<void*>(::GetProcAddress(library, "sweep_allocation_failed")))();
    };

    // The pass without a failure: what it must do, and how many allocations it makes.
    const RunRecord clean = Run(arm(0), disarm, "allocation sweep, no failure");
    ASSERT_EQ(Check(clean, true), std::vector<std::string>{});
    std::vector<std::wstring> expectedRows;
    for (const std::wstring& found : kFound)
        expectedRows.push_back(P(found));
    ASSERT_EQ(clean.rows, expectedRows);
    ASSERT_TRUE(clean.sawReport);
    EXPECT_EQ(ReportedFolders(clean), std::set<std::wstring>{P(L"R1/G")});
    for (const wchar_t* gone : {L"R1/E1", L"R1/N", L"R2/F/E2", L"R3"})
        EXPECT_FALSE(m_tree.Exists(gone)) << Narrow(gone);
    const std::uint64_t total = clean.counted;
    ASSERT_GT(total, 0u);
    Reset();

    const std::vector<std::uint64_t> points = SweepPoints(total, options, kAllocationBound, kAllocationSpread);
    const DWORD start = ::GetTickCount();
    const int failures = Sweep(points,
                               [&](std::uint64_t k)
                               {
                                   const std::string label = "allocation sweep: k=" + std::to_string(k) +
                                                             " of N=" + std::to_string(total) + ", allocation k fails";
                                   const RunRecord record = Run(arm(k), disarm, label);
                                   // A pass that ran out of memory may end without its report;
                                   // one it showed names what remains.
                                   const std::vector<std::string> broken = Check(record, record.sawReport);
                                   Reset();
                                   if (broken.empty())
                                       return true;
                                   Report(label, broken,
                                          "NN_SWEEP_ONLY=" + std::to_string(k) +
                                              " pass_sweep_tests.exe --gtest_filter=PassSweep.AllocationSweepOfAWholePass");
                                   return false;
                               });
    std::printf("allocation sweep: N=%llu allocations, %zu runs (%s), %.1f s\n", static_cast<unsigned long long>(total),
                points.size(),
                points.size() == total ? "every allocation" : "every allocation up to the bound, then a spread over the rest",
                (::GetTickCount() - start) / 1000.0);
    EXPECT_EQ(failures, 0) << "runs that broke an invariant are listed above";
}

TEST_F(PassSweep, FileSystemSweepOfAWholePass)
{
    const Options options = ReadOptions();
    sweep::FaultingFileSystem faulting(FileSystem::Real());
    auto arm = [&faulting](std::uint64_t failAt, sweep::Injected injected)
    {
        return [&faulting, failAt, injected](HMODULE library)
        {
            faulting.Arm(failAt, injected);
            reinterpret_cast<SweepUseFileSystemFn>(reinterpret_cast<void*>(::GetProcAddress(library, "sweep_use_file_system")))(
                &faulting);
        };
    };
    auto disarm = [&faulting](HMODULE library, RunRecord& record)
    {
        reinterpret_cast<SweepUseFileSystemFn>(reinterpret_cast<void*>(::GetProcAddress(library, "sweep_use_file_system")))(
            nullptr);
        record.counted = faulting.Calls();
        record.injected = !faulting.FailedCall().empty();
        record.calls = faulting.Names();
    };

    const RunRecord clean = Run(arm(0, sweep::Injected::AccessDenied), disarm, "file-system sweep, no failure");
    ASSERT_EQ(Check(clean, true), std::vector<std::string>{});
    ASSERT_EQ(clean.rows.size(), kFound.size());
    const std::uint64_t total = clean.counted;
    ASSERT_GT(total, 0u);
    Reset();

    const sweep::Injected kinds[] = {sweep::Injected::AccessDenied, sweep::Injected::SharingViolation,
                                     sweep::Injected::PathNotFound, sweep::Injected::ListingCutShort,
                                     sweep::Injected::SucceedsDoingNothing};
    const DWORD start = ::GetTickCount();
    int failures = 0;
    size_t runs = 0;
    for (sweep::Injected injected : kinds)
    {
        if (options.inject && *options.inject != sweep::InjectedName(injected))
            continue;
        Options forKind = options;
        forKind.full = options.full || EveryCallByDefault(injected);
        std::vector<std::uint64_t> points = SweepPoints(total, forKind, kFileSystemBound, kFileSystemSpread);
        // A change that does nothing: every change of the pass, found in the clean run's calls
        // (the calls before the one that fails are the same in every run).
        if (injected == sweep::Injected::SucceedsDoingNothing && !options.only)
        {
            points.clear();
            for (std::uint64_t k = 1; k <= clean.calls.size(); ++k)
                if (sweep::FaultingFileSystem::Takes(clean.calls[k - 1], injected))
                    points.push_back(k);
            EXPECT_FALSE(points.empty()) << "the pass changes nothing on the disk";
        }
        failures +=
            Sweep(points,
                  [&](std::uint64_t k)
                  {
                      const std::string label = "file-system sweep: k=" + std::to_string(k) + " of M=" + std::to_string(total) +
                                                ", call k fails with " + sweep::InjectedName(injected);
                      const RunRecord record = Run(arm(k, injected), disarm, label);
                      // A call that cannot take this failure (a listing failure on a
                      // removal) is not a run of the sweep.
                      if (!record.injected)
                      {
                          Reset();
                          return true;
                      }
                      ++runs;
                      const std::vector<std::string> broken = Check(record, true);
                      Reset();
                      if (broken.empty())
                          return true;
                      Report(label + " (" + faulting.FailedCall() + ")", broken,
                             "NN_SWEEP_ONLY=" + std::to_string(k) + " NN_SWEEP_INJECT=\"" + sweep::InjectedName(injected) +
                                 "\" pass_sweep_tests.exe --gtest_filter=PassSweep.FileSystemSweepOfAWholePass");
                      return false;
                  });
    }
    std::printf("file-system sweep: M=%llu calls, %zu runs with a failure (%s), %.1f s\n", static_cast<unsigned long long>(total),
                runs,
                options.full ? "every call, five failures"
                             : "every call with access denied, path not found and a change that does nothing, sampled with "
                               "the other two",
                (::GetTickCount() - start) / 1000.0);
    EXPECT_EQ(failures, 0) << "runs that broke an invariant are listed above";
}
} // namespace
