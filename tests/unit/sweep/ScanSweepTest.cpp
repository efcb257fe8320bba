// The scan with each of its allocations failing in turn: out of memory leaves the result list as
// it was (the pass then ends at the export's boundary), never half a root's folders in it.
#include "dialog/engine/FolderScan.h"
#include "tests/support/AllocationSweep.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/RecordingAbort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

namespace
{
TEST(ScanSweep, OutOfMemoryAddsNothingOfTheRoot)
{
    enginetest::MemoryFileSystem fs;
    fs.record = false;
    fs.Build({L"x.txt", L"A/f.txt", L"A/B/", L"A/C/desktop.ini:hidden", L"D/", L"E/F/G/", L"E/y.txt", L"E/H/"});
    const std::vector<std::wstring> earlier{L"C:\\earlier"};
    std::vector<std::wstring> complete = earlier;
    for (const wchar_t* found : {L"A\\B", L"A\\C", L"D", L"E\\F", L"E\\H"})
        complete.push_back(fs.Path(found));
    std::sort(complete.begin(), complete.end());
    ScopedFileSystem scope(fs);

    auto run = [&](std::uint64_t failAt, std::vector<std::wstring>& results)
    {
        results = earlier;
        results.reserve(1); // the list's own room is not what this sweeps
        enginetest::RecordingAbort abort;
        bool escaped = false;
        sweep::ArmAllocations(failAt);
        try
        {
            EXPECT_TRUE(FindEmptyFolders(results, fs.Root(), abort));
        }
        catch (const std::bad_alloc&)
        {
            escaped = true;
        }
        const std::uint64_t counted = sweep::DisarmAllocations();
        return std::make_pair(counted, escaped);
    };
    std::vector<std::wstring> results;
    const std::uint64_t total = run(0, results).first;
    ASSERT_EQ(results, complete);
    ASSERT_GT(total, 0u);
    for (std::uint64_t k = 1; k <= total; ++k)
    {
        const bool escaped = run(k, results).second;
        EXPECT_EQ(results, escaped ? earlier : complete) << "allocation " << k << " of " << total << " failed";
    }
    std::printf("scan sweep: %llu allocations, each failed once\n", static_cast<unsigned long long>(total));
}
} // namespace
