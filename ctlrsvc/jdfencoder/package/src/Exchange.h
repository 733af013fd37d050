// One HTTP POST to a device and its answer, as libcurl reads it (https with the certificate
// checks that libcurl does by default). Private to the package library.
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
    TransferOptions const* transfer = nullptr;  // the URL, bounds, trusted CAs and stop request
    std::string contentType;
    // The body, block by block (0 at its end); what it throws ends the exchange and is thrown on.
    std::function<std::size_t(char*, std::size_t)> read;
    std::optional<std::uint64_t> size;  // of the body, when known
};

struct ExchangeResult {
    // The outcome when no answer came to read (no connection, a timeout, a malformed URL or
    // answer, a body beyond kMaxDeviceAnswerBytes, a transfer that libcurl cannot make).
    std::optional<DeviceAnswer> failure;
    long status = 0;          // of the final answer
    std::string contentType;  // of the final answer, "" without one
    std::string body;         // transfer coding undone
    std::uint64_t sent = 0;   // bytes of the request's body that were sent

    HttpAnswer answer() const { return {status, contentType, body}; }
};

ExchangeResult exchange(Exchange const& request);

// The answer of an outcome that no device gave.
DeviceAnswer failure(DeviceOutcome what, std::string message, long httpStatus = 0);

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
