// What the reading of a device's raw answer finds in its HTTP framing, for the exchange that
// received it. Private to the package library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "jdfpackage/Device.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

// Why the raw answer's status line, headers or body framing (Content-Length, chunks) is
// malformed, as readDeviceAnswer says it; nullopt when it is well-formed as far as it goes,
// whole or cut short.
std::optional<std::string> malformedHttp(std::string_view raw);

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
