// Fuzz target: raw bytes through the JSON ticket reader and, for every ticket it accepts, the
// encoder. Any problem that the checks of TicketChecks.h find aborts the run.
#include <cstdint>
#include <string>

#include "TicketChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string const json(reinterpret_cast<char const*>(data), size);
    return ticketchecks::finishFuzzInput(ticketchecks::readAndEncodeChecked(json));
}
