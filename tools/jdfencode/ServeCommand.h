// jdfencode --serve [--listen ADDR:PORT]: the workbench in the browser, a local page to write a
// ticket, see its preview and findings, and send and follow the job (tools/workbench).
#pragma once

#include <string>

#include "Command.h"

namespace vyr {
namespace tools {

class ServeCommand final : public Command {
public:
    // --listen ADDR:PORT.
    void addOptions(CLI::App& app, CLI::Option* flag) override;
    // Prints the URL to open and serves until SIGINT or SIGTERM (kExitOk). Throws ToolError
    // (kExitUsage) when the address cannot be listened at.
    int run(Invocation const& invocation) override;

private:
    std::string listen_;
};

}  // namespace tools
}  // namespace vyr
