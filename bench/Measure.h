// What the benchmarks measure with: CPU time of the calling thread, and the peak memory of
// programs that they run (defined in Bench.cpp, whose main runs the small runner process that
// measures them).
#pragma once

#include <time.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace jdfbench {

// CPU time of the calling thread, in microseconds.
inline double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Mean CPU times per iteration (microseconds) of two steps that take turns.
struct Turns {
    double first = 0;
    double second = 0;
};

// Runs first() and then second() once per iteration, taking turns so that a change of load on
// the machine hits both alike and their ratio stays sound. first() returns false when it fails:
// the benchmark then stops with that error. The means are of zero iterations when it failed
// at once.
template <typename First, typename Second>
Turns timeInTurns(benchmark::State& state, First const& first, Second const& second, char const* error)
{
    Turns total;
    for (auto _ : state) {
        double const t0 = threadCpuMicroseconds();
        if (!first()) {
            state.SkipWithError(error);
            break;
        }
        double const t1 = threadCpuMicroseconds();
        second();
        double const t2 = threadCpuMicroseconds();
        total.first += t1 - t0;
        total.second += t2 - t1;
    }
    double const n = static_cast<double>(state.iterations());
    if (n > 0) {
        total.first /= n;
        total.second /= n;
    }
    return total;
}

// A target that a benchmark measured, for the summary (a missed one fails --check).
void recordTarget(std::string what, double value, bool met, std::string limit);

// The path of this benchmark program.
std::string selfPath();

// What a program (command[0] with its arguments) took as a whole process: its peak resident
// size in KiB (-1 when it could not be run or did not exit with status 0) and its wall time.
// resultPath is a scratch file.
struct ProcessFigures {
    long peakKiB = -1;
    double wallSeconds = 0;
};
ProcessFigures runProcess(std::vector<std::string> const& command, std::string const& resultPath);

// The peak resident size alone.
long peakResidentKiB(std::vector<std::string> const& command, std::string const& resultPath);

}  // namespace jdfbench
