// jdfencode: encodes a JSON ticket into a JDF job ticket, and the modes beside encoding (check,
// package and submit, preview, the settings reference). Each mode is one row of kModes.
#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "CheckCommand.h"
#include "Command.h"
#include "EncodeCommand.h"
#include "PackageCommand.h"
#include "PreviewCommand.h"
#include "ReferenceCommand.h"

namespace {

using namespace vyr::tools;

// The modes. A mode's own options need its flag; modes exclude each other, and a mode excludes
// the shared options it does not take.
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
     kTakesTicket | kTakesOutput, &makeCommand<PackageCommand>},
    {"--preview", "FILE", "Preview",
     "write a picture of the document instead of the document: the imposed sheets, the "
     "finished product, the page program and a legend; FILE's extension picks the format "
     "(.svg, .png, .pdf); TICKET may also be a JDF document",
     kTakesTicket, &makeCommand<PreviewCommand>},
    {"--list-settings", nullptr, "Reference and schema",
     "print the reference of all ticket settings (record, key, type, accepted values)", 0,
     &makeCommand<ListSettingsCommand>},
    {"--print-schema", nullptr, "Reference and schema", "print the JSON Schema of tickets", 0,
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

int run(int argc, char** argv)
{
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
    CLI::Option* ticket = app.add_option("TICKET", invocation.subject,
                                         "JSON ticket file (FILE with --check), or - for standard "
                                         "input")
                              ->type_name("");
    CLI::Option* output =
        app.add_option("-o,--output", invocation.output,
                       "write the output to FILE instead of standard output (- is standard "
                       "output)")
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
    Shared const shared[] = {{kTakesSubject, ticket},
                             {kTakesOutput, output},
                             {kTakesEncoding, trace},
                             {kTakesEncoding, zfold},
                             {kTakesInputLimit, maxInput}};
    for (Shared const& s : shared) s.option->group(kSharedOptions);

    std::vector<std::unique_ptr<Command>> commands;
    std::vector<CLI::Option*> flags;
    for (Mode const& mode : kModes) {
        CLI::Option* flag = nullptr;
        if (mode.flag != nullptr && mode.value != nullptr) {
            flag = app.add_option(mode.flag, invocation.argument, mode.help)->type_name(mode.value);
        } else if (mode.flag != nullptr) {
            flag = app.add_flag(mode.flag, mode.help);
        }
        std::size_t const known = app.get_options().size();
        commands.push_back(mode.make());
        commands.back()->addOptions(app, flag);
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
            for (CLI::Option* other : flags) {
                if (other != nullptr) flag->excludes(other);
            }
        }
        flags.push_back(flag);
    }

    try {
        app.parse(argc, argv);
    } catch (CLI::CallForHelp const&) {
        std::cout << app.help();
        return kExitOk;
    } catch (CLI::CallForVersion const& e) {
        std::cout << e.what() << "\n";
        return kExitOk;
    } catch (CLI::ParseError const& e) {
        throw ToolError(kExitUsage, std::string(e.what()) + "\nRun with --help for more information.");
    }
    invocation.encode.seedZFoldLimit = zfold->count() != 0;
    invocation.maxInputBytes = maxInputMiB * 1024 * 1024;

    // The mode whose flag was given, else the default mode.
    Command* chosen = nullptr;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        bool const given = flags[i] == nullptr ? chosen == nullptr : flags[i]->count() != 0;
        if (given) chosen = commands[i].get();
    }
    return chosen->run(invocation);
}

}  // namespace

int main(int argc, char** argv)
{
    // A write beyond the file size limit fails with an error instead of ending the process, so
    // that the output's temporary file is removed.
    std::signal(SIGXFSZ, SIG_IGN);
    removeTemporaryFilesOnSignals();
    // The one place where a failure becomes an exit status (ExitStatus.h).
    try {
        return run(argc, argv);
    } catch (ToolError const& e) {
        std::cerr << "jdfencode: " << e.what() << "\n";
        return e.status();
    } catch (std::bad_alloc const&) {
        std::cerr << "jdfencode: out of memory\n";
        return kExitFailed;
    }
}
