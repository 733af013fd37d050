// Submitting a package to a device's JMF endpoint: an HTTP POST (libcurl; https with the
// certificate checks that libcurl does by default) of the whole package file, headers
// included, with the package's Content-Type also as the HTTP Content-Type, so that devices
// that read the body as a MIME file and devices that read it from the HTTP header both take it.
//
//   PackageOptions options;
//   options.submitMessage = true;
//   Package package(std::move(jdf), document, options);
//   SubmitOptions submit;
//   submit.url = "http://press.local:8080/jmf";
//   SubmitResult result = submitPackage(package, submit);
#pragma once

#include <string>
#include <vector>

#include "jdfpackage/Package.h"

#include "jdfpackage/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

struct SubmitOptions {
    std::string url;            // http:// or https://
    long timeoutSeconds = 60;   // for connecting, and for each stretch without progress
    Sink* copy = nullptr;       // receives every block that is sent, when given
};

enum class SubmitOutcome {
    Accepted,          // the device's JMF Response has ReturnCode 0
    Refused,           // a JMF Response with another ReturnCode
    HttpError,         // the device answered with an HTTP status other than 2xx
    NotJmf,            // the answer is not a JMF Response to the command
    TimedOut,          // no connection, or no progress, within the timeout
    ConnectionFailed,  // refused, unknown host, TLS failure (an untrusted certificate), or lost
};

struct Notification {
    std::string notificationClass;  // its Class ("Error", "Information", ...)
    std::string text;               // the text of its Comments
};

struct SubmitResult {
    SubmitOutcome outcome = SubmitOutcome::ConnectionFailed;
    std::string message;  // one line: what happened (without the device's texts)
    long httpStatus = 0;  // 0 when no HTTP answer came
    // From the device's Response (Accepted and Refused only).
    int returnCode = 0;
    std::string queueEntryId;
    std::vector<Notification> notifications;
};

// Sends the package (from its current position, normally its start) and reads the answer.
// Throws PackageError when the package itself fails (its document cannot be read, the copy
// cannot be written); whatever concerns the device is a result.
JDFPACKAGE_API SubmitResult submitPackage(Package& package, SubmitOptions const& options);

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPACKAGE_API
