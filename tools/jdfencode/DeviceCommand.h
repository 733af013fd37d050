// jdfencode --device URL: follows jobs on a device over JMF (the packaging library's JMF
// client): its queue, its status and job phases, waiting for an entry to end, and the commands
// that hold, resume, abort and remove an entry. --submit URL --wait waits for the job it
// submitted in the same way.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Command.h"
#include "jdfpackage/Device.h"

namespace vyr {
namespace tools {

// A validator for a device's URL: an http:// or https:// URL with a host (and a port from 1 to
// 65535, if any) that the transfer library can parse.
CLI::Validator deviceUrl();

// The file of certificates that https trusts as its CA bundle in place of the system's, as
// curl's own tool takes it: CURL_CA_BUNDLE, else SSL_CERT_FILE; "" when neither is set.
std::string trustedCertificates();

// The exit status of a device's answer (ExitStatus.h).
int deviceExitStatus(ctlrsvc::jdfpackage::DeviceOutcome outcome);

// What a device answered, as --submit prints it: "ReturnCode: N", the QueueEntryID when there is
// one and a line per Notification on standard output.
void printDeviceAnswer(ctlrsvc::jdfpackage::DeviceAnswer const& answer);
// The line for standard error of an answer that is not acceptance: the message, then the texts
// of the Notifications to their first line, or with verbose all their lines (deviceText).
std::string deviceProblem(ctlrsvc::jdfpackage::DeviceAnswer const& answer, bool verbose);

class DeviceCommand final : public Command {
public:
    // --queue, --status, --wait, --hold, --resume, --abort, --remove, --known-messages, --poll,
    // --all.
    void addOptions(CLI::App& app, CLI::Option* flag) override;
    // --wait also follows --submit (its word after it is then the TICKET); --timeout,
    // --max-time, --format and --verbose of other modes also serve the device modes.
    void linkOptions(CLI::App& app) override;
    // Runs the one device mode given; throws ToolError with the status of a device's answer that
    // is not acceptance.
    int run(Invocation const& invocation) override;

    // After --submit URL --wait, once the device has accepted the job: waits for its entry as
    // --wait does and returns the status; kExitOk at once without --wait.
    static int followSubmission(std::string const& url, std::string const& queueEntryId);

private:
    // Each device mode's option and its value, in the order of the modes.
    struct Given {
        CLI::Option* option = nullptr;
        std::string value;
    };
    Given const& given(int kind) const;

    std::vector<Given> given_;
    double pollSeconds_ = 2;
    CLI::Option* flag_ = nullptr;
    CLI::Option* all_ = nullptr;
    // Options of other modes that also serve these.
    CLI::Option* timeout_ = nullptr;
    CLI::Option* maxTime_ = nullptr;
    CLI::Option* format_ = nullptr;
    CLI::Option* verbose_ = nullptr;
};

}  // namespace tools
}  // namespace vyr
