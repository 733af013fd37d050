// Fuzz target: a MIME package written from a ticket and a document made of raw bytes (see
// packageInputFromBytes), read back by a MIME reader of the checks. Any problem that the checks
// of ReaderChecks.h find aborts the run.
#include <cstdint>

#include "ReaderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    return readerchecks::finishFuzzInput(
        readerchecks::packageProblems(readerchecks::packageInputFromBytes(data, size)));
}
