// The empty-folder scan against the floor of a walk that lists every folder once through the
// same calls and does nothing else, on generated trees:
//   (a) folders on the real file system under Wine (default 20,000);
//   (b) folders through the file-system seam over an in-memory tree (default 1,000,000), which
//       shows the engine's own cost per folder, and its peak memory;
//   (c) one in-memory tree of 111,011 folders and 100,000 results scanned from 1 root, from its
//       1,000 second-level folders and from its 10,000 third-level folders as roots.
// (a) and (b) run the scan without a window, under the progress window (WaitDlg, pumping the
// thread's messages once per folder), and, for comparison, with a bare PeekMessage pump per
// folder. Variants take turns with a rotating order; ratios are medians of per-round ratios
// (bench/BenchRounds.h). Prints figures; asserts nothing.
//
// usage: engine_bench.exe [--real N] [--memory N] [--roots 0|1] [--sort-every-root ROOTS] [--pumps 0|1]
//                         [--windows 0|1] [--runs K]
//   N = 0 skips that tree; --roots 0 skips (c); --sort-every-root runs the scan of (c) once more from
//   ROOTS roots with a sort after every root, against one sort at the end (0 skips it); --pumps 1
//   adds three more pumps to (a) and (b); --windows 0 leaves out the progress window and the
//   PeekMessage pump (at 1M folders in memory they take most of the run). Defaults: --real 20000
//   --memory 1000000 --roots 1 --sort-every-root 1000 --pumps 0 --windows 1 --runs 5.
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderScan.h"
#include "dialog/run/WaitDlg.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/UnixSide.h"
#include "winkit/Module.h"
#include "winkit/PathForms.h"

#include "bench/BenchAbort.h"
#include "bench/BenchMemory.h"
#include "bench/BenchRounds.h"
#include "bench/BenchTrees.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace
{
using bench::Now;
using bench::NoWindow;

// Stand-ins for the progress window's pump, to see what a pump per folder costs and what would
// make it cheaper: the plain pump, the same with PM_NOYIELD, a GetQueueStatus check before it,
// and a pump at most every 10 ms.
class PeekPump final : public MAbortBase
{
public:
    enum class Kind
    {
        EveryFolder,
        NoYield,
        QueueStatusFirst,
        Every10ms,
    };
    explicit PeekPump(Kind kind = Kind::EveryFolder) : m_kind(kind) {}
    void ReportFolder(const wchar_t*) override {}
    bool IsAborted() override
    {
        if (m_kind == Kind::QueueStatusFirst && HIWORD(::GetQueueStatus(QS_ALLINPUT)) == 0)
            return false;
        if (m_kind == Kind::Every10ms)
        {
            const ULONGLONG now = ::GetTickCount64();
            if (now - m_last < 10)
                return false;
            m_last = now;
        }
        const UINT flags = m_kind == Kind::NoYield ? PM_REMOVE | PM_NOYIELD : PM_REMOVE;
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, flags))
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return false;
    }

private:
    Kind m_kind;
    ULONGLONG m_last = 0;
};

// The floor: lists every folder once through the same calls as the scan (long path, find
// first/next/close) and does nothing else, building each folder's path in one reused buffer.
// The names of folders still to list wait on a stack of their own, so that no string is made per
// folder.
size_t TightWalk(const std::wstring& root)
{
    FileSystem& fs = FileSystem::Current();
    struct Pending
    {
        size_t parentLength; // of the path buffer, before this folder's name
        size_t nameLength;   // the name's characters at the end of `names`
    };
    std::wstring path = ToLongPath(root);
    std::vector<Pending> pending;
    std::vector<wchar_t> names;
    size_t folders = 0;
    WIN32_FIND_DATAW data;
    auto list = [&]
    {
        ++folders;
        const size_t length = path.size();
        path += L"\\*";
        HANDLE find = fs.FindFirst(path.c_str(), &data);
        path.resize(length);
        if (find == INVALID_HANDLE_VALUE)
            return;
        do
        {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.cFileName[0] == L'.' && (data.cFileName[1] == 0 || (data.cFileName[1] == L'.' && data.cFileName[2] == 0))))
            {
                const size_t nameLength = std::wcslen(data.cFileName);
                names.insert(names.end(), data.cFileName, data.cFileName + nameLength);
                pending.push_back(Pending{length, nameLength});
            }
        } while (fs.FindNext(find, &data));
        fs.FindClose(find);
    };
    list();
    while (!pending.empty())
    {
        const Pending next = pending.back();
        pending.pop_back();
        path.resize(next.parentLength);
        path += L'\\';
        path.append(names.end() - static_cast<std::ptrdiff_t>(next.nameLength), names.end());
        names.resize(names.size() - next.nameLength);
        list();
    }
    return folders;
}

// The walk as the floor was first written: a path string made per subfolder and copied twice per
// listing. Kept as a second row: it flatters the scan by the cost of those strings.
size_t BareWalk(const std::wstring& root)
{
    FileSystem& fs = FileSystem::Current();
    std::vector<std::wstring> pending{root};
    size_t folders = 0;
    WIN32_FIND_DATAW data;
    while (!pending.empty())
    {
        const std::wstring folder = std::move(pending.back());
        pending.pop_back();
        ++folders;
        HANDLE find = fs.FindFirst((ToLongPath(folder) + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        do
        {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcscmp(data.cFileName, L".") != 0 &&
                std::wcscmp(data.cFileName, L"..") != 0)
                pending.push_back(folder + L'\\' + data.cFileName);
        } while (fs.FindNext(find, &data));
        fs.FindClose(find);
    }
    return folders;
}

// The scan as the results dialog runs it, its notes for the removal included.
size_t Scan(const std::wstring& root, MAbortBase& abort)
{
    std::vector<std::wstring> results;
    ContentHints hints;
    FindEmptyFolders(results, root, abort, &hints);
    return results.size();
}

// The same, as the pass runs it: with the identity of the root read before its scan, for the
// deletion to compare.
size_t PinningScan(const std::wstring& root, MAbortBase& abort)
{
    std::vector<std::wstring> results;
    ContentHints hints;
    FolderIdentities pins;
    FindEmptyFoldersInRoots(results, {root}, abort, &hints, &pins);
    return results.size();
}

// One scan with the allocator counting and the process's working set read around it: the peak
// during the scan (the tree, the names, the results) and what is left once the scan has returned
// (the results, which the dialog takes over, and whatever the heap keeps of the freed tree). The
// names of the found folders are what any list of them holds; the rest is the scan's own keeping.
void PrintScanMemory(const char* tree, const std::wstring& root, size_t folders)
{
    NoWindow none;
    std::vector<std::wstring> results;
    ContentHints hints;
    const bench::MemoryFigures memory = bench::MeasureMemory([&] { FindEmptyFolders(results, root, none, &hints); });
    long long names = 0;
    for (const std::wstring& path : results)
        names += static_cast<long long>((path.size() + 1) * sizeof(wchar_t));
    const double units = static_cast<double>(folders);
    std::printf("%s: %zu folders, memory of one scan (%zu folders found, their names %s)\n", tree, folders, results.size(),
                bench::BytesPer(names, units, "folder").c_str());
    std::printf("    the scan's notes for the removal: %zu folders, 8 bytes each (in a list grown by doubling)\n", hints.Count());
    std::printf("    allocator's count, peak:          %s; without the names %s\n",
                bench::BytesPer(memory.counted, units, "folder").c_str(),
                bench::BytesPer(memory.counted - names, units, "folder").c_str());
    std::printf("    the process:                      %s\n", bench::ProcessFigures(memory).c_str());
    if (!memory.belowEarlierPeak)
        std::printf("    process's peak working set, rise: %s; without the names %s\n",
                    bench::BytesPer(memory.peakGrowth, units, "folder").c_str(),
                    bench::BytesPer(memory.peakGrowth - names, units, "folder").c_str());
    std::printf("    working set after the scan, rise: %s (the results held)\n",
                bench::BytesPer(memory.keptAfter, units, "folder").c_str());
}

bool g_pumpVariants = false;
bool g_windowVariants = true;

void RunAll(const char* tree, const std::wstring& root, size_t folders, int runs, bool memory)
{
    // First, while the process's peak is still the tree's own.
    if (memory)
        PrintScanMemory(tree, root, folders);
    NoWindow none;
    PeekPump pump, noYield(PeekPump::Kind::NoYield), statusFirst(PeekPump::Kind::QueueStatusFirst),
        every10ms(PeekPump::Kind::Every10ms);
    WaitDlg progress;
    const bool window = progress.Open(nullptr);
    if (!window)
        std::printf("  (no progress window could be opened: that line measures WaitDlg without a window)\n");
    std::vector<bench::Variant> variants{
        {"walk, one path buffer (floor)", [&] { return TightWalk(root); }},
        {"walk, a path string per folder", [&] { return BareWalk(root); }},
        {"scan, no window", [&] { return Scan(root, none); }},
        {"scan, no window, with the root's identity", [&] { return PinningScan(root, none); }},
    };
    if (g_windowVariants)
    {
        variants.emplace_back("scan, progress window", [&] { return Scan(root, progress); });
        variants.emplace_back("scan, PeekMessage pump", [&] { return Scan(root, pump); });
    }
    if (g_pumpVariants)
    {
        variants.emplace_back("scan, pump with PM_NOYIELD", [&] { return Scan(root, noYield); });
        variants.emplace_back("scan, GetQueueStatus, then pump", [&] { return Scan(root, statusFirst); });
        variants.emplace_back("scan, pump every 10 ms", [&] { return Scan(root, every10ms); });
    }
    const std::vector<bench::Measured> measured = bench::RunRounds(variants, runs);
    progress.Close();
    std::printf("%s: %zu folders, %d rounds\n", tree, folders, runs);
    for (size_t i = 0; i < variants.size(); ++i)
        bench::PrintLine(variants[i].name, measured[i], static_cast<double>(folders), "folder", i < 2 ? "listed" : "found");
}

void MemoryTree(size_t wanted, int runs)
{
    size_t top, middle, leaves;
    bench::FanOut(wanted, top, middle, leaves);
    enginetest::MemoryFileSystem fs(L"C:\\bench");
    fs.record = false;
    // Every leaf holds at most one file.
    fs.Reserve(1 + top + top * middle + 2 * top * middle * leaves);
    size_t folders = 1;
    for (size_t t = 0; t < top; ++t)
    {
        const std::uint32_t a = fs.AddChild(0, L"t" + std::to_wstring(t), FILE_ATTRIBUTE_DIRECTORY);
        ++folders;
        for (size_t m = 0; m < middle; ++m)
        {
            const size_t group = t * middle + m;
            const std::uint32_t b = fs.AddChild(a, L"m" + std::to_wstring(m), FILE_ATTRIBUTE_DIRECTORY);
            ++folders;
            for (size_t l = 0; l < leaves; ++l)
            {
                const std::uint32_t c = fs.AddChild(b, L"leaf" + std::to_wstring(l), FILE_ATTRIBUTE_DIRECTORY);
                ++folders;
                switch (bench::LeafKind(group, l))
                {
                case bench::Leaf::Ignorable:
                    fs.AddChild(c, L"desktop.ini", FILE_ATTRIBUTE_HIDDEN);
                    break;
                case bench::Leaf::File:
                    fs.AddChild(c, L"notes.txt", FILE_ATTRIBUTE_ARCHIVE);
                    break;
                default:
                    break;
                }
            }
        }
    }
    ScopedFileSystem scope(fs);
    RunAll("(b) in-memory tree through the seam", fs.Root(), folders, runs, true);

    // Where the engine's time goes beyond the walk: the sort of the result list is one part.
    NoWindow none;
    std::vector<std::wstring> results;
    FindEmptyFolders(results, fs.Root(), none);
    std::vector<std::wstring> shuffled(results.rbegin(), results.rend());
    const double start = Now();
    std::stable_sort(shuffled.begin(), shuffled.end());
    std::printf("  sorting the %zu results alone (from reversed order): %.3f s\n", results.size(), Now() - start);
}

// (c) One tree below C:\many: 10 x 100 x 10 folders, each of the 10,000 third-level folders
// holding a file and 10 empty leaves (every other one with a hidden desktop.ini). Whether it is
// scanned from its root, from its 1,000 second-level folders or from its 10,000 third-level
// folders, the results are the same 100,000 leaves.
void ManyRoots(int runs, size_t sortEveryRootCount)
{
    enginetest::MemoryFileSystem fs(L"C:\\many");
    fs.record = false;
    std::vector<std::wstring> one{fs.Root()}, second, third;
    size_t folders = 1;
    for (int t = 0; t < 10; ++t)
    {
        const std::wstring tName = L"t" + std::to_wstring(t);
        const std::uint32_t a = fs.AddChild(0, tName, FILE_ATTRIBUTE_DIRECTORY);
        for (int m = 0; m < 100; ++m)
        {
            const std::wstring mName = L"m" + std::to_wstring(m);
            const std::uint32_t b = fs.AddChild(a, mName, FILE_ATTRIBUTE_DIRECTORY);
            second.push_back(fs.Root() + L"\\" + tName + L"\\" + mName);
            for (int g = 0; g < 10; ++g)
            {
                const std::wstring gName = L"g" + std::to_wstring(g);
                const std::uint32_t c = fs.AddChild(b, gName, FILE_ATTRIBUTE_DIRECTORY);
                third.push_back(second.back() + L"\\" + gName);
                fs.AddChild(c, L"notes.txt", FILE_ATTRIBUTE_ARCHIVE);
                for (int l = 0; l < 10; ++l)
                {
                    const std::uint32_t leaf = fs.AddChild(c, L"leaf" + std::to_wstring(l), FILE_ATTRIBUTE_DIRECTORY);
                    if (l % 2)
                        fs.AddChild(leaf, L"desktop.ini", FILE_ATTRIBUTE_HIDDEN);
                }
            }
        }
        folders += 1 + 100 + 100 * 10 + 100 * 10 * 10;
    }
    ScopedFileSystem scope(fs);
    NoWindow none;
    auto scanRoots = [&](const std::vector<std::wstring>& roots)
    {
        std::vector<std::wstring> results;
        FindEmptyFoldersInRoots(results, roots, none);
        return results.size();
    };
    const std::vector<bench::Variant> variants{
        {"1 root (floor)", [&] { return scanRoots(one); }},
        {"1,000 roots", [&] { return scanRoots(second); }},
        {"10,000 roots", [&] { return scanRoots(third); }},
    };
    const std::vector<bench::Measured> measured = bench::RunRounds(variants, runs);
    std::printf("(c) in-memory tree from many roots: %zu folders, %d rounds\n", folders, runs);
    for (size_t i = 0; i < variants.size(); ++i)
        bench::PrintLine(variants[i].name, measured[i], static_cast<double>(folders), "folder", "found");

    // Against the whole list sorted again after every root (one run of each).
    if (sortEveryRootCount == 0)
        return;
    std::vector<std::wstring> roots;
    if (sortEveryRootCount >= third.size())
        roots = third;
    else if (sortEveryRootCount >= second.size())
        roots = second;
    else
        roots.assign(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(sortEveryRootCount));
    std::vector<std::wstring> results;
    const double start = Now();
    for (const std::wstring& root : roots)
        FindEmptyFolders(results, root, none);
    const double seconds = Now() - start;
    std::vector<std::wstring> once;
    const double startOnce = Now();
    FindEmptyFoldersInRoots(once, roots, none);
    const double secondsOnce = Now() - startOnce;
    std::printf("  %zu roots, sorted after every root: %.3f s; sorted once: %.3f s (one run each, %zu found)\n", roots.size(),
                seconds, secondsOnce, results.size());
}

void RealTree(size_t wanted, int runs)
{
    const std::wstring root = bench::TempFolder(L"nn-bench");
    std::printf("(a) building a tree of about %zu leaves below %ls ...\n", wanted, root.c_str());
    const double start = Now();
    const size_t folders = bench::CountFolders(bench::BuildRealTree(root, wanted));
    std::printf("  built in %.1f s\n", Now() - start);
    RunAll("(a) real file system under Wine", root, folders, runs, false);
    testsupport::RemoveFromUnixSide(root);
}
} // namespace

int main(int argc, char** argv)
{
    // Figures appear as they are measured, also when the output goes to a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    size_t real = 20000, memory = 1000000, sortEveryRootCount = 1000;
    bool manyRoots = true;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const long long value = std::atoll(argv[i + 1]);
        if (option == "--real")
            real = static_cast<size_t>(value);
        else if (option == "--memory")
            memory = static_cast<size_t>(value);
        else if (option == "--roots")
            manyRoots = value != 0;
        else if (option == "--sort-every-root")
            sortEveryRootCount = static_cast<size_t>(value);
        else if (option == "--runs")
            runs = std::max(1, static_cast<int>(value));
        else if (option == "--pumps")
            g_pumpVariants = value != 0;
        else if (option == "--windows")
            g_windowVariants = value != 0;
    }
    // The progress window's template lives in the library.
    if (HMODULE library = ::LoadLibraryW(L"Nullnest.dll"))
        winkit::SetResourceModule(library);
    if (memory)
        MemoryTree(memory, runs);
    if (manyRoots)
        ManyRoots(runs, sortEveryRootCount);
    if (real)
        RealTree(real, runs);
    return 0;
}
