// Fuzz target: tickets built from raw bytes (every setting of the model may be present,
// enumerations take any int, texts any bytes, the page program any length), encoded and
// checked. Any problem that the checks of TicketChecks.h find aborts the run.
#include <cstdint>
#include <string>

#include "TicketChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    ticketchecks::TicketSettings const ticket = ticketchecks::ticketFromBytes(data, size);
    return ticketchecks::finishFuzzInput(ticketchecks::encodeChecked(ticket));
}
