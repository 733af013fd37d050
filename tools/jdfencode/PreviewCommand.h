// jdfencode --preview FILE (TICKET | --from-jdf DOC): a picture of the document that the
// ticket encodes to, or of a JDF document, as SVG, PNG or PDF by FILE's extension.
#pragma once

#include <string>

#include "Command.h"

namespace vyr {
namespace tools {

class PreviewCommand final : public Command {
public:
    // --from-jdf, and the check of FILE's extension.
    void addOptions(CLI::App& app, CLI::Option* flag) override;
    // Writes the picture of TICKET (a JSON ticket, or a JDF document by its content) or of
    // --from-jdf DOC. Throws ToolError: kExitUsage for a usage error or a document that cannot
    // be previewed, kExitFailed when encoding, drawing or writing fails.
    int run(Invocation const& invocation) override;

private:
    std::string fromJdf_;  // a JDF document to draw instead of encoding a ticket
};

}  // namespace tools
}  // namespace vyr
