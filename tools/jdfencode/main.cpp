// jdfencode: encodes a JSON ticket into a JDF job ticket.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "dustrace/trace.h"
#include "jdfencoder/IJDFEncoder.h"
#include "persistlib/Resource.h"
#include "ticketjson/TicketJson.h"
#include "ticketjson/TicketSchema.h"

namespace {

constexpr int kExitEncoded = 0;
constexpr int kExitEncodeFailed = 1;
constexpr int kExitUsage = 2;

// Where the large-sheet limit of the Z-fold is persisted.
constexpr int kZFoldLimitResource = 169;
constexpr int kZFoldLimitAttribute = 803;

struct TraceState {
    bool print = false;
    std::string lastFailure;
};

// One line per record on standard error, ending with the message; line breaks inside the
// message become blanks so that a record never spans lines.
void traceSink(dus::TraceRecord const& record, void* userData)
{
    auto* state = static_cast<TraceState*>(userData);
    std::string message = record.message;
    for (char& c : message) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    if (message.rfind("Failed to create ticket with ", 0) == 0) state->lastFailure = message;
    if (!state->print) return;
    std::string file = record.file;
    auto slash = file.find_last_of('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    std::cerr << record.component << " " << record.function << " (" << file << ":" << record.line
              << "): " << message << "\n";
}

bool readAll(std::istream& in, std::string& text)
{
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{
        "Encodes a JSON ticket (the settings of one print job) into a JDF job ticket.\n\n"
        "The document goes to standard output (or FILE) exactly as the encoder produced it.\n"
        "Exit status: 0 encoded; 1 the encoder failed (its reason on standard error);\n"
        "2 usage error or invalid ticket (the message names the path in the ticket).\n"
        "On failure nothing is written to standard output.\n"
        "The Created audit's TimeStamp follows SOURCE_DATE_EPOCH when it is set.",
        "jdfencode"};
    std::string ticketPath;
    std::string outputPath;
    bool trace = false;
    int zfoldLimit = 0;
    bool listSettings = false;
    bool printSchema = false;
    app.add_option("TICKET", ticketPath, "JSON ticket file, or - for standard input");
    app.add_flag("--list-settings", listSettings,
                 "print the reference of all ticket settings (record, key, type, accepted values)");
    app.add_flag("--print-schema", printSchema, "print the JSON Schema of tickets");
    app.add_option("-o,--output", outputPath, "write the document to FILE instead of standard output")
        ->type_name("FILE");
    app.add_flag("--trace", trace,
                 "switch tracing (level 2) on: one line per trace record on standard error");
    CLI::Option* zfold = app.add_option(
        "--zfold-limit", zfoldLimit,
        "seed the persistence store with the Z-fold large-sheet limit N (tenths of a millimetre);"
        " without it the store holds no limit");
    zfold->type_name("N");

    try {
        app.parse(argc, argv);
    } catch (CLI::CallForHelp const&) {
        std::cout << app.help();
        return kExitEncoded;
    } catch (CLI::ParseError const& e) {
        std::cerr << "jdfencode: " << e.what() << "\n" << "Run with --help for more information.\n";
        return kExitUsage;
    }

    if (listSettings || printSchema) {
        std::cout << (listSettings ? vyr::tools::settingsReference() : vyr::tools::ticketJsonSchema());
        return kExitEncoded;
    }
    if (ticketPath.empty()) {
        std::cerr << "jdfencode: TICKET is required\nRun with --help for more information.\n";
        return kExitUsage;
    }

    std::string text;
    if (ticketPath == "-") {
        if (!readAll(std::cin, text)) {
            std::cerr << "jdfencode: cannot read the ticket from standard input\n";
            return kExitUsage;
        }
    } else {
        std::error_code error;
        std::ifstream in(ticketPath, std::ios::binary);
        if (std::filesystem::is_directory(ticketPath, error) || !in || !readAll(in, text)) {
            std::cerr << "jdfencode: cannot read " << ticketPath << "\n";
            return kExitUsage;
        }
    }

    vyr::iface::ticketsettingsi::TicketSettings settings;
    try {
        settings = vyr::tools::readTicketJson(text);
    } catch (vyr::tools::TicketJsonError const& e) {
        std::cerr << "jdfencode: invalid ticket: " << e.what() << "\n";
        return kExitUsage;
    }
    std::string().swap(text);  // the ticket text is not needed while the job is encoded

    if (zfold->count() != 0) {
        vyr::ctlrsvc::persistlib::PersistStore::setInt(kZFoldLimitResource, kZFoldLimitAttribute,
                                                       zfoldLimit);
    }

    // Level 2 is always on so that a failure's reason can be reported; records are printed
    // only with --trace.
    TraceState state;
    state.print = trace;
    trace_set_sink(traceSink, &state);
    trace_set_level(2);

    std::string document;
    bool encoded = false;
    try {
        auto encoder = vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create();
        encoded = encoder->encode(ticketPath, settings, document);
    } catch (std::exception const& e) {
        // Failures outside the document library (the persistence service, memory) pass
        // through encode unchanged.
        trace_set_sink(nullptr, nullptr);
        std::cerr << "jdfencode: encoding failed: " << e.what() << "\n";
        return kExitEncodeFailed;
    }
    trace_set_sink(nullptr, nullptr);
    if (!encoded) {
        std::cerr << "jdfencode: encoding failed"
                  << (state.lastFailure.empty() ? std::string() : ": " + state.lastFailure) << "\n";
        return kExitEncodeFailed;
    }

    if (outputPath.empty()) {
        std::cout.write(document.data(), static_cast<std::streamsize>(document.size()));
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "jdfencode: cannot write the document\n";
            return kExitEncodeFailed;
        }
    } else {
        std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
        out.write(document.data(), static_cast<std::streamsize>(document.size()));
        out.close();
        if (!out) {
            std::cerr << "jdfencode: cannot write " << outputPath << "\n";
            return kExitEncodeFailed;
        }
    }
    return kExitEncoded;
}
