#include "PreviewCommand.h"

#include "jdfpreview/Preview.h"

namespace vyr {
namespace tools {

namespace preview = ctlrsvc::jdfpreview;

void addPreviewOptions(CLI::App& app, PreviewOptions& options, CLI::Option* ticket,
                       std::initializer_list<CLI::Option*> otherOutputs)
{
    options.preview =
        app.add_option("--preview", options.file,
                       "write a picture of the document instead of the document: the imposed "
                       "sheets, the finished product, the page program and a legend; FILE's "
                       "extension picks the format (.svg, .png, .pdf)")
            ->type_name("FILE")
            ->check([](std::string const& value) {
                return preview::previewFormatOf(value)
                           ? std::string()
                           : std::string("FILE must end in .svg, .png or .pdf");
            });
    options.from = app.add_option("--from-jdf", options.fromJdf,
                                  "with --preview: draw this JDF document (one written by this "
                                  "encoder) instead of encoding a ticket")
                       ->type_name("DOC");
    options.from->needs(options.preview)->excludes(ticket);
    for (CLI::Option* other : otherOutputs) options.preview->excludes(other);
}

bool previewRequested(PreviewOptions const& options) { return !options.file.empty(); }

int runPreview(PreviewOptions const& options, std::string const& ticketPath, std::size_t maxInputBytes,
               EncodeOptions const& encode)
{
    bool const fromJdf = !options.fromJdf.empty();
    if (!fromJdf && ticketPath.empty()) {
        throw ToolError(kExitUsage, "--preview needs a TICKET or --from-jdf DOC");
    }
    std::optional<preview::PreviewFormat> const format = preview::previewFormatOf(options.file);
    if (!format) throw ToolError(kExitUsage, "FILE must end in .svg, .png or .pdf");
    if (!fromJdf) warnAboutSourceDateEpoch();

    // The output is opened first, so that a path that cannot be written is found early.
    OutputFile output(options.file);
    std::string const source = fromJdf ? options.fromJdf : ticketPath;
    std::string document;
    if (fromJdf) {
        document = readInput(source, maxInputBytes, "the document");
    } else {
        EncodeOptions ticketEncode = encode;
        ticketEncode.jobId = ticketPath;
        document = encodeTicketText(readInput(source, maxInputBytes, "the ticket"), ticketEncode);
    }
    preview::PreviewModel model;
    try {
        model = preview::readPreviewModel(document);
    } catch (preview::PreviewError const& e) {
        std::string const name = source == "-" ? std::string("standard input") : source;
        throw ToolError(kExitUsage, "cannot preview " + name + ": " + e.what());
    }
    std::string().swap(document);
    std::string picture;
    try {
        picture = preview::paintPreview(model, *format);
    } catch (std::runtime_error const& e) {
        throw ToolError(kExitFailed, e.what());
    }
    output.write(picture);
    output.commit();
    return kExitOk;
}

}  // namespace tools
}  // namespace vyr
