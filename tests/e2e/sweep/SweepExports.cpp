// The controls of the sweep build of the dialog library: the same code as Nullnest.dll, with the
// allocation hook compiled in (so that only the library's own allocations are counted, not the
// test's or the window driver's) and a way to put the test's file system in place.
#include "SweepExports.h"

#include "dialog/engine/FileSystem.h"
#include "tests/support/AllocationSweep.h"

#include <optional>

namespace
{
std::optional<ScopedFileSystem> g_fileSystem;
}

void sweep_arm_allocations(unsigned long long failAt)
{
    sweep::ArmAllocations(failAt);
}

unsigned long long sweep_disarm_allocations()
{
    return sweep::DisarmAllocations();
}

bool sweep_allocation_failed()
{
    return sweep::AllocationFailed();
}

void sweep_use_file_system(FileSystem* fileSystem)
{
    g_fileSystem.reset();
    if (fileSystem)
        g_fileSystem.emplace(*fileSystem);
}
