#pragma once
// Memory as the allocator counts it and as the process sees it. Counting replaces the global
// operator new and delete: include this in one source file of a program only.
//
// The count is the bytes asked for, without the heap's own headers and rounding: it adds no
// header of its own to a block (the sizes of the blocks freed are asked of the heap, _msize), so
// that the process's working set, measured beside it, is the product's and not the count's. It
// runs only inside MeasureMemory; elsewhere operator new is a plain malloc.
#include <windows.h>
#include <psapi.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace
{
std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocated{0};
std::atomic<long long> g_peak{0};

void* CountedAlloc(size_t size)
{
    // operator new(0) gives a block of its own too.
    const size_t bytes = size ? size : 1;
    void* block = std::malloc(bytes);
    if (!block)
        throw std::bad_alloc();
    if (g_counting)
    {
        const long long now = g_allocated += static_cast<long long>(bytes);
        long long peak = g_peak.load();
        while (now > peak && !g_peak.compare_exchange_weak(peak, now))
        {
        }
    }
    return block;
}

void CountedFree(void* p)
{
    if (!p)
        return;
    if (g_counting)
        g_allocated -= static_cast<long long>(::_msize(p));
    std::free(p);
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

namespace bench
{
struct MemoryFigures
{
    long long counted = 0;         // the highest count during the run above the count at its start
    long long peakGrowth = 0;      // the process's peak working set at the end above its working set at the start
    long long keptAfter = 0;       // the working set at the end above the working set at the start
    bool belowEarlierPeak = false; // the run never reached the process's earlier peak: peakGrowth says nothing
    long long peak = 0;            // the process's peak working set at the end
    long long before = 0;          // the process's working set at the start
    long long after = 0;           // and at the end
};

inline PROCESS_MEMORY_COUNTERS ProcessMemory()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

// Runs `body` once with the allocator counting, and reads the process's peak working set
// (GetProcessMemoryInfo) before and after. The peak is the process's highest since it started
// and cannot be reset: a run is measured best before anything bigger has run in the process.
template <typename Body> MemoryFigures MeasureMemory(Body body)
{
    const PROCESS_MEMORY_COUNTERS before = ProcessMemory();
    g_allocated = 0;
    g_peak = 0;
    g_counting = true;
    body();
    g_counting = false;
    const PROCESS_MEMORY_COUNTERS after = ProcessMemory();
    MemoryFigures figures;
    figures.counted = g_peak.load();
    figures.peakGrowth = static_cast<long long>(after.PeakWorkingSetSize) - static_cast<long long>(before.WorkingSetSize);
    figures.keptAfter = static_cast<long long>(after.WorkingSetSize) - static_cast<long long>(before.WorkingSetSize);
    figures.belowEarlierPeak = after.PeakWorkingSetSize <= before.PeakWorkingSetSize;
    figures.peak = static_cast<long long>(after.PeakWorkingSetSize);
    figures.before = static_cast<long long>(before.WorkingSetSize);
    figures.after = static_cast<long long>(after.WorkingSetSize);
    return figures;
}

// The process's figures of a run, in MB: its peak working set, and its working set at the start
// and at the end of the run.
inline std::string ProcessFigures(const MemoryFigures& figures)
{
    char text[160];
    std::snprintf(text, sizeof(text), "peak working set %.1f MB%s; working set %.1f MB before, %.1f MB after",
                  static_cast<double>(figures.peak) / 1048576.0, figures.belowEarlierPeak ? " (set before the run)" : "",
                  static_cast<double>(figures.before) / 1048576.0, static_cast<double>(figures.after) / 1048576.0);
    return text;
}

inline std::string BytesPer(long long bytes, double units, const char* unit)
{
    char text[64];
    const bool large = bytes >= 1048576 || bytes <= -1048576;
    std::snprintf(text, sizeof(text), "%.1f %s = %.1f bytes/%s", static_cast<double>(bytes) / (large ? 1048576.0 : 1024.0),
                  large ? "MB" : "KB", static_cast<double>(bytes) / units, unit);
    return text;
}
} // namespace bench
