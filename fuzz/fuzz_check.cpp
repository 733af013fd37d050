// Fuzz target: raw bytes through the checker, with the JDF 1.5 schema (loaded once per process
// from the directory that the build names), whole and in slices. Any problem that the checks of
// ReaderChecks.h find aborts the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ReaderChecks.h"

namespace {

readerchecks::check::Checker const& checker()
{
    static readerchecks::check::Checker const instance(JDFENC_FUZZ_SCHEMA_DIR);
    if (!instance.hasSchema()) {
        std::fprintf(stderr, "fuzz_check: no schema: %s\n", instance.schemaProblem().c_str());
        std::abort();
    }
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::string_view const bytes(reinterpret_cast<char const*>(data), size);
    return readerchecks::finishFuzzInput(readerchecks::checkerProblems(checker(), bytes));
}
