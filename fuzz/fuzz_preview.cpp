// Fuzz target: raw bytes read by the preview as a JDF document, through to its model; with
// JDFENC_FUZZ_PAINT set the model is painted as well (much slower). Any problem that the
// checks of ReaderChecks.h find aborts the run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ReaderChecks.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    static bool const paint = std::getenv("JDFENC_FUZZ_PAINT") != nullptr;
    // Xerces stays initialised between inputs (the reader's own Initialize and Terminate are
    // counted).
    ticketchecks::detail::ensureXmlPlatform();
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    return readerchecks::finishFuzzInput(readerchecks::previewProblems(bytes, paint));
}
