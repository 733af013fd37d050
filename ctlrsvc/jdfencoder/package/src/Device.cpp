#include "jdfpackage/Device.h"

#include "Exchange.h"
#include "Jmf.h"
#include "jdfpackage/Package.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

// The ReturnCode of a device that does not implement a query or command.
constexpr int kNotImplemented = 5;

}  // namespace

DeviceAnswer askDevice(DeviceOptions const& options, JmfMessage message,
                       std::string const& queueEntryId)
{
    std::string text;
    std::string id;
    try {
        id = detail::newMessageId();
        text = detail::clientMessage(message, id, queueEntryId, options.senderId);
    } catch (std::bad_alloc const&) {
        throw;
    } catch (std::exception const& e) {
        return detail::failure(DeviceOutcome::Failed, e.what());
    }
    detail::Exchange request;
    request.transfer = &options;
    request.contentType = kJmfMediaType;
    request.size = text.size();
    request.read = [&text, offset = std::size_t{0}](char* buffer, std::size_t size) mutable {
        std::size_t const n = text.copy(buffer, size, offset);
        offset += n;
        return n;
    };
    detail::ExchangeResult const exchanged = detail::exchange(request);
    if (exchanged.failure) return *exchanged.failure;
    char const* const type = jmfMessageType(message);
    DeviceAnswer answer = readDeviceAnswer(exchanged.answer(), id, kMaxDeviceAnswerBytes, type);
    if (answer.outcome == DeviceOutcome::Refused && answer.returnCode == kNotImplemented) {
        answer.message = std::string("the device does not support the ") + type + " message";
    }
    return answer;
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
