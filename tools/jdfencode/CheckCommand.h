// jdfencode --check: checks a JDF document, or the document that a JSON ticket encodes to,
// against the JDF schema and the rules of the checking library, and prints the findings.
#pragma once

#include <cstddef>
#include <string>

#include "ToolIO.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace vyr {
namespace tools {

struct CheckOptions {
    bool enabled = false;   // --check
    std::string schemaDir;  // --schema DIR ("" when not given)
    std::string format = "text";
};

// Adds --check, --schema and --format to the tool; returns the --check option, so that the
// modes it excludes can be named.
CLI::Option* addCheckOptions(CLI::App& app, CheckOptions& options);

// Checks FILE ("-" for standard input) and prints one line per finding and a summary on
// standard output. Returns kExitOk when no error remains, kExitFailed when there are errors;
// throws ToolError (kExitUsage) when FILE cannot be read or is not XML, or the schema given
// with --schema cannot be loaded.
int runCheck(CheckOptions const& options, std::string const& path, std::size_t maxInputBytes,
             EncodeOptions encode);

}  // namespace tools
}  // namespace vyr
