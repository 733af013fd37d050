// Job previews: a picture of the imposed sheets, the finished product, the page program and
// the job's main settings, drawn from a JDF document written by the encoder.
//
//   PreviewModel model = readPreviewModel(documentText);    // Xerces SAX: what is drawn
//   std::string png = paintPreview(model, PreviewFormat::Png);  // cairo and pango
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "jdfpreview/PreviewModel.h"

#include "jdfpreview/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

// The document cannot be previewed: not XML, not JDF, or JDF without what the picture needs.
class JDFPREVIEW_API PreviewError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads what the picture shows from a JDF document's text (of the JDF namespace, with any
// prefix). Throws PreviewError, also for a document that the document layer's read side
// refuses (a DOCTYPE, elements nested too deep, ...); std::bad_alloc when memory runs out.
// Safe to call from several threads at once: Xerces is started once for the process.
// It streams the text through the document layer's SAX reader and keeps only what the picture
// needs: its memory grows with what is drawn and the page program's ranges, not with the rest
// of the document.
JDFPREVIEW_API PreviewModel readPreviewModel(std::string const& documentText);
// The same for a text that the caller gives up: it is let go as soon as it is read, before the
// model is made from what was kept of it.
JDFPREVIEW_API PreviewModel readPreviewModel(std::string&& documentText);

enum class PreviewFormat { Svg, Png, Pdf };

// The format that a file name's extension asks for (.svg, .png, .pdf, in any case).
JDFPREVIEW_API std::optional<PreviewFormat> previewFormatOf(std::string const& path);

// The picture in that format. An SVG holds no scripts and no external references; a PDF is a
// printable proof sheet of A4 size. Throws std::runtime_error when drawing fails.
JDFPREVIEW_API std::string paintPreview(PreviewModel const& model, PreviewFormat format);

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFPREVIEW_API
