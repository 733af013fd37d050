// jdfencode: encodes a JSON ticket into a JDF job ticket.
#include <csignal>
#include <iostream>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "CheckCommand.h"
#include "PackageCommand.h"
#include "PreviewCommand.h"
#include "ToolIO.h"
#include "ticketjson/TicketSchema.h"

namespace {

using namespace vyr::tools;

struct Options {
    std::string ticketPath;
    std::string outputPath;
    bool listSettings = false;
    bool printSchema = false;
    std::size_t maxInputMiB = kDefaultMaxInputMiB;
    EncodeOptions encode;
    // The other modes.
    CheckOptions check;
    PackageCommand package;
    PreviewOptions preview;

    std::size_t maxInputBytes() const { return maxInputMiB * 1024 * 1024; }
};

int encodeCommand(Options const& options)
{
    warnAboutSourceDateEpoch();
    // The output is opened first, so that a path that cannot be written is found before the
    // job is encoded.
    OutputFile output(options.outputPath.empty() ? std::string("-") : options.outputPath);
    std::string text = readInput(options.ticketPath, options.maxInputBytes(), "the ticket");
    EncodeOptions encode = options.encode;
    encode.jobId = options.ticketPath;
    std::string const document = encodeTicketText(std::move(text), encode);
    output.write(document);
    output.commit();
    return kExitOk;
}

int run(int argc, char** argv)
{
    CLI::App app{
        "Encodes a JSON ticket (the settings of one print job) into a JDF job ticket.\n\n"
        "The document goes to standard output (or FILE) exactly as the encoder produced it;\n"
        "a FILE appears whole or not at all.\n"
        "Exit status: 0 encoded; 1 the encoder failed, or the output could not be written\n"
        "(the reason on standard error); 2 usage error, or a ticket that cannot be read or is\n"
        "invalid (the message names the path in the ticket).\n"
        "On failure nothing is written to standard output.\n"
        "The Created audit's TimeStamp follows SOURCE_DATE_EPOCH when it is set to a number of\n"
        "seconds from 1970 to the end of 9999.",
        "jdfencode"};
    Options options;
    CLI::Option* ticket =
        app.add_option("TICKET", options.ticketPath, "JSON ticket file, or - for standard input");
    CLI::Option* listSettings = app.add_flag(
        "--list-settings", options.listSettings,
        "print the reference of all ticket settings (record, key, type, accepted values)");
    CLI::Option* printSchema =
        app.add_flag("--print-schema", options.printSchema, "print the JSON Schema of tickets");
    listSettings->excludes(ticket)->excludes(printSchema);
    printSchema->excludes(ticket);
    app.add_option("-o,--output", options.outputPath,
                   "write the document to FILE instead of standard output (- is standard output)")
        ->type_name("FILE")
        ->check([](std::string const& value) {
            return value.empty() ? std::string("FILE must not be empty") : std::string();
        });
    app.add_flag("--trace", options.encode.trace,
                 "switch tracing (level 2) on: one line per trace record on standard error");
    CLI::Option* zfold = app.add_option(
        "--zfold-limit", options.encode.zfoldLimit,
        "seed the persistence store with the Z-fold large-sheet limit N (tenths of a millimetre);"
        " without it the store holds no limit");
    zfold->type_name("N");
    app.add_option("--max-input-size", options.maxInputMiB,
                   "refuse input larger than N MiB (default " + std::to_string(kDefaultMaxInputMiB) + ")")
        ->type_name("N")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));

    // The modes other than encoding, each with its own options; they exclude each other.
    CLI::Option* output = app.get_option("--output");
    CLI::Option* check = addCheckOptions(app, options.check);
    check->excludes(listSettings)->excludes(printSchema)->excludes(output);
    addPackageOptions(app, options.package);
    check->excludes(options.package.package);
    addPreviewOptions(app, options.preview, ticket,
                      {listSettings, printSchema, output, options.package.package, check});
    app.set_version_flag("--version", "jdfencode " JDFENCODE_VERSION, "print the version and exit");

    try {
        app.parse(argc, argv);
    } catch (CLI::CallForHelp const&) {
        std::cout << app.help();
        return kExitOk;
    } catch (CLI::CallForVersion const& e) {
        std::cout << e.what() << "\n";
        return kExitOk;
    } catch (CLI::ParseError const& e) {
        std::cerr << "jdfencode: " << e.what() << "\n" << "Run with --help for more information.\n";
        return kExitUsage;
    }
    options.encode.seedZFoldLimit = zfold->count() != 0;

    if (options.listSettings || options.printSchema) {
        std::cout << (options.listSettings ? settingsReference() : ticketJsonSchema());
        return kExitOk;
    }
    if (options.check.enabled) {
        return runCheck(options.check, options.ticketPath, options.maxInputBytes(), options.encode);
    }
    if (previewRequested(options.preview)) {
        return runPreview(options.preview, options.ticketPath, options.maxInputBytes(), options.encode);
    }
    if (options.ticketPath.empty()) {
        std::cerr << "jdfencode: TICKET is required\nRun with --help for more information.\n";
        return kExitUsage;
    }
    if (options.package.requested()) {
        return runPackageCommand(options.package, options.ticketPath, options.outputPath,
                                 options.maxInputBytes(), options.encode);
    }
    return encodeCommand(options);
}

}  // namespace

int main(int argc, char** argv)
{
    // A write beyond the file size limit fails with an error instead of ending the process, so
    // that the output's temporary file is removed.
    std::signal(SIGXFSZ, SIG_IGN);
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
