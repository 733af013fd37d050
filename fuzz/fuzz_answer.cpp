// Fuzz target: a device's HTTP answer to a JMF message as libcurl hands it over (a first line
// with the status and the Content-Type, then the body; readerchecks::httpAnswerOf) read into
// the JMF Response's values; no network. Any problem that the checks of ReaderChecks.h find
// aborts the run.
#include <cstdint>
#include <string_view>

#include "ReaderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const input(reinterpret_cast<char const*>(data), size);
    return readerchecks::finishFuzzInput(readerchecks::answerProblems(input));
}
