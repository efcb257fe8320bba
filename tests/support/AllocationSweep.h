#pragma once
// The allocation hook of the fault sweeps. The binary that compiles AllocationSweep.cpp has its
// global operator new/delete replaced (and, once InstallTaskAllocatorSpy has run, COM's task
// allocator watched through a malloc spy): while armed, every allocation made on the arming
// thread is counted, and the one whose number equals the armed point fails (std::bad_alloc from
// the throwing forms, null from the others and from CoTaskMemAlloc). Other threads (the window
// driver) are neither counted nor failed.
#include <cstdint>

namespace sweep
{
// Starts counting on the calling thread; the allocation numbered `failAt` (1-based) fails,
// none when it is 0.
void ArmAllocations(std::uint64_t failAt);
// Stops counting; the number of allocations counted since ArmAllocations.
std::uint64_t DisarmAllocations();
// Whether the armed allocation was reached (and failed) since ArmAllocations.
bool AllocationFailed();

// Puts a malloc spy on COM's task allocator, so that CoTaskMemAlloc joins the count. COM keeps
// the spy for the rest of the process.
bool InstallTaskAllocatorSpy();
} // namespace sweep
