#include "PreviewCommand.h"

#include <CLI/CLI.hpp>

#include "Modules.h"
#include "Subject.h"
#include "jdfpreview/Preview.h"

namespace vyr {
namespace tools {

namespace preview = ctlrsvc::jdfpreview;

namespace {

constexpr char kFormats[] = "FILE must end in .svg, .png or .pdf";

}  // namespace

void PreviewCommand::addOptions(CLI::App& app, CLI::Option* flag)
{
    // CLI11 takes an empty string as acceptance and any other text as the error message.
    flag->check([](std::string const& value) {
        return preview::previewFormatOf(value) ? std::string() : std::string(kFormats);
    });
    app.add_option("--from-jdf", fromJdf_,
                   "draw this JDF document instead of encoding a ticket: any JDF document, "
                   "drawn as far as it has what the picture needs")
        ->type_name("DOC")
        ->excludes(app.get_option("TICKET"));
}

int PreviewCommand::run(Invocation const& invocation)
{
    bool const fromJdf = !fromJdf_.empty();
    if (!fromJdf && invocation.subject.empty()) {
        throw ToolError(kExitUsage, "--preview needs a TICKET or --from-jdf DOC");
    }
    std::optional<preview::PreviewFormat> const format =
        preview::previewFormatOf(invocation.argument);
    if (!format) throw ToolError(kExitUsage, kFormats);
    std::string const& path = fromJdf ? fromJdf_ : invocation.subject;

    // The output is opened first, so that a path that cannot be written is found early.
    OutputFile output(invocation.argument, {path});
    Subject subject =
        readSubject(path, invocation.maxInputBytes, fromJdf ? "the document" : "the ticket");
    std::string const name = subject.name();
    if (fromJdf && subject.content == Content::Ticket) {
        throw ToolError(kExitUsage, name + " is a JSON ticket, not a JDF document: give it as "
                                           "TICKET, without --from-jdf");
    }
    std::string document = documentOf(std::move(subject),
                                      fromJdf ? Content::Document : Content::Ticket,
                                      invocation.encode);
    preview::PreviewModel model;
    try {
        model = preview::readPreviewModel(std::move(document));
    } catch (preview::PreviewError const& e) {
        throw ToolError(kExitUsage, "cannot preview " + name + ": " + e.what());
    }
    output.write(preview::paintPreview(model, *format));
    output.commit();
    return kExitOk;
}

}  // namespace tools
}  // namespace vyr

JDFENCODE_MODULE_COMMAND(makePreviewCommand, vyr::tools::PreviewCommand)
