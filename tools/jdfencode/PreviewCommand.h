// jdfencode --preview FILE (TICKET | --from-jdf DOC): a picture of the document that the
// ticket encodes to, or of an existing document, as SVG, PNG or PDF by FILE's extension.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "ToolIO.h"

namespace vyr {
namespace tools {

struct PreviewOptions {
    std::string file;     // the picture; empty when no preview is asked for
    std::string fromJdf;  // a JDF document to draw instead of encoding a ticket
    CLI::Option* preview = nullptr;
    CLI::Option* from = nullptr;
};

// Adds --preview and --from-jdf. They exclude the options that write something else; a ticket
// and --from-jdf exclude each other.
void addPreviewOptions(CLI::App& app, PreviewOptions& options, CLI::Option* ticket,
                       std::initializer_list<CLI::Option*> otherOutputs);

bool previewRequested(PreviewOptions const& options);

// Writes the picture. Throws ToolError: kExitUsage for a usage error or a document that cannot
// be previewed, kExitFailed when encoding, drawing or writing fails.
int runPreview(PreviewOptions const& options, std::string const& ticketPath, std::size_t maxInputBytes,
               EncodeOptions const& encode);

}  // namespace tools
}  // namespace vyr
