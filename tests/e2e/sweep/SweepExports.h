#pragma once
// The exports that the sweep build of the dialog library adds to run_nullnest/run_nullnest2.
class FileSystem;

extern "C"
{
    // Counts the library's allocations on the calling thread from now on; number `failAt`
    // (1-based, 0 for none) fails.
    void sweep_arm_allocations(unsigned long long failAt);
    unsigned long long sweep_disarm_allocations();
    bool sweep_allocation_failed();
    // Puts `fileSystem` (null: the real one again) behind every file-system call of the library.
    void sweep_use_file_system(FileSystem* fileSystem);
}

using SweepArmFn = void (*)(unsigned long long);
using SweepDisarmFn = unsigned long long (*)();
using SweepFailedFn = bool (*)();
using SweepUseFileSystemFn = void (*)(FileSystem*);
