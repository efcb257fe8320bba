// The deletion's direct removal against the floor of a bare bottom-up RemoveDirectoryW loop over
// the same folders, on the real file system under Wine, each run on a fresh copy of its tree:
//   (d) N empty folders (default 1,000 and 10,000): a root holding N / 100 folders of 100 empty
//       folders each, which the scan finds as the one folder it is;
//   (e) the engine benchmark's tree (default 20,000 leaves, hidden desktop.ini files in many of
//       its empty leaves);
//   (f) N empty folders side by side (default 1,000 and 10,000): a root holding a file and N
//       empty folders, which the scan finds as N rows, as a user's folder of that many empty
//       subfolders is. Under Wine a look at a name that is gone costs time that grows with the
//       entries of its parent, which (d)'s folders of 100 do not show.
// All are handed to DeleteFolders as the scan's results below their root, with the scan's notes
// on the folders that held subfolders or ignorable files, as the results dialog does; for (d) and
// (e) a third variant runs the deletion without the notes (a flat folder has none).
// The floor knows the tree: it deletes the ignorable files and removes the folders, children
// first, by their long paths, without listing or checking anything. The product runs
// DeleteFolders with the shell's file operation unavailable (a class object of the benchmark's
// own stands in and fails its creation, on Wine as on Windows), so every folder goes to the
// direct removal. Variants take turns with a rotating order; ratios are medians of per-round
// ratios (bench/BenchRounds.h). A fourth variant compares, as the pass does, the root's identity
// with the one read at the scan (read here on each fresh copy, outside the clock). One more run of the product, with the
// identities, goes through a timing file system and prints where the time of a folder goes, with the peak of its allocations and
// of the process's working set (bench/BenchMemory.h). Prints figures; asserts nothing.
//
// usage: deletion_bench.exe [--empty 1000,10000] [--tree 20000] [--flat 1000,10000] [--runs 3]   (0 skips a case)
#include "dialog/engine/FileSystem.h"
#include "dialog/engine/FolderDeletion.h"
#include "dialog/engine/FolderScan.h"
#include "tests/support/TestFileOperation.h"
#include "winkit/PathForms.h"

#include "bench/BenchAbort.h"
#include "bench/BenchMemory.h"
#include "bench/BenchRounds.h"
#include "bench/BenchTrees.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
using bench::Entry;
using bench::Now;
using bench::NoWindow;

// The calls of the deletion by kind, counted and timed, on top of the real file system. A find
// on a pattern ending in \* is a listing; a find on a path itself reads that entry's own
// attributes and reparse tag (the link check).
class TimingFileSystem final : public FileSystem
{
public:
    enum Kind
    {
        Listing,
        LinkCheck,
        AttributeRead,
        AttributeWrite,
        FileDelete,
        FolderRemoval,
        IdentityRead,
        KindCount
    };
    static constexpr const char* kNames[KindCount] = {"listing (find first/next/close)",
                                                      "link check (find on the folder itself)",
                                                      "attribute reads",
                                                      "attribute writes",
                                                      "file deletes",
                                                      "folder removals",
                                                      "identity reads (the pins, the shell item)"};
    long long calls[KindCount] = {};
    double seconds[KindCount] = {};

    HANDLE FindFirst(const wchar_t* pattern, WIN32_FIND_DATAW* data) override
    {
        const size_t length = std::wcslen(pattern);
        const Kind kind = length >= 2 && pattern[length - 1] == L'*' && pattern[length - 2] == L'\\' ? Listing : LinkCheck;
        const double start = Now();
        const HANDLE find = m_real.FindFirst(pattern, data);
        Add(kind, start);
        if (find != INVALID_HANDLE_VALUE)
            m_kinds[find] = kind;
        return find;
    }
    bool FindNext(HANDLE find, WIN32_FIND_DATAW* data) override
    {
        const double start = Now();
        const bool next = m_real.FindNext(find, data);
        Add(KindOf(find), start);
        return next;
    }
    void FindClose(HANDLE find) override
    {
        const Kind kind = KindOf(find);
        m_kinds.erase(find);
        const double start = Now();
        m_real.FindClose(find);
        Add(kind, start);
    }
    DWORD GetAttributes(const wchar_t* path) override
    {
        const double start = Now();
        const DWORD attributes = m_real.GetAttributes(path);
        Add(AttributeRead, start);
        return attributes;
    }
    bool SetAttributes(const wchar_t* path, DWORD attributes) override
    {
        const double start = Now();
        const bool done = m_real.SetAttributes(path, attributes);
        Add(AttributeWrite, start);
        return done;
    }
    bool DeleteFile(const wchar_t* path) override
    {
        const double start = Now();
        const bool done = m_real.DeleteFile(path);
        Add(FileDelete, start);
        return done;
    }
    bool RemoveDirectory(const wchar_t* path) override
    {
        const double start = Now();
        const bool done = m_real.RemoveDirectory(path);
        Add(FolderRemoval, start);
        return done;
    }
    bool GetIdentity(const wchar_t* path, FileIdentity& identity) override
    {
        const double start = Now();
        const bool done = m_real.GetIdentity(path, identity);
        Add(IdentityRead, start);
        return done;
    }

private:
    void Add(Kind kind, double start)
    {
        seconds[kind] += Now() - start;
        ++calls[kind];
    }
    Kind KindOf(HANDLE find) const
    {
        const auto it = m_kinds.find(find);
        return it == m_kinds.end() ? Listing : it->second;
    }
    FileSystem& m_real = FileSystem::Real();
    std::unordered_map<HANDLE, Kind> m_kinds;
};

// One step of the floor: a file to delete or a folder to remove, by its long path.
struct Step
{
    std::wstring path;
    bool file;
};

// The bottom-up order of the floor: the files and folders inside the folders to delete (each of
// them or below one), every entry before the folder that holds it: the reverse of the order they
// were made in.
std::vector<Step> FloorOrder(const std::vector<Entry>& made, const std::vector<std::wstring>& toDelete)
{
    const std::unordered_set<std::wstring> roots(toDelete.begin(), toDelete.end());
    auto inside = [&](const std::wstring& path)
    {
        for (size_t end = path.size(); end > 0 && end != std::wstring::npos; end = path.rfind(L'\\', end - 1))
            if (roots.count(path.substr(0, end)))
                return true;
        return false;
    };
    std::vector<Step> order;
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        if (inside(it->path))
            order.push_back(Step{ToLongPath(it->path), it->file});
    return order;
}

// The floor: no listing, no check, one call per file and per folder. Returns the failures.
size_t BareRemoval(const std::vector<Step>& order)
{
    size_t failures = 0;
    for (const Step& step : order)
        if (!(step.file ? ::DeleteFileW(step.path.c_str()) : ::RemoveDirectoryW(step.path.c_str())))
            ++failures;
    return failures;
}

// The deletion as the results dialog calls it: with the root the user chose (every folder's way
// down from it is checked for links) and the scan's notes on the folders, or without the notes
// (every folder's removal then tried before its listing). The notes are copied, as every run
// takes its own.
size_t ProductRemoval(const std::wstring& root, const std::vector<std::wstring>& toDelete, const ContentHints* hints,
                      FolderIdentities* pins = nullptr)
{
    std::vector<std::wstring> failed;
    DeleteFolders(nullptr, {root}, toDelete, failed, hints ? *hints : ContentHints{}, pins);
    return failed.size();
}

// The identity the scan reads (the root's), read on a fresh copy of the tree outside the clock: a
// copy's root is not the folder first scanned.
FolderIdentities PinsOf(const std::wstring& root)
{
    FolderIdentities pins;
    pins.Pin(ToLongFolderPath(root), FolderOpenPath(root));
    return pins;
}

// What the scan finds below `root`, as the results dialog would hand it over with every row
// ticked, and its notes.
std::vector<std::wstring> ScanFindings(const std::wstring& root, ContentHints& hints)
{
    NoWindow none;
    std::vector<std::wstring> found;
    FindEmptyFolders(found, root, none, &hints);
    return found;
}

// N empty folders: the root, N / 100 groups, 100 empty folders in each (a folder of 100,000
// entries would measure how Wine looks a name up in a huge listing instead).
std::vector<Entry> BuildEmptyFolders(const std::wstring& root, size_t count)
{
    std::vector<Entry> made;
    auto folder = [&](const std::wstring& path)
    {
        if (bench::MakeFolder(path))
            made.push_back(Entry{path, false, false});
    };
    folder(root);
    for (size_t group = 0; group * 100 < count; ++group)
    {
        const std::wstring parent = root + L"\\g" + std::to_wstring(group);
        folder(parent);
        for (size_t i = 0; i < 100 && group * 100 + i < count; ++i)
            folder(parent + L"\\f" + std::to_wstring(i));
    }
    return made;
}

// The folders f0 ... f(N-1) below `root`, made from the Linux side when the benchmark runs under
// Wine: Wine's CreateDirectoryW of a new name scans the whole folder for a case twin first, so
// making a folder of 100,000 entries through it costs the square of its size (half an hour and
// more), while the removals measured do not. False when that cannot be done here.
bool MakeFoldersFromLinux(const std::wstring& root, size_t count)
{
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const FARPROC proc = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!proc)
        return false;
    char* unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(proc))(root.c_str());
    if (!unix)
        return false;
    std::wstring command = L"Z:\\bin\\sh -c \"cd '";
    for (const char* c = unix; *c; ++c)
        command += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    ::HeapFree(::GetProcessHeap(), 0, unix);
    command += L"' && seq 0 " + std::to_wstring(count - 1) + L" | sed 's/^/f/' | xargs mkdir\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine cannot wait for a Linux process: the last folder's arrival tells.
    const std::wstring last = ToLongPath(root + L"\\f" + std::to_wstring(count - 1));
    for (int i = 0; i < 12000; ++i, ::Sleep(10))
        if (::GetFileAttributesW(last.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
    return false;
}

// N empty folders side by side in a root that also holds a file (so that the root itself is not
// empty and the folders are N rows).
std::vector<Entry> BuildFlatFolder(const std::wstring& root, size_t count)
{
    std::vector<Entry> made;
    if (bench::MakeFolder(root))
        made.push_back(Entry{root, false, false});
    const std::wstring file = root + L"\\keep.txt";
    if (bench::MakeFile(file, FILE_ATTRIBUTE_NORMAL))
        made.push_back(Entry{file, true, false});
    const bool fromLinux = count > 1000 && MakeFoldersFromLinux(root, count);
    for (size_t i = 0; i < count; ++i)
    {
        const std::wstring path = root + L"\\f" + std::to_wstring(i);
        if (fromLinux ? ::GetFileAttributesW(ToLongPath(path).c_str()) != INVALID_FILE_ATTRIBUTES : bench::MakeFolder(path))
            made.push_back(Entry{path, false, false});
    }
    return made;
}

// Removes what a run left of one of the benchmark's own trees (no links in them). In-process,
// so that it is over before the next copy is built.
void RemoveLeftovers(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0)
                continue;
            const std::wstring child = path + L'\\' + data.cFileName;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveLeftovers(child);
            else
            {
                ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(child.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
}

void PrintBreakdown(const TimingFileSystem& timing, double total, size_t folders)
{
    const double perFolder = 1e6 / static_cast<double>(folders);
    double inCalls = 0;
    std::printf("  where a folder's time goes (one more run of the product, through a timing file system):\n");
    std::printf("    %-40s %10s %12s\n", "calls", "per folder", "us/folder");
    for (int kind = 0; kind < TimingFileSystem::KindCount; ++kind)
    {
        inCalls += timing.seconds[kind];
        std::printf("    %-40s %10.2f %12.1f\n", TimingFileSystem::kNames[kind],
                    static_cast<double>(timing.calls[kind]) / static_cast<double>(folders), timing.seconds[kind] * perFolder);
    }
    std::printf("    %-40s %10s %12.1f\n", "the rest (the product's own work)", "", (total - inCalls) * perFolder);
    std::printf("    %-40s %10s %12.1f\n", "total", "", total * perFolder);
}

// Both variants on fresh copies of one tree, then the breakdown run.
void Compare(const char* title, const std::wstring& root, const std::function<std::vector<Entry>()>& build,
             const std::function<std::vector<std::wstring>(const std::vector<Entry>&, ContentHints&)>& handedOver, int runs,
             bool withoutNotes = true)
{
    std::printf("%s: building below %ls ...\n", title, root.c_str());
    RemoveLeftovers(root);
    const double start = Now();
    std::vector<Entry> made = build();
    std::printf("  built in %.1f s\n", Now() - start);
    const size_t entries = made.size();
    ContentHints hints;
    const std::vector<std::wstring> toDelete = handedOver(made, hints);
    const std::vector<Step> order = FloorOrder(made, toDelete);
    size_t folders = 0;
    for (const Step& step : order)
        folders += !step.file;

    // The first run takes the tree just built; every later one builds its own copy.
    bool built = true;
    auto fresh = [&]
    {
        if (!built)
            made = build();
        built = false;
        if (made.size() != entries)
            std::printf("  (a copy has %zu entries instead of %zu)\n", made.size(), entries);
    };
    auto clear = [&] { RemoveLeftovers(root); };
    FolderIdentities pins;
    auto pinned = [&]
    {
        fresh();
        pins = PinsOf(root);
    };
    std::vector<bench::Variant> variants{
        {"bare RemoveDirectoryW loop (floor)", [&] { return BareRemoval(order); }, fresh, clear},
        {"DeleteFolders (direct removal)", [&] { return ProductRemoval(root, toDelete, &hints); }, fresh, clear},
        {"  the same with the root's identity compared", [&] { return ProductRemoval(root, toDelete, &hints, &pins); }, pinned,
         clear},
    };
    if (withoutNotes)
        variants.push_back(
            {"  the same without the scan's notes", [&] { return ProductRemoval(root, toDelete, nullptr); }, fresh, clear});
    const std::vector<bench::Measured> measured = bench::RunRounds(variants, runs);
    std::printf("  %zu folders handed over, %zu folders and %zu files removed, %d rounds; the scan noted %zu folders\n",
                toDelete.size(), folders, order.size() - folders, runs, hints.Count());
    for (size_t i = 0; i < variants.size(); ++i)
        bench::PrintLine(variants[i].name, measured[i], static_cast<double>(folders), "folder", "failed");

    // The breakdown run also counts the product's allocations (the timing file system's own
    // bookkeeping of its find handles among them) and reads the process's working set around it.
    pinned();
    TimingFileSystem timing;
    double total = 0;
    bench::MemoryFigures memory;
    {
        ScopedFileSystem scope(timing);
        memory = bench::MeasureMemory(
            [&]
            {
                const double begin = Now();
                ProductRemoval(root, toDelete, &hints, &pins);
                total = Now() - begin;
            });
    }
    clear();
    PrintBreakdown(timing, total, folders);
    const double units = static_cast<double>(folders);
    std::printf("  memory of that run: allocator's count, peak %s\n", bench::BytesPer(memory.counted, units, "folder").c_str());
    std::printf("    the process: %s\n", bench::ProcessFigures(memory).c_str());
    if (!memory.belowEarlierPeak)
        std::printf("    the process's peak working set, rise during the run: %s\n",
                    bench::BytesPer(memory.peakGrowth, units, "folder").c_str());
}
} // namespace

int main(int argc, char** argv)
{
    // Figures appear as they are measured, also when the output goes to a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::vector<size_t> emptyCounts{1000, 10000};
    std::vector<size_t> flatCounts{1000, 10000};
    size_t tree = 20000;
    int runs = 3;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        auto counts = [](const char* text)
        {
            std::vector<size_t> values;
            for (const char* p = text; *p;)
            {
                if (const long long value = std::atoll(p))
                    values.push_back(static_cast<size_t>(value));
                while (*p && *p != ',')
                    ++p;
                if (*p == ',')
                    ++p;
            }
            return values;
        };
        if (option == "--empty")
            emptyCounts = counts(argv[i + 1]);
        else if (option == "--flat")
            flatCounts = counts(argv[i + 1]);
        else if (option == "--tree")
            tree = static_cast<size_t>(std::atoll(argv[i + 1]));
        else if (option == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    // The shell's file operation is kept out: its creation fails, as where the shell has none,
    // so that every folder goes to the direct removal (and none to a Recycle Bin).
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    enginetest::ScopedNoShell noShell;
    if (FAILED(noShell.Result()))
    {
        std::printf("the shell's file operation could not be replaced: not measuring\n");
        return 1;
    }

    for (size_t count : emptyCounts)
    {
        const std::wstring root = bench::TempFolder(L"nn-delbench-empty");
        char title[64];
        std::snprintf(title, sizeof(title), "(d) %zu empty folders", count);
        Compare(
            title, root, [&] { return BuildEmptyFolders(root, count); },
            [&](const std::vector<Entry>&, ContentHints& hints) { return ScanFindings(root, hints); }, runs);
    }
    if (tree)
    {
        const std::wstring root = bench::TempFolder(L"nn-delbench-tree");
        Compare(
            "(e) the engine benchmark's tree", root, [&] { return bench::BuildRealTree(root, tree); },
            [&](const std::vector<Entry>&, ContentHints& hints) { return ScanFindings(root, hints); }, runs);
    }
    for (size_t count : flatCounts)
    {
        const std::wstring root = bench::TempFolder(L"nn-delbench-flat");
        char title[64];
        std::snprintf(title, sizeof(title), "(f) %zu empty folders side by side", count);
        Compare(
            title, root, [&] { return BuildFlatFolder(root, count); },
            [&](const std::vector<Entry>&, ContentHints& hints) { return ScanFindings(root, hints); }, runs, false);
    }
    if (noShell.Created() == 0)
        std::printf("note: the deletion never asked for the shell's file operation\n");
    return 0;
}
