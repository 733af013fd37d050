// What the benchmarks measure with: CPU time of the calling thread, and the peak memory of
// programs that they run (defined in Bench.cpp, whose main runs the small runner process that
// measures them).
#pragma once

#include <time.h>

#include <string>
#include <vector>

namespace jdfbench {

// CPU time of the calling thread, in microseconds.
inline double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The path of this benchmark program.
std::string selfPath();

// The peak resident size of a program (command[0] with its arguments), in KiB, or -1 when it
// could not be run or did not exit with status 0. resultPath is a scratch file.
long peakResidentKiB(std::vector<std::string> const& command, std::string const& resultPath);

}  // namespace jdfbench
