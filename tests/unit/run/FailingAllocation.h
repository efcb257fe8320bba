#pragma once
// Out of memory on demand: while an object of this class lives, every allocation through the
// program's operator new of at least `bytes` throws std::bad_alloc. Smaller ones (the test
// framework's own) go through as usual. The program's operator new is replaced for that in
// FailingAllocation.cpp, so the code under test is reached unchanged. The replacement also counts
// the blocks it handed out that are not given back yet, so that a test can see an object freed.
#include <cstddef>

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
