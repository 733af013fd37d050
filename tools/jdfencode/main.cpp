// jdfencode: encodes a JSON ticket into a JDF job ticket, and the modes beside encoding (check,
// package and submit, preview, the settings reference). Each mode is one row of kModes.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "CheckCommand.h"
#include "Command.h"
#include "EncodeCommand.h"
#include "Modules.h"
#include "ReferenceCommand.h"
#include "ToTicketCommand.h"

namespace {

using namespace vyr::tools;

// The modes. A mode's own options need its flag; modes exclude each other, and a mode excludes
// the shared options it does not take. The modes that need the packaging or the preview library
// are in modules of the tool (Modules.h).
constexpr Mode kModes[] = {
    {nullptr, nullptr, "Encoding a ticket (the default mode)", nullptr,
     kTakesTicket | kTakesOutput, &makeCommand<EncodeCommand>},
    {"--check", nullptr, "Checking a document",
     "check FILE (a JDF document, or a JSON ticket whose document is checked) against the JDF "
     "schema and the rules a schema cannot express",
     kTakesTicket, &makeCommand<CheckCommand>},
    {"--package", "DOCUMENT", "Delivering a job",
     "write a MIME package (multipart/related) of the ticket and DOCUMENT (- for standard "
     "input), the print file that the ticket names by its cid: URL (for a hot folder: .mjd)",
     kTakesTicket | kTakesOutput, nullptr, {"package", "makePackageCommand"}},
    {"--device", "URL", "Following a job",
     "the JMF endpoint (http:// or https://) of a device, for the modes below: its queue, its "
     "status, waiting for an entry, and commands on entries",
     0, nullptr, {"package", "makeDeviceCommand"}},
    {"--preview", "FILE", "Preview",
     "write a picture of the document instead of the document: the imposed sheets, the "
     "finished product, the page program and a legend; FILE's extension picks the format "
     "(.svg, .png, .pdf); TICKET may also be a JDF document",
     kTakesTicket, nullptr, {"preview", "makePreviewCommand"}},
    {"--to-ticket", nullptr, "Reading a document back into a ticket",
     "write the JSON ticket of DOCUMENT (a JDF document or a MIME package, - for standard "
     "input) instead of a document, and report on standard error what the ticket leaves out, what it fills by "
     "default and what it reads from an intent",
     kTakesTicket | kTakesOutput, &makeCommand<ToTicketCommand>},
    {"--serve", nullptr, "The workbench in the browser",
     "serve the workbench, a page to write a ticket, see its preview and findings, and send "
     "and follow the job; prints the URL to open and serves until SIGINT or SIGTERM",
     0, nullptr, {"workbench", "makeServeCommand"}},
    {"--list-settings", nullptr, "Reference of the ticket settings",
     "print the reference of all ticket settings (record, key, type, accepted values)", 0,
     &makeCommand<ListSettingsCommand>},
    {"--print-schema", nullptr, "Schema of tickets", "print the JSON Schema of tickets", 0,
     &makeCommand<PrintSchemaCommand>},
};

constexpr long long kMaxInputMiB = 1 << 20;
constexpr long long kMaxZFoldLimit = 100000;  // 10 m

constexpr char kSharedOptions[] = "Options of the modes that read a ticket";

// The help without CLI11's "Needs:" and "Excludes:" notes: the headings say which options go
// with which mode.
class Formatter final : public CLI::Formatter {
public:
    std::string make_option_opts(CLI::Option const* option) const override
    {
        if (option->get_type_size() == 0 || option->get_type_name().empty()) return std::string();
        return " " + option->get_type_name();
    }
};

struct Shared {
    unsigned bit;
    CLI::Option* option;
};

struct AddedMode {
    std::unique_ptr<Command> command;
    CLI::Option* flag;  // nullptr for the default mode
};

// The modes of modules that a parse of the command line takes: none, those of the modules that
// hold a mode whose flag it names, or all.
enum class Modules { None, Named, All };

bool names(int argc, char** argv, char const* flag)
{
    std::string const assigned = std::string(flag) + "=";
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == std::string(flag) || std::string(argv[i]).rfind(assigned, 0) == 0)
            return true;
    }
    return false;
}

bool takes(Mode const& mode, int argc, char** argv, Modules modules)
{
    if (mode.make != nullptr || modules == Modules::All) return true;
    if (modules == Modules::None) return false;
    return std::any_of(std::begin(kModes), std::end(kModes), [&](Mode const& other) {
        return other.make == nullptr && std::string_view(other.module.module) == mode.module.module &&
               names(argc, argv, other.flag);
    });
}

// Adds each mode's flag and its command's options under its heading, and ties them together as
// kModes says; of the modes of modules, those that modules says.
std::vector<AddedMode> addModes(CLI::App& app, Invocation& invocation,
                                std::initializer_list<Shared> shared, int argc, char** argv,
                                Modules modules)
{
    std::vector<AddedMode> added;
    for (Mode const& mode : kModes) {
        if (!takes(mode, argc, argv, modules)) continue;
        CLI::Option* flag = nullptr;
        if (mode.flag != nullptr && mode.value != nullptr) {
            flag = app.add_option(mode.flag, invocation.argument, mode.help)->type_name(mode.value);
        } else if (mode.flag != nullptr) {
            flag = app.add_flag(mode.flag, mode.help);
        }
        std::size_t const known = app.get_options().size();
        std::unique_ptr<Command> command =
            mode.make != nullptr ? mode.make() : loadCommand(mode.module);
        command->addOptions(app, flag);
        std::vector<CLI::Option*> const options = app.get_options();
        for (std::size_t i = known; i < options.size(); ++i) {
            options[i]->group(mode.heading);
            if (flag != nullptr) options[i]->needs(flag);
        }
        if (flag != nullptr) {
            flag->group(mode.heading);
            for (Shared const& s : shared) {
                if ((mode.shared & s.bit) == 0) flag->excludes(s.option);
            }
            for (AddedMode const& other : added) {
                if (other.flag != nullptr) flag->excludes(other.flag);
            }
        }
        added.push_back({std::move(command), flag});
    }
    return added;
}

// The mode whose flag was given, else the default mode.
Command& chosenMode(std::vector<AddedMode> const& modes)
{
    Command* fallback = nullptr;
    for (AddedMode const& mode : modes) {
        if (mode.flag == nullptr) {
            fallback = mode.command.get();
        } else if (mode.flag->count() != 0) {
            return *mode.command;
        }
    }
    return *fallback;
}

// Parses the command line with the modes of kModes (of the modes of modules, those that modules
// says) and runs the chosen mode; without all modes, nothing when the parse refuses the command
// line or it asks for help.
std::optional<int> parseAndRun(int argc, char** argv, Modules modules)
{
    bool const allModes = modules == Modules::All;
    CLI::App app{
        "Encodes a JSON ticket (the settings of one print job) into a JDF job ticket, and checks,\n"
        "packages, submits and draws documents.\n\n"
        "The document goes to standard output (or FILE) exactly as the encoder produced it;\n"
        "a FILE appears whole or not at all, and is never one of the inputs.\n"
        "The Created audit's TimeStamp follows SOURCE_DATE_EPOCH when it is set to a number of\n"
        "seconds from 1970 to the end of 9999.",
        "jdfencode"};
    app.formatter(std::make_shared<Formatter>());
    app.footer(exitStatusHelp());
    app.set_version_flag("--version", "jdfencode " JDFENCODE_VERSION, "print the version and exit");

    Invocation invocation;
    std::size_t maxInputMiB = kDefaultMaxInputMiB;
    CLI::Option* ticket =
        app.add_option("TICKET", invocation.subject,
                       "JSON ticket file, or - for standard input (FILE with --check; --check and "
                       "--preview take a JDF document too)")
            ->type_name("");
    CLI::Option* output =
        app.add_option("-o,--output", invocation.output,
                       "write the output of encoding or --package to FILE instead of standard "
                       "output (- is standard output)")
            ->type_name("FILE")
            ->check([](std::string const& value) {
                return value.empty() ? std::string("FILE must not be empty") : std::string();
            });
    CLI::Option* trace = app.add_flag(
        "--trace", invocation.encode.trace,
        "switch tracing (level 2) on: one line per trace record on standard error");
    CLI::Option* zfold =
        app.add_option("--zfold-limit", invocation.encode.zfoldLimit,
                       "seed the persistence store with the Z-fold large-sheet limit N (tenths "
                       "of a millimetre, 1 to " + std::to_string(kMaxZFoldLimit) +
                           "); without it the store holds no limit")
            ->type_name("N")
            ->check(wholeNumber(1, kMaxZFoldLimit));
    CLI::Option* maxInput =
        app.add_option("--max-input-size", maxInputMiB,
                       "refuse input larger than N MiB (1 to " + std::to_string(kMaxInputMiB) +
                           ", default " + std::to_string(kDefaultMaxInputMiB) + ")")
            ->type_name("N")
            ->check(wholeNumber(1, kMaxInputMiB));
    std::initializer_list<Shared> const shared = {{kTakesSubject, ticket},
                                                  {kTakesOutput, output},
                                                  {kTakesEncoding, trace},
                                                  {kTakesEncoding, zfold},
                                                  {kTakesInputLimit, maxInput}};
    for (Shared const& s : shared) s.option->group(kSharedOptions);

    std::vector<AddedMode> const modes = addModes(app, invocation, shared, argc, argv, modules);
    for (AddedMode const& mode : modes) mode.command->linkOptions(app);

    try {
        app.parse(argc, argv);
    } catch (CLI::CallForHelp const&) {
        if (!allModes) return std::nullopt;
        std::cout << app.help();
        return kExitOk;
    } catch (CLI::CallForVersion const& e) {
        std::cout << e.what() << "\n";
        return kExitOk;
    } catch (CLI::ParseError const& e) {
        if (!allModes) return std::nullopt;
        throw ToolError(kExitUsage,
                        std::string(e.what()) + "\nRun with --help for more information.");
    }
    invocation.encode.seedZFoldLimit = zfold->count() != 0;
    invocation.maxInputBytes = maxInputMiB * 1024 * 1024;

    return chosenMode(modes).run(invocation);
}

// The command line is parsed with the modes built into the tool first, so that encoding and
// checking load no module; what that parse refuses, with the modes of the modules whose modes
// it names besides, so that a mode of a module loads its own module alone. What those parses
// refuse (a usage error) and --help are parsed with every mode: the help and the usage errors
// are those of all modes.
int run(int argc, char** argv)
{
    for (Modules const modules : {Modules::None, Modules::Named}) {
        if (std::optional<int> const status = parseAndRun(argc, argv, modules)) return *status;
    }
    return *parseAndRun(argc, argv, Modules::All);
}

}  // namespace

int main(int argc, char** argv)
{
    // A write beyond the file size limit fails with an error instead of ending the process, so
    // that the output's temporary file is removed.
    std::signal(SIGXFSZ, SIG_IGN);
    removeTemporaryFilesOnSignals();
    StandardOutput output;
    // The one place where a failure becomes an exit status (ExitStatus.h): a ToolError carries
    // its own; anything else failed on the tool's side, and so did a run whose standard output
    // could not be written, whatever it would have ended with.
    try {
        int const status = run(argc, argv);
        if (int const error = output.finish()) {
            throw ToolError(kExitFailed, "cannot write standard output: " + systemError(error));
        }
        return status;
    } catch (ToolError const& e) {
        std::cerr << "jdfencode: " << e.what() << "\n";
        return e.status();
    } catch (std::bad_alloc const&) {
        std::cerr << "jdfencode: out of memory\n";
        return kExitFailed;
    } catch (std::exception const& e) {
        std::cerr << "jdfencode: " << e.what() << "\n";
        return kExitFailed;
    } catch (...) {
        // A library's exception of its own type: still a message, never an abort.
        std::cerr << "jdfencode: failed with an unexpected error\n";
        return kExitFailed;
    }
}
