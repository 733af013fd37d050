// Fuzz target: raw bytes read back into a ticket as a JDF document; the ticket written as JSON
// and encoded. Any problem that the checks of JdfInChecks.h find aborts the run.
#include <cstdint>
#include <string>

#include "JdfInChecks.h"
#include "ReaderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    ticketchecks::detail::ensureXmlPlatform();
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    return readerchecks::finishFuzzInput(jdfinchecks::readBackProblems(bytes));
}
