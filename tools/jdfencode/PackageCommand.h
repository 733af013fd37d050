// jdfencode --package: the ticket and its print file as one MIME package (for a hot folder, or
// with --jmf for a JMF endpoint), and --submit, which posts the JMF package to a device.
#pragma once

#include <cstddef>
#include <string>

#include <CLI/CLI.hpp>

#include "ToolIO.h"
#include "jdfpackage/Package.h"
#include "jdfpackage/Submit.h"

namespace vyr {
namespace tools {

struct PackageCommand {
    std::string documentPath;
    bool jmf = false;
    bool base64 = false;
    std::string senderId = ctlrsvc::jdfpackage::PackageOptions().senderId;
    std::string submitUrl;
    long timeoutSeconds = ctlrsvc::jdfpackage::SubmitOptions().timeoutSeconds;
    CLI::Option* package = nullptr;

    bool requested() const { return package != nullptr && package->count() != 0; }
};

// Adds --package and the options that go with it, and the exit statuses of --submit to the
// help. Call after the options that it excludes (--list-settings, --print-schema).
void addPackageOptions(CLI::App& app, PackageCommand& command);

// Encodes the ticket and packages it with the document; writes the package to outputPath
// ("" or "-": standard output) or submits it (and keeps a copy in outputPath when given).
// Returns the exit status; throws ToolError.
int runPackageCommand(PackageCommand const& command, std::string const& ticketPath,
                      std::string const& outputPath, std::size_t maxInputBytes,
                      EncodeOptions const& encode);

}  // namespace tools
}  // namespace vyr
