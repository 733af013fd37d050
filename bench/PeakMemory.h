// Peak memory of programs that the benchmarks run (defined in Bench.cpp, whose main runs the
// small runner process that measures them).
#pragma once

#include <string>
#include <vector>

namespace jdfbench {

// The path of this benchmark program.
std::string selfPath();

// The peak resident size of a program (command[0] with its arguments), in KiB, or -1 when it
// could not be run or did not exit with status 0. resultPath is a scratch file.
long peakResidentKiB(std::vector<std::string> const& command, std::string const& resultPath);

}  // namespace jdfbench
