// jdfencode --to-ticket: reads a JDF document back into a JSON ticket, and reports on standard
// error what had no place in the ticket, what was filled by default and what came from an intent.
#pragma once

#include <string>

#include "Command.h"

namespace vyr {
namespace tools {

class ToTicketCommand final : public Command {
public:
    // --strict; --format is the one of --check, which this mode takes as well.
    void addOptions(CLI::App& app, CLI::Option* flag) override;
    void linkOptions(CLI::App& app) override;
    // Writes the ticket to standard output (or -o FILE) and returns kExitOk; throws ToolError:
    // kExitUsage when DOCUMENT cannot be read or is not JDF (nothing written), kExitLeftOut under
    // --strict when the document holds anything that the ticket leaves out (nothing written).
    int run(Invocation const& invocation) override;

private:
    bool strict_ = false;
    CLI::Option* format_ = nullptr;
};

}  // namespace tools
}  // namespace vyr
