/*
 * Replaces the global operator new and delete with versions that can be told to fail, and offers a
 * COM malloc spy that draws on the same failure counter. Each operator new goes through Allocate
 * or AllocateAligned, which first asks RefusedForSize, then CountAndDecide, and only then takes
 * memory from the C runtime. The deletes lead to Free or FreeAligned, which keep the live-block
 * count in step. A sweep calls ArmAllocations, runs the code under test on that same thread, then
 * DisarmAllocations. All state is process-wide, so one thread can be armed at a time.
 */
#include "tests/support/AllocationSweep.h"

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

#include "winkit/ComObject.h"

namespace
{
// Zero-initialised before any constructor runs, so allocations made during static
// initialisation find the hook disarmed.
std::atomic<DWORD> g_thread{0};
// These four need no atomics as long as one thread arms and disarms: CountAndDecide turns other
// threads away before it touches them.
std::uint64_t g_count = 0;
std::uint64_t g_failAt = 0;
bool g_failLater = false;
bool g_failed = false;
// FailingAllocation's size; 0: no allocation fails for its size.
std::atomic<std::size_t> g_failFrom{0};
// Never reset, so a test compares the value before and after.
std::atomic<int> g_refused{0};
std::atomic<std::size_t> g_live{0};

// True when this allocation is to fail.
bool CountAndDecide() noexcept
{
    // Thread ids are never 0, so a stored 0 matches no thread and means disarmed.
    if (g_thread.load(std::memory_order_relaxed) != ::GetCurrentThreadId())
        return false;
    ++g_count;
    // With g_failAt 3, allocations 1 and 2 pass and 3 fails; 4 passes too unless g_failLater is
    // set.
    if (g_failAt == 0 || g_count < g_failAt || (g_count > g_failAt && !g_failLater))
        return false;
    g_failed = true;
    return true;
}

bool RefusedForSize(std::size_t size) noexcept
{
    const std::size_t failFrom = g_failFrom.load(std::memory_order_relaxed);
    if (failFrom == 0 || size < failFrom)
        return false;
    ++g_refused;
    return true;
}

void* Allocate(std::size_t size) noexcept
{
    // The size check comes first, so an allocation refused for its size does not use up a number
    // of the sweep.
    if (RefusedForSize(size) || CountAndDecide())
        return nullptr;
    // malloc(0) may return null, which the callers would take for a failed allocation.
    void* block = std::malloc(size ? size : 1);
    if (block)
        ++g_live;
    return block;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    if (RefusedForSize(size) || CountAndDecide())
        return nullptr;
    void* block = ::_aligned_malloc(size ? size : 1, static_cast<std::size_t>(alignment));
    if (block)
        ++g_live;
    return block;
}

void Free(void* block) noexcept
{
    if (!block)
        return;
    // Failed allocations were never counted and come back as null at most, so the early return
    // keeps the count balanced.
    --g_live;
    std::free(block);
}

// Blocks from _aligned_malloc must go back through _aligned_free; passing one to free would
// corrupt the heap.
void FreeAligned(void* block) noexcept
{
    if (!block)
        return;
    --g_live;
    ::_aligned_free(block);
}

void* AllocateOrThrow(std::size_t size)
{
    void* p = Allocate(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* AllocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    void* p = AllocateAligned(size, alignment);
    if (!p)
        throw std::bad_alloc();
    return p;
}

// COM's task allocator asks the spy before every allocation: a size of 0 from PreAlloc makes the
// allocation fail (for a request that was not itself for 0 bytes).
// A static object that keeps its creation reference: COM's references never end it.
class TaskAllocatorSpy final : public winkit::ComObjectImpl<winkit::ObjectCounting::None, IMallocSpy>
{
public:
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T request) override { return CountAndDecide() ? 0 : request; }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual; }
    void* STDMETHODCALLTYPE PreFree(void* request, BOOL) override { return request; }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    // Reallocations pass through unchanged: they are neither counted nor failed.
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override
    {
        *newRequest = request;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreGetSize(void* request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};
} // namespace

namespace sweep
{
void ArmAllocations(std::uint64_t failAt, bool andEveryLater)
{
    g_count = 0;
    g_failAt = failAt;
    g_failLater = andEveryLater;
    g_failed = false;
    // Stored last, so the counters are already reset when this thread begins to match.
    g_thread.store(::GetCurrentThreadId());
}

std::uint64_t DisarmAllocations()
{
    // Only the thread id is cleared; the count and the failure flag stay readable until the next
    // ArmAllocations.
    g_thread.store(0);
    return g_count;
}

bool AllocationFailed()
{
    return g_failed;
}

bool InstallTaskAllocatorSpy()
{
    static TaskAllocatorSpy spy;
    // As a static local this registers once; later calls return the first result.
    static const HRESULT result = ::CoRegisterMallocSpy(&spy);
    return SUCCEEDED(result);
}

// All instances share one threshold, so they must not overlap: the end of either one lifts it for
// both. A size of 0 refuses nothing.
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
} // namespace sweep

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

void operator delete(void* p) noexcept
{
    Free(p);
}
void operator delete[](void* p) noexcept
{
    Free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Free(p);
}
// The language calls this form when a constructor throws inside a nothrow new expression.
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    FreeAligned(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeAligned(p);
}
