#include "Command.h"

#include <charconv>

#include <CLI/CLI.hpp>

namespace vyr {
namespace tools {

void Command::addOptions(CLI::App&, CLI::Option*) {}
void Command::linkOptions(CLI::App&) {}

CLI::Validator wholeNumber(long long min, long long max)
{
    std::string const range = std::to_string(min) + " to " + std::to_string(max);
    return CLI::Validator(
        [min, max, range](std::string& text) {
            long long value = 0;
            char const* const end = text.data() + text.size();
            // from_chars skips no spaces and takes no plus sign, and it stops at the first
            // character that does not fit. For "12x" stop is therefore short of end, and the text
            // is refused.
            auto const [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || error != std::errc() || stop != end || value < min || value > max) {
                return "expected a whole number from " + range + ", got \"" + text + "\"";
            }
            return std::string();
        },
        "");
}

void requireSubject(Invocation const& invocation, char const* name)
{
    if (invocation.subject.empty()) {
        throw ToolError(kExitUsage,
                        std::string(name) + " is required\nRun with --help for more information.");
    }
}

}  // namespace tools
}  // namespace vyr
