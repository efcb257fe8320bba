/*
 * The constructor and destructor do no more than set and clear one size limit, which the replaced
 * operator new reads on every call. Both forms of operator delete go through one helper, so the
 * count of live blocks falls by one for each block freed.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// 0: no allocation fails.
std::atomic<std::size_t> g_failFrom{0};
std::atomic<int> g_refused{0};
std::atomic<std::size_t> g_live{0};

void Free(void* block) noexcept
{
    if (!block)
        return;
    --g_live;
    std::free(block);
}
} // namespace

FailingAllocation::FailingAllocation(std::size_t bytes)
{
    g_failFrom = bytes;
}

FailingAllocation::~FailingAllocation()
{
    g_failFrom = 0;
}

int FailingAllocation::Refused()
{
    return g_refused;
}

std::size_t FailingAllocation::LiveBlocks()
{
    return g_live;
}

// The runtime's operator delete frees with free(), so these allocate with malloc().
void* operator new(std::size_t size)
{
    const std::size_t failFrom = g_failFrom;
    if (failFrom != 0 && size >= failFrom)
    {
        ++g_refused;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be taken for a lack of memory here.
    if (void* block = std::malloc(size ? size : 1))
    {
        ++g_live;
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    Free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    Free(block);
}
