// jdfencode --check: checks a JDF document, or the document that a JSON ticket encodes to,
// against the JDF schema and the rules of the checking library, and prints the findings.
#pragma once

#include <string>

#include "Command.h"

namespace vyr {
namespace tools {

class CheckCommand final : public Command {
public:
    // --schema, --no-schema, --verbose, --format, --complete and --errors.
    void addOptions(CLI::App& app, CLI::Option* flag) override;
    // Prints one line per finding and a summary on standard output. Returns kExitOk when no
    // error remains, kExitCheckErrors when there are errors; throws ToolError (kExitUsage) when
    // FILE cannot be read, is empty or is not XML, or there is no schema that can be loaded
    // (unless --no-schema asks for the rules alone).
    int run(Invocation const& invocation) override;

private:
    std::string schemaDir_;  // --schema DIR ("" when not given)
    std::string format_ = "text";
    bool noSchema_ = false;  // --no-schema
    bool verbose_ = false;   // --verbose
    bool complete_ = false;  // --complete
    bool errorsOnly_ = false;  // --errors
};

}  // namespace tools
}  // namespace vyr
