// A mode of jdfencode: one row of the table of modes (main.cpp) and one <Mode>Command file with
// the command that adds the mode's own options and runs it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ToolIO.h"

namespace CLI {
class App;
class Option;
class Validator;
}  // namespace CLI

namespace vyr {
namespace tools {

// What the command line gave, besides the options of the mode itself.
struct Invocation {
    std::string argument;  // the value of the mode's flag (--package DOCUMENT, --preview FILE)
    std::string subject;   // TICKET (or FILE); "" when not given
    std::string output;    // -o FILE; "" when not given
    std::size_t maxInputBytes = 0;
    EncodeOptions encode;
};

class Command {
public:
    virtual ~Command() = default;
    // Adds the mode's own options; main puts them under the mode's heading in the help and
    // makes each need the mode's flag (nullptr for the default mode).
    virtual void addOptions(CLI::App& app, CLI::Option* flag);
    // Called once every mode has added its options, for a mode that reads another mode's option
    // (--verbose, --timeout) or whose option changes with another mode (--wait after --submit).
    // Which modes an option of several serves is kServing's (main.cpp).
    virtual void linkOptions(CLI::App& app);
    // Runs the mode: the exit status of a mode that did what it was asked (kExitOk, or
    // kExitCheckErrors for a check that found errors); a failure throws ToolError.
    virtual int run(Invocation const& invocation) = 0;
};

// The options that modes share, as bits: a mode takes those it names, and excludes the others.
enum SharedOptions : unsigned {
    kTakesSubject = 1u << 0,     // TICKET
    kTakesOutput = 1u << 1,      // -o FILE
    kTakesEncoding = 1u << 2,    // --trace, --zfold-limit (for a ticket that is encoded)
    kTakesInputLimit = 1u << 3,  // --max-input-size
    kTakesTicket = kTakesSubject | kTakesEncoding | kTakesInputLimit,
};

// A mode's command in a module of the tool (Modules.h): the module and the factory it exports.
struct ModuleCommand {
    char const* module;   // "preview": jdfencode-preview.so
    char const* factory;  // "makePreviewCommand"
};

// One mode. Modes exclude each other; the default mode runs when no mode's flag is given.
struct Mode {
    char const* flag;     // "--check"; nullptr for the default mode
    char const* value;    // the flag's value ("FILE"); nullptr for a flag without one
    char const* heading;  // the help's heading over the mode's options
    char const* help;     // the flag's description
    unsigned shared;      // SharedOptions
    std::unique_ptr<Command> (*make)();  // a command built into the tool; else
    ModuleCommand module{nullptr, nullptr};  // the command's module
};

template <class C>
std::unique_ptr<Command> makeCommand()
{
    return std::make_unique<C>();
}

// A validator for a numeric option: a whole number from min to max, else the message
// "expected a whole number from min to max, got ...", after the option's name.
CLI::Validator wholeNumber(long long min, long long max);

// Throws the usage error "NAME is required" when the invocation has no subject.
void requireSubject(Invocation const& invocation, char const* name);

}  // namespace tools
}  // namespace vyr
