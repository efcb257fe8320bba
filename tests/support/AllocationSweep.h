#pragma once
// The tests' allocation hook. The binary that compiles AllocationSweep.cpp has its global
// operator new/delete replaced (and, once InstallTaskAllocatorSpy has run, COM's task allocator
// watched through a malloc spy), so the code under test is reached unchanged. Two ways to fail:
// - the fault sweeps: while armed, every allocation made on the arming thread is counted, and the
//   one whose number equals the armed point fails, or that one and every later one
//   (std::bad_alloc from the throwing forms, null from the others and from CoTaskMemAlloc).
//   Other threads (the window driver) are neither counted nor failed.
// - one out-of-memory path: while a FailingAllocation lives, every operator new of at least its
//   size fails, on any thread; smaller ones (the test framework's own) go through as usual.
// The hook also counts the blocks operator new handed out that are not given back yet, so that a
// test can see an object freed.
#include <cstddef>
#include <cstdint>

namespace sweep
{
// Starts counting on the calling thread; the allocation numbered `failAt` (1-based) fails,
// none when it is 0. With `andEveryLater`, every allocation after it fails too: the code that
// handles the first failure meets a second one.
void ArmAllocations(std::uint64_t failAt, bool andEveryLater = false);
// Stops counting; the number of allocations counted since ArmAllocations.
std::uint64_t DisarmAllocations();
// Whether the armed allocation was reached (and failed) since ArmAllocations.
bool AllocationFailed();

// Puts a malloc spy on COM's task allocator, so that CoTaskMemAlloc joins the count. COM keeps
// the spy for the rest of the process.
bool InstallTaskAllocatorSpy();

class FailingAllocation
{
public:
    explicit FailingAllocation(std::size_t bytes);
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
    ~FailingAllocation();

    // How many allocations were refused so far.
    static int Refused();
    // Blocks from the program's operator new not yet freed.
    static std::size_t LiveBlocks();
};
} // namespace sweep
