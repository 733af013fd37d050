// jdfencode --package: the ticket and its print file as one MIME package (for a hot folder, or
// with --jmf for a JMF endpoint), and --submit, which posts the JMF package to a device.
#pragma once

#include <string>

#include "Command.h"
#include "jdfpackage/Package.h"
#include "jdfpackage/Submit.h"

namespace vyr {
namespace tools {

class PackageCommand final : public Command {
public:
    // --jmf, --base64, --sender-id, --submit, --timeout and --max-time.
    void addOptions(CLI::App& app, CLI::Option* flag) override;
    // --verbose (of --check) also serves --submit.
    void linkOptions(CLI::App& app) override;
    // Encodes the ticket and packages it with the document (the flag's argument, "-" for
    // standard input); writes the package to -o FILE (else standard output) or submits it (and
    // keeps a copy in FILE when given). Throws ToolError, with the status of the device's
    // answer when it did not accept the job.
    int run(Invocation const& invocation) override;

private:
    bool jmf_ = false;
    bool base64_ = false;
    std::string senderId_ = ctlrsvc::jdfpackage::PackageOptions().senderId;
    std::string submitUrl_;
    long timeoutSeconds_ = ctlrsvc::jdfpackage::SubmitOptions().timeoutSeconds;
    long maxTimeSeconds_ = ctlrsvc::jdfpackage::SubmitOptions().maxTimeSeconds;
    CLI::Option* verbose_ = nullptr;
};

}  // namespace tools
}  // namespace vyr
