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

#include "jdfpackage/Device.h"
#include "jdfpackage/Package.h"

#include "jdfpackage/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

struct SubmitOptions : TransferOptions {
    Sink* copy = nullptr;  // receives every block that is sent, when given
};

using SubmitOutcome = DeviceOutcome;
// The answer to the SubmitQueueEntry command: its QueueEntryID and Notifications.
using SubmitResult = DeviceAnswer;

// Sends the package (from its current position, normally its start) and reads the answer. A
// device that answers before it has received the whole package has not accepted it
// (ConnectionFailed), whatever its answer says. A package that has failed, or fails while it
// is sent, is Failed with its problem; what the caller's own Source or copy throws is thrown
// on.
JDFPACKAGE_API SubmitResult submitPackage(Package& package, SubmitOptions const& options);

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPACKAGE_API
