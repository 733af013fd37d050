// jdfencode: encodes a JSON ticket into a JDF job ticket, and the modes beside encoding (check,
// package and submit, preview, the settings reference). Each mode is one row of kModes.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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
     "print the reference of all ticket settings (record, key, type, default, accepted values)", 0,
     &makeCommand<ListSettingsCommand>},
    {"--print-schema", nullptr, "Schema of tickets", "print the JSON Schema of tickets", 0,
     &makeCommand<PrintSchemaCommand>},
};

// The options of one mode that also serve others: each needs one of the modes it serves (in
// place of its own mode's flag), whichever modes a command line loads.
struct Serving {
    char const* option;
    char const* modes[3];  // the flags of the modes it serves, as its message names them
};
constexpr Serving kServing[] = {
    {"--wait", {"--device", "--submit"}},
    {"--poll", {"--wait"}},
    {"--all", {"--queue"}},
    {"--timeout", {"--submit", "--device"}},
    {"--max-time", {"--submit", "--device"}},
    {"--format", {"--check", "--queue", "--to-ticket"}},
    {"--verbose", {"--check", "--device", "--submit"}},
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

// The modes of modules that the command line is parsed with: those of the modules that hold a
// mode whose flag it names, or all.
enum class Modules { Named, All };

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

// Makes each option of kServing need one of the modes it serves, of those on the command line.
void linkServingOptions(CLI::App& app)
{
    struct Link {
        CLI::Option* option;
        std::vector<std::string> modes;
        std::string names;  // "--check, --device or --submit"
    };
    std::vector<Link> links;
    for (Serving const& s : kServing) {
        CLI::Option* option = app.get_option_no_throw(s.option);
        if (option == nullptr) continue;
        std::set<CLI::Option*> const needs = option->get_needs();
        for (CLI::Option* need : needs) option->remove_needs(need);
        Link link{option, {}, {}};
        for (char const* mode : s.modes) {
            if (mode != nullptr) link.modes.emplace_back(mode);
        }
        for (std::size_t i = 0; i < link.modes.size(); ++i) {
            char const* const separator = i == 0 ? "" : i + 1 == link.modes.size() ? " or " : ", ";
            link.names += separator + link.modes[i];
        }
        links.push_back(std::move(link));
    }
    app.final_callback([&app, links] {
        for (Link const& link : links) {
            if (link.option->count() == 0) continue;
            bool const served =
                std::any_of(link.modes.begin(), link.modes.end(), [&](std::string const& mode) {
                    CLI::Option const* flag = app.get_option_no_throw(mode);
                    return flag != nullptr && flag->count() != 0;
                });
            if (!served) throw CLI::RequiresError(link.option->get_name(), link.names);
        }
    });
}

// The command line with the modes of kModes (of the modes of modules, those that modules says):
// the options of every mode taken, parsed once into the invocation and each mode's command.
class CommandLine {
public:
    CommandLine(int argc, char** argv, Modules modules);
    // Whether every option that the command line names is one of those taken, so that its
    // parse gives what a parse with every mode would give (its usage errors among it).
    bool takesEveryOptionNamed(int argc, char** argv) const;
    // Parses it and runs the chosen mode.
    int parseAndRun(int argc, char** argv);

private:
    CLI::App app_{
        "Encodes a JSON ticket (the settings of one print job) into a JDF job ticket, and checks,\n"
        "packages, submits and draws documents.\n\n"
        "The document goes to standard output (or FILE) exactly as the encoder produced it;\n"
        "a FILE appears whole or not at all, and is never one of the inputs.\n"
        "The Created audit's TimeStamp follows SOURCE_DATE_EPOCH when it is set to a number of\n"
        "seconds from 1970 to the end of 9999.",
        "jdfencode"};
    Invocation invocation_;
    std::size_t maxInputMiB_ = kDefaultMaxInputMiB;
    CLI::Option* zfold_ = nullptr;
    std::vector<AddedMode> modes_;
};

CommandLine::CommandLine(int argc, char** argv, Modules modules)
{
    app_.formatter(std::make_shared<Formatter>());
    app_.footer(exitStatusHelp());
    app_.set_version_flag("--version", "jdfencode " JDFENCODE_VERSION,
                          "print the version and exit");
    CLI::Option* ticket =
        app_.add_option("TICKET", invocation_.subject,
                        "JSON ticket file, or - for standard input (FILE with --check; --check and "
                        "--preview take a JDF document too)")
            ->type_name("");
    CLI::Option* output =
        app_.add_option("-o,--output", invocation_.output,
                        "write the output of encoding or --package to FILE instead of standard "
                        "output (- is standard output)")
            ->type_name("FILE")
            ->check([](std::string const& value) {
                return value.empty() ? std::string("FILE must not be empty") : std::string();
            });
    CLI::Option* trace = app_.add_flag(
        "--trace", invocation_.encode.trace,
        "switch tracing (level 2) on: one line per trace record on standard error");
    zfold_ = app_.add_option("--zfold-limit", invocation_.encode.zfoldLimit,
                             "seed the persistence store with the Z-fold large-sheet limit N "
                             "(tenths of a millimetre, 1 to " + std::to_string(kMaxZFoldLimit) +
                                 "); without it the store holds no limit")
                 ->type_name("N")
                 ->check(wholeNumber(1, kMaxZFoldLimit));
    CLI::Option* maxInput =
        app_.add_option("--max-input-size", maxInputMiB_,
                        "refuse input larger than N MiB (1 to " + std::to_string(kMaxInputMiB) +
                            ", default " + std::to_string(kDefaultMaxInputMiB) + ")")
            ->type_name("N")
            ->check(wholeNumber(1, kMaxInputMiB));
    std::initializer_list<Shared> const shared = {{kTakesSubject, ticket},
                                                  {kTakesOutput, output},
                                                  {kTakesEncoding, trace},
                                                  {kTakesEncoding, zfold_},
                                                  {kTakesInputLimit, maxInput}};
    for (Shared const& s : shared) s.option->group(kSharedOptions);

    modes_ = addModes(app_, invocation_, shared, argc, argv, modules);
    for (AddedMode const& mode : modes_) mode.command->linkOptions(app_);
    linkServingOptions(app_);
}

bool CommandLine::takesEveryOptionNamed(int argc, char** argv) const
{
    for (int i = 1; i < argc; ++i) {
        std::string_view const word = argv[i];
        if (word == "--") break;
        if (word.size() < 2 || word[0] != '-') continue;
        // A long option up to its "=value", a short one without what is written after it.
        std::string_view const name =
            word[1] == '-' ? word.substr(0, word.find('=')) : word.substr(0, 2);
        if (name == "-h" || name == "--help") return false;  // the help has every mode
        if (app_.get_option_no_throw(std::string(name)) == nullptr) return false;
    }
    return true;
}

int CommandLine::parseAndRun(int argc, char** argv)
{
    try {
        app_.parse(argc, argv);
    } catch (CLI::CallForHelp const&) {
        std::cout << app_.help();
        return kExitOk;
    } catch (CLI::CallForVersion const& e) {
        std::cout << e.what() << "\n";
        return kExitOk;
    } catch (CLI::ParseError const& e) {
        throw ToolError(kExitUsage,
                        std::string(e.what()) + "\nRun with --help for more information.");
    }
    invocation_.encode.seedZFoldLimit = zfold_->count() != 0;
    invocation_.maxInputBytes = maxInputMiB_ * 1024 * 1024;
    return chosenMode(modes_).run(invocation_);
}

// The command line is parsed once, with the modes built into the tool and those of the modules
// whose modes it names, so that encoding and checking load no module and a mode of a module
// loads its own module alone; but with every mode when it names an option that those modes do
// not take, or asks for help, so that the help and the usage errors are those of all modes.
int run(int argc, char** argv)
{
    auto line = std::make_unique<CommandLine>(argc, argv, Modules::Named);
    if (!line->takesEveryOptionNamed(argc, argv)) {
        line = std::make_unique<CommandLine>(argc, argv, Modules::All);
    }
    return line->parseAndRun(argc, argv);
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
