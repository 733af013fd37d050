// Test-only switches of the preview library: built into it, not installed with it. They act on
// the calling thread only.
#pragma once

#include <cstddef>

#include "jdfpreview/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace testing {

// Large documents are read in slices of at least this many bytes of pool children, on threads
// of their own; readings on the calling thread use bytes from now on (0: the default).
JDFPREVIEW_API void setSliceBytes(std::size_t bytes);
// The slices that the last reading on the calling thread read the document in (0: read whole).
JDFPREVIEW_API std::size_t lastSliceCount();

}  // namespace testing
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPREVIEW_API
