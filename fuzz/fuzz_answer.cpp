// Fuzz target: raw bytes read as a device's HTTP answer to a JMF message (status line, headers,
// body, the JMF Response), as the submission and the JMF client hand them over; no network.
// Any problem that the checks of ReaderChecks.h find aborts the run.
#include <cstdint>
#include <string_view>

#include "ReaderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const raw(reinterpret_cast<char const*>(data), size);
    return readerchecks::finishFuzzInput(readerchecks::answerProblems(raw));
}
