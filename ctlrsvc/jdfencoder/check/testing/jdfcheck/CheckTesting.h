// Test-only switches of the checking library: built into it, not installed with it. They act on
// the calling thread only.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "jdfcheck/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace testing {

// Large documents are validated in slices of at least this many bytes of pool children, on
// threads of their own; checks on the calling thread use bytes from now on (0: the default).
JDFCHECK_API void setSliceBytes(std::size_t bytes);

// Called while a grammar file is written on the calling thread, once part of it is written, so
// that a test can stop the process there (null: nothing).
JDFCHECK_API void setGrammarWriteHook(void (*hook)());

// Schemas loaded on the calling thread are mended with these (each: a text of the schema files
// and what replaces it, in order) instead of the library's own mends, which null restores. The
// mends are read where they are, so they must outlive the loads.
JDFCHECK_API void setSchemaMends(std::vector<std::pair<std::string, std::string>> const* mends);

}  // namespace testing
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFCHECK_API
