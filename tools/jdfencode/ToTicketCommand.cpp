#include "ToTicketCommand.h"

#include <iostream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "Subject.h"
#include "jdfin/TicketReader.h"
#include "ticketjson/TicketJson.h"

namespace vyr {
namespace tools {

namespace {

namespace jdfin = ctlrsvc::jdfin;

constexpr char kJson[] = "json";

void printNote(jdfin::Note const& note, bool json)
{
    if (json) {
        nlohmann::ordered_json const line = {{"kind", jdfin::noteKindName(note.kind)},
                                     {"path", note.path},
                                     {"line", note.line},
                                     {"what", note.what}};
        std::cerr << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return;
    }
    std::cerr << (note.line != 0 ? std::to_string(note.line) + ": " : std::string()) << note.path
              << ": " << jdfin::noteKindName(note.kind) << ": " << note.what << '\n';
}

}  // namespace

void ToTicketCommand::addOptions(CLI::App& app, CLI::Option*)
{
    app.add_flag("--strict", strict_,
                 "fail (exit status 12, nothing written) when the document holds anything that "
                 "the ticket leaves out");
}

void ToTicketCommand::linkOptions(CLI::App& app) { format_ = app.get_option_no_throw("--format"); }

int ToTicketCommand::run(Invocation const& invocation)
{
    requireSubject(invocation, "DOCUMENT");
    keepFreedMemoryForReuse();
    OutputFile output(invocation.output.empty() ? std::string("-") : invocation.output,
                      {invocation.subject});
    Subject subject = readSubject(invocation.subject, invocation.maxInputBytes, "the document");
    std::string const source = subject.name();
    if (subject.content == Content::Ticket) {
        throw ToolError(kExitUsage, source + " is a JSON ticket, not a JDF document");
    }
    jdfin::ReadOptions options;
    if (invocation.encode.seedZFoldLimit) options.zFoldLimit = invocation.encode.zfoldLimit;
    jdfin::TicketReading const reading = jdfin::readTicket(subject.text, options);
    std::string().swap(subject.text);
    if (reading.status != jdfin::ReadStatus::Read) {
        throw ToolError(kExitUsage, source + ": cannot be read as a JDF document: " + reading.problem);
    }
    bool const json = format_ != nullptr && format_->count() != 0 && format_->as<std::string>() == kJson;
    std::size_t leftOut = 0;
    for (jdfin::Note const& note : reading.notes) {
        printNote(note, json);
        if (note.kind == jdfin::NoteKind::LeftOut) ++leftOut;
    }
    if (strict_ && leftOut != 0) {
        throw ToolError(kExitLeftOut, source + ": --strict: " + std::to_string(leftOut) +
                                          (leftOut == 1 ? " part" : " parts") +
                                          " of the document left out of the ticket");
    }
    writeTicketJson(reading.ticket,
                    [&output](std::string_view block) { output.write(block.data(), block.size()); });
    output.commit();
    return kExitOk;
}

}  // namespace tools
}  // namespace vyr
