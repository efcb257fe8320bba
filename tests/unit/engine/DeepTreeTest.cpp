// A chain of 10,000 nested folders (reachable only in the long-path form) scanned, checked and
// removed on a thread whose stack is 256 KiB, through the file-system seam.
#include "dialog/engine/FolderDeletion.h"
#include "dialog/engine/FolderScan.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/RecordingAbort.h"
#include "winkit/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using enginetest::MemoryFileSystem;

namespace
{
constexpr size_t kDepth = 10000;
constexpr size_t kStackBudget = 256 * 1024;

struct DeepRun
{
    std::vector<std::wstring> results;
    bool scanned = false;
    bool empty = false;
    bool removed = false;
    bool finished = false;
    size_t left = 0; // stack left to the engine when it was called
};

class NullAbort final : public MAbortBase
{
public:
    void ReportFolder(const wchar_t*) override {}
    bool IsAborted() override { return false; }
};

void RunEngine(DeepRun& run)
{
    NullAbort abort;
    run.scanned = FindEmptyFolders(run.results, L"C:\\T", abort);
    run.empty = IsEmptyFolder(L"C:\\T\\d");
    run.removed = RemoveEmptyTree(L"C:\\T\\d");
    run.finished = true;
}

// Wine reserves at least 1 MiB for every thread whatever CreateThread asks, so the stack above
// the budget is used up first, by frames that the compiler cannot fold away.
#if defined(_MSC_VER)
__declspec(noinline)
#else
__attribute__((noinline))
#endif
    size_t BurnStackTo(ULONG_PTR floor, DeepRun& run)
{
    volatile char frame[2048];
    std::memset(const_cast<char*>(frame), 1, sizeof(frame));
    const ULONG_PTR here = reinterpret_cast<ULONG_PTR>(&frame[0]);
    if (here > floor + kStackBudget)
        return BurnStackTo(floor, run) + frame[7];
    run.left = here - floor;
    RunEngine(run);
    return frame[0];
}

DWORD WINAPI DeepThread(void* param)
{
    auto& run = *static_cast<DeepRun*>(param);
    ULONG_PTR low = 0, high = 0;
    ::GetCurrentThreadStackLimits(&low, &high);
    BurnStackTo(low, run);
    return 0;
}

TEST(EngineDeepTree, TenThousandLevelsOnA256KiBStack)
{
    MemoryFileSystem fs;
    fs.record = false;
    fs.Add(L"x.txt");
    std::uint32_t node = 0;
    for (size_t i = 0; i < kDepth; ++i)
        node = fs.AddChild(node, L"d", FILE_ATTRIBUTE_DIRECTORY);
    fs.AddChild(node, L"desktop.ini", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    ScopedFileSystem scope(fs);

    DeepRun run;
    winkit::UniqueHandle thread(
        ::CreateThread(nullptr, kStackBudget, DeepThread, &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(::WaitForSingleObject(thread.get(), 240000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    ::GetExitCodeThread(thread.get(), &exitCode);
    // On some overflows Wine ends only the overflowing thread.
    EXPECT_EQ(exitCode, 0u);
    ASSERT_TRUE(run.finished);
    EXPECT_LE(run.left, kStackBudget);
    EXPECT_GT(run.left, kStackBudget - 16 * 1024);
    EXPECT_TRUE(run.scanned);
    EXPECT_EQ(run.results, std::vector<std::wstring>{L"C:\\T\\d"});
    EXPECT_TRUE(run.empty);
    EXPECT_TRUE(run.removed);
    EXPECT_FALSE(fs.Exists(L"d"));
    EXPECT_TRUE(fs.Exists(L"x.txt"));
    for (size_t i = 1; i < fs.NodeCount(); ++i)
    {
        if (fs.At(static_cast<std::uint32_t>(i)).name != L"x.txt")
        {
            ASSERT_TRUE(fs.At(static_cast<std::uint32_t>(i)).removed) << i;
        }
    }
    EXPECT_EQ(fs.MaxOpenListings(), 1);
    EXPECT_EQ(fs.OpenListings(), 0);
}
} // namespace
