// Fuzz target: tickets built from raw bytes (every setting of the model may be present,
// enumerations take any int, texts any bytes, the page program any length), encoded and
// checked. Any problem that the checks of TicketChecks.h find aborts the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TicketChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    ticketchecks::TicketSettings const ticket = ticketchecks::ticketFromBytes(data, size);
    ticketchecks::EncodeOutcome const outcome = ticketchecks::encodeChecked(ticket);
    if (!outcome.problems.empty()) {
        for (std::string const& problem : outcome.problems) std::fprintf(stderr, "PROBLEM: %s\n", problem.c_str());
        std::abort();
    }
    if (!outcome.failure.empty() && std::getenv("JDFENC_FUZZ_SHOW_FAILURES") != nullptr) {
        std::fprintf(stderr, "encode failed: %s\n", outcome.failure.c_str());
    }
    return 0;
}
