#pragma once
// How every benchmark here measures: the variants of one case take turns in rounds, and the
// order rotates each round (round r starts with variant r mod n), so that no variant always runs
// first on cold caches or always right after the same neighbour. A variant's time is the median
// of its rounds; its ratio to the floor (the first variant) is the median of the ratios taken
// within each round, printed with the smallest and largest of them, so that the spread of a
// shared machine shows instead of hiding in a best run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench
{
inline double Now()
{
    static const double frequency = []
    {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / frequency;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Variant
{
    Variant(std::string name, std::function<size_t()> body, std::function<void()> prepare = {}, std::function<void()> finish = {})
        : name(std::move(name)), body(std::move(body)), prepare(std::move(prepare)), finish(std::move(finish))
    {
    }
    std::string name;
    // Timed; returns a count that the report prints (folders found, folders removed).
    std::function<size_t()> body;
    // Untimed, right before and right after every run of the body (a fresh copy of a tree, its
    // removal, a check of what the run left).
    std::function<void()> prepare;
    std::function<void()> finish;
};

struct Measured
{
    std::vector<double> seconds; // one per round
    std::vector<double> ratios;  // to the floor's time of the same round
    size_t result = 0;

    double MedianSeconds() const { return Median(seconds); }
    double MedianRatio() const { return Median(ratios); }
    double MinRatio() const { return ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end()); }
    double MaxRatio() const { return ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end()); }
};

// Runs `rounds` rounds of every variant; the first variant is the floor of the ratios.
inline std::vector<Measured> RunRounds(const std::vector<Variant>& variants, int rounds)
{
    const size_t count = variants.size();
    std::vector<Measured> measured(count);
    for (int round = 0; round < rounds; ++round)
    {
        std::vector<double> times(count);
        for (size_t step = 0; step < count; ++step)
        {
            const size_t index = (static_cast<size_t>(round) + step) % count;
            const Variant& variant = variants[index];
            if (variant.prepare)
                variant.prepare();
            const double start = Now();
            measured[index].result = variant.body();
            times[index] = Now() - start;
            if (variant.finish)
                variant.finish();
        }
        for (size_t index = 0; index < count; ++index)
        {
            measured[index].seconds.push_back(times[index]);
            measured[index].ratios.push_back(times[index] / times[0]);
        }
    }
    return measured;
}

// One line per variant: median time, median per unit (a folder, a row), the paired ratio, and
// the count the body returned under `resultLabel`.
inline void PrintLine(const std::string& name, const Measured& m, double units, const char* unit, const char* resultLabel,
                      const std::string& extra = {})
{
    std::printf("  %-34s median %9.3f s %9.2f us/%s  ratio %6.3f (min %6.3f, max %6.3f)  %s %zu%s\n", name.c_str(),
                m.MedianSeconds(), m.MedianSeconds() * 1e6 / units, unit, m.MedianRatio(), m.MinRatio(), m.MaxRatio(),
                resultLabel, m.result, extra.c_str());
}
} // namespace bench
