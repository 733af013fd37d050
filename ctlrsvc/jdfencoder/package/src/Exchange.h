// One HTTP POST to a device and its raw answer (libcurl; https with the certificate checks that
// libcurl does by default). Private to the package library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "jdfpackage/Device.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

struct Exchange {
    std::string url;
    std::string contentType;
    long timeoutSeconds = 60;    // for connecting, and for each stretch without progress
    long maxTimeSeconds = 3600;  // for the whole exchange
    // The body, block by block (0 at its end); what it throws ends the exchange and is thrown on.
    std::function<std::size_t(char*, std::size_t)> read;
    std::optional<std::uint64_t> size;  // of the body, when known
};

struct ExchangeResult {
    // The outcome when no answer came to read (no connection, a timeout, a malformed URL, an
    // answer beyond kMaxDeviceAnswerBytes).
    std::optional<DeviceAnswer> failure;
    std::string raw;         // the answer's status line, headers and body as they came
    std::uint64_t sent = 0;  // bytes of the body that were sent
};

// Throws PackageError when libcurl cannot make the transfer at all.
ExchangeResult exchange(Exchange const& request);

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
