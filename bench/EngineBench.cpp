// The empty-folder scan against a bare walk that lists every folder once through the same calls
// and does nothing else, on two generated trees:
//   (a) folders on the real file system under Wine (default 20,000);
//   (b) folders through the file-system seam over an in-memory tree (default 1,000,000), which
//       shows the engine's own cost per folder, and its peak memory.
// Each is run without a window, under the progress window (WaitDlg, pumping the thread's
// messages once per folder), and, for comparison, with a bare PeekMessage pump per folder.
// Prints times, ratios to the bare walk and memory; asserts nothing.
//
// usage: engine_bench.exe [--real N] [--memory N] [--runs K]   (N = 0 skips that tree)
#include "dialog/FileSystem.h"
#include "dialog/FolderScan.h"
#include "dialog/LongPath.h"
#include "dialog/WaitDlg.h"
#include "tests/e2e/engine/UnixSide.h"
#include "tests/unit/engine/MemoryFileSystem.h"
#include "winkit/Module.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <new>
#include <string>
#include <vector>

// Every allocation of the program is counted, so that the scan's peak can be read.
namespace
{
std::atomic<long long> g_allocated{0};
std::atomic<long long> g_peak{0};
constexpr size_t kHeader = 16;

void* CountedAlloc(size_t size)
{
    void* block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    const long long now = g_allocated += static_cast<long long>(size);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now))
    {
    }
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p)
{
    if (!p)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    g_allocated -= static_cast<long long>(*static_cast<size_t*>(block));
    std::free(block);
}
} // namespace

void* operator new(size_t size)
{
    return CountedAlloc(size);
}
void* operator new[](size_t size)
{
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept
{
    CountedFree(p);
}

namespace
{
double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class NoWindow final : public MAbortBase
{
public:
    void ReportFolder(const wchar_t*) override {}
    bool IsAborted() override { return false; }
};

class PeekPump final : public MAbortBase
{
public:
    void ReportFolder(const wchar_t*) override {}
    bool IsAborted() override
    {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return false;
    }
};

// Lists every folder once through the same calls as the scan (long path, find first/next/close)
// and does nothing else.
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

struct Outcome
{
    double seconds = 1e30;
    std::vector<double> all;
    size_t found = 0;
    long long peakBytes = 0;
};

// One measured run; the best of several is kept (the least disturbed run).
void MeasureOnce(Outcome& best, const std::function<size_t()>& body)
{
    const long long before = g_allocated.load();
    g_peak = before;
    const double start = Now();
    const size_t found = body();
    const double seconds = Now() - start;
    if (seconds < best.seconds)
        best.seconds = seconds;
    best.all.push_back(seconds);
    best.found = found;
    best.peakBytes = std::max(best.peakBytes, g_peak.load() - before);
}

size_t Scan(const std::wstring& root, MAbortBase& abort)
{
    std::vector<std::wstring> results;
    FindEmptyFolders(results, root, abort);
    return results.size();
}

// The kinds of subtree in both trees, by the index of a second-level folder: empty subtrees
// (some with hidden desktop.ini files), subtrees with a file in every tenth leaf, and subtrees
// with a file in every other leaf.
enum class Leaf
{
    Empty,
    Ignorable,
    File
};
Leaf LeafKind(size_t group, size_t leaf)
{
    switch (group % 3)
    {
    case 0:
        return leaf % 2 ? Leaf::Ignorable : Leaf::Empty;
    case 1:
        return leaf % 10 == 0 ? Leaf::File : Leaf::Empty;
    default:
        return leaf % 2 ? Leaf::File : Leaf::Ignorable;
    }
}

// Three levels whose fan-outs multiply to about `folders` leaves.
void FanOut(size_t folders, size_t& top, size_t& middle, size_t& leaves)
{
    leaves = folders >= 1000000 ? 100 : 50;
    top = folders >= 1000000 ? 100 : 20;
    middle = std::max<size_t>(1, folders / (top * leaves));
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Report(const char* tree, size_t folders, const Outcome& bare, const Outcome& scan, const Outcome& window,
            const Outcome& pump, bool memory)
{
    auto line = [&](const char* what, const Outcome& o) {
        std::printf("  %-24s best %8.3f s  %8.2f us/folder  ratio %.3f  median ratio %.3f  found %zu", what, o.seconds,
                    o.seconds * 1e6 / static_cast<double>(folders), o.seconds / bare.seconds,
                    Median(o.all) / Median(bare.all), o.found);
        if (memory)
            std::printf("  peak %.1f MB = %.1f bytes/folder", o.peakBytes / 1048576.0,
                        static_cast<double>(o.peakBytes) / static_cast<double>(folders));
        std::printf("\n");
    };
    std::printf("%s: %zu folders\n", tree, folders);
    line("bare walk", bare);
    line("scan, no window", scan);
    line("scan, progress window", window);
    line("scan, PeekMessage pump", pump);
}

void RunAll(const char* tree, const std::wstring& root, size_t folders, int runs, bool memory)
{
    NoWindow none;
    PeekPump pump;
    WaitDlg progress;
    const bool window = progress.Open(nullptr);
    if (!window)
        std::printf("  (no progress window could be opened: that line measures WaitDlg without a window)\n");
    // The variants take turns, so that caches warm up for all of them alike.
    Outcome bare, scan, shown, pumped;
    for (int run = 0; run < runs; ++run)
    {
        MeasureOnce(bare, [&] { return BareWalk(root); });
        MeasureOnce(scan, [&] { return Scan(root, none); });
        MeasureOnce(shown, [&] { return Scan(root, progress); });
        MeasureOnce(pumped, [&] { return Scan(root, pump); });
    }
    progress.Close();
    Report(tree, folders, bare, scan, shown, pumped, memory);
}

void MemoryTree(size_t wanted, int runs)
{
    size_t top, middle, leaves;
    FanOut(wanted, top, middle, leaves);
    enginetest::MemoryFileSystem fs(L"C:\\bench");
    fs.record = false;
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
                switch (LeafKind(group, l))
                {
                case Leaf::Ignorable:
                    fs.AddChild(c, L"desktop.ini", FILE_ATTRIBUTE_HIDDEN);
                    break;
                case Leaf::File:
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

bool MakeFolder(const std::wstring& path)
{
    return ::CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

void MakeFile(const std::wstring& path, DWORD attributes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
}

void RealTree(size_t wanted, int runs)
{
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"nn-bench-" + std::to_wstring(::GetCurrentProcessId());
    size_t top, middle, leaves;
    FanOut(wanted, top, middle, leaves);
    std::printf("(a) building %zu folders below %ls ...\n", top * middle * leaves + top * middle + top + 1, root.c_str());
    const double start = Now();
    MakeFolder(root);
    size_t folders = 1;
    for (size_t t = 0; t < top; ++t)
    {
        const std::wstring a = root + L"\\t" + std::to_wstring(t);
        folders += MakeFolder(a);
        for (size_t m = 0; m < middle; ++m)
        {
            const std::wstring b = a + L"\\m" + std::to_wstring(m);
            folders += MakeFolder(b);
            for (size_t l = 0; l < leaves; ++l)
            {
                const std::wstring c = b + L"\\leaf" + std::to_wstring(l);
                folders += MakeFolder(c);
                switch (LeafKind(t * middle + m, l))
                {
                case Leaf::Ignorable:
                    MakeFile(c + L"\\desktop.ini", FILE_ATTRIBUTE_HIDDEN);
                    break;
                case Leaf::File:
                    MakeFile(c + L"\\notes.txt", FILE_ATTRIBUTE_NORMAL);
                    break;
                default:
                    break;
                }
            }
        }
    }
    std::printf("  built in %.1f s\n", Now() - start);
    RunAll("(a) real file system under Wine", root, folders, runs, false);
    enginetest::RemoveFromUnixSide(root);
}
} // namespace

int main(int argc, char** argv)
{
    // Figures appear as they are measured, also when the output goes to a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    size_t real = 20000, memory = 1000000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const long long value = std::atoll(argv[i + 1]);
        if (option == "--real")
            real = static_cast<size_t>(value);
        else if (option == "--memory")
            memory = static_cast<size_t>(value);
        else if (option == "--runs")
            runs = static_cast<int>(value);
    }
    // The progress window's template lives in the library.
    if (HMODULE library = ::LoadLibraryW(L"Nullnest.dll"))
        winkit::SetResourceModule(library);
    if (memory)
        MemoryTree(memory, runs);
    if (real)
        RealTree(real, runs);
    return 0;
}
