#include "jdfpackage/Submit.h"

#include "Exchange.h"
#include "JmfNames.h"
#include "PackageError.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

SubmitResult submitPackage(Package& package, SubmitOptions const& options)
{
    if (!package.problem().empty()) {
        return detail::failure(SubmitOutcome::Failed, package.problem());
    }
    detail::Exchange request;
    request.transfer = &options;
    request.contentType = package.contentType();
    request.size = package.size();
    request.read = [&package, copy = options.copy](char* buffer, std::size_t size) {
        std::size_t const n = package.read(buffer, size);
        if (n == 0 && !package.problem().empty()) throw PackageError(package.problem());
        if (copy != nullptr && n > 0) copy->write(buffer, n);
        return n;
    };
    detail::ExchangeResult exchanged;
    try {
        exchanged = detail::exchange(request);
    } catch (PackageError const& e) {
        return detail::failure(SubmitOutcome::Failed, e.what());
    }
    if (exchanged.failure) return *exchanged.failure;
    SubmitResult result = readDeviceAnswer(exchanged.answer(), package.commandId(),
                                           kMaxDeviceAnswerBytes, jmf::kSubmitQueueEntry);
    // A device may answer, and close, before it has read the whole package: whatever it says,
    // it has not received the job.
    bool const answered =
        result.outcome == SubmitOutcome::Accepted || result.outcome == SubmitOutcome::Refused;
    bool const sentWhole = package.complete() && (!request.size || exchanged.sent == *request.size);
    if (answered && !sentWhole) {
        SubmitResult lost;
        lost.outcome = SubmitOutcome::ConnectionFailed;
        lost.httpStatus = result.httpStatus;
        lost.message = "the device answered and closed the connection before it had received "
                       "the whole package (" + std::to_string(exchanged.sent) +
                       (request.size ? " of " + std::to_string(*request.size) : std::string()) +
                       " bytes sent): the job was not submitted";
        return lost;
    }
    return result;
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
