#pragma once
// Counts every allocation of the program, so that a benchmark can read a peak. It replaces the
// global operator new and delete: include it in one source file of a program only.
#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<long long> g_allocated{0};
std::atomic<long long> g_peak{0};
constexpr size_t kHeader = 16;

void* CountedAlloc(size_t size)
{
    void* block = std::malloc(size + kHeader);
    if (!block)
        throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    const long long now = g_allocated += static_cast<long long>(size);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now))
    {
    }
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p)
{
    if (!p)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    g_allocated -= static_cast<long long>(*static_cast<size_t*>(block));
    std::free(block);
}
} // namespace

void* operator new(size_t size)
{
    return CountedAlloc(size);
}
void* operator new[](size_t size)
{
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept
{
    CountedFree(p);
}

