// Product intents read where a ticket has a plain place for them, and only where no process
// resource gave the setting: media, layout (sides, multiple-up, finished size), folding,
// binding and hole making. Each setting read from an intent is noted.
#include "Reader.h"
#include "jdf/JDFStrings.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;

namespace {

constexpr int kImageCounts[] = {2, 4, 6, 9, 16};

// Binding types and what they are in a ticket: stitching or glue binding.
struct BindingRow {
    char const* key;  // BindingType
    int stapleDetails;  // 0: none
    int glueBinding;    // 0: none
};
constexpr BindingRow kBindings[] = {
    {"SaddleStitch", static_cast<int>(ts::StapleDetails::SaddleA), 0},
    {"SideStitch", static_cast<int>(ts::StapleDetails::Side0), 0},
    {"CornerStitch", static_cast<int>(ts::StapleDetails::Corner0A), 0},
    {"EdgeGluing", 0, 3},
    {"SoftCover", 0, 3},
    {"AdhesiveNote", 0, 3},
};


}  // namespace

std::optional<std::string> TicketReader::intentValue(Element const& intent, char const* name) const
{
    // An attribute of the intent (JDF 1.3 and later allow some), else its span's Actual, else
    // its Preferred value.
    if (std::optional<std::string> value = take(intent, name)) return value;
    Element const* span = markup_.child(intent, name);
    if (span == nullptr) return std::nullopt;
    std::optional<std::string> value = take(*span, "Actual");
    if (!value) value = take(*span, "Preferred");
    if (!value) return std::nullopt;
    span->used = true;
    take(*span, "DataType");
    return value;
}

void TicketReader::noteIntent(Element const& intent, std::string const& setting)
{
    note(NoteKind::FromIntent, setting, intent.line, "read from " + std::string(intent.name));
}

void TicketReader::readIntents()
{
    for (Element const* intent : resourcesNamed("MediaIntent")) readMediaIntent(*intent);
    for (Element const* intent : resourcesNamed("LayoutIntent")) readLayoutIntent(*intent);
    for (Element const* intent : resourcesNamed("FoldingIntent")) {
        takeStructure(*intent);
        linksOf(*intent);
        Folding const* row = rowRead(kFoldings, &Folding::foldCatalog, intentValue(*intent, "FoldingCatalog"));
        if (row == nullptr) {
            row = rowRead(kFoldings, &Folding::foldCatalog, intentValue(*intent, JDFStrings::atr_FoldCatalog));
        }
        if (row == nullptr || finishing_.hasFoldMethod()) continue;
        finishing().setFoldMethod(row->key);
        noteIntent(*intent, "finishing.foldMethod");
    }
    for (Element const* intent : resourcesNamed("BindingIntent")) readBindingIntent(*intent);
    for (Element const* intent : resourcesNamed("HoleMakingIntent")) {
        takeStructure(*intent);
        linksOf(*intent);
        HoleType const* row = rowRead(kHoleTypes, &HoleType::holeType, intentValue(*intent, JDFStrings::atr_HoleType));
        if (row == nullptr || finishing_.hasPunch()) continue;
        finishing().setPunch(row->key);
        noteIntent(*intent, "finishing.punch");
    }
}

void TicketReader::readMediaIntent(Element const& intent)
{
    takeStructure(intent);
    linksOf(intent);
    // Job media from a process resource wins.
    if (jobMedia_ != nullptr) return;
    if (std::optional<std::string> name = take(intent, JDFStrings::atr_DescriptiveName)) {
        media().setMediaName(std::move(*name));
        noteIntent(intent, "media.mediaName");
    }
    if (std::optional<std::string> weight = intentValue(intent, "Weight")) {
        if (std::optional<int> const grams = wholeNumber(*weight)) {
            media().setMediaWeight(*grams);
            noteIntent(intent, "media.mediaWeight");
        }
    }
    if (std::optional<std::string> colour = intentValue(intent, "MediaColor")) {
        media().setMediaColor(std::move(*colour));
        noteIntent(intent, "media.mediaColor");
    }
    if (std::optional<std::string> size = intentValue(intent, "Dimensions")) {
        if (std::optional<std::pair<double, double>> const points = numberPair(*size)) {
            media().setMediaSizeWidth(tenthsOfPoints(points->first));
            media().setMediaSizeHeight(tenthsOfPoints(points->second));
            noteIntent(intent, "media.mediaSizeWidth, media.mediaSizeHeight");
        }
    }
}

void TicketReader::readLayoutIntent(Element const& intent)
{
    takeStructure(intent);
    linksOf(intent);
    std::optional<std::string> const sides = intentValue(intent, "Sides");
    if (sides && !misc_.hasPlexity()) {
        misc().setPlexity(sides->rfind("TwoSided", 0) == 0 ? ts::Plexity::Duplex : ts::Plexity::Simplex);
        noteIntent(intent, "misc.plexity");
        if (*sides == "TwoSidedHeadToFoot" && !finishing_.hasBindingEdge()) {
            finishing().setBindingEdge(ts::BindingEdge::Top);
            noteIntent(intent, "finishing.bindingEdge");
        }
    }
    if (std::optional<std::string> up = intentValue(intent, "NumberUp")) {
        std::optional<std::pair<double, double>> const grid = numberPair(*up);
        int const images = grid ? clampedInt(grid->first * grid->second) : 0;
        for (int count : kImageCounts) {
            if (count != images || misc_.hasNumberNUpImages()) continue;
            misc().setLayoutNUp(ts::LayoutNUp::True);
            misc().setNumberNUpImages(images);
            noteIntent(intent, "misc.layoutNUp, misc.numberNUpImages");
        }
    }
    if (std::optional<std::string> size = intentValue(intent, "FinishedDimensions")) {
        std::optional<std::pair<double, double>> const points = numberPair(*size);
        if (points && !misc_.hasDocumentWidth()) {
            misc().setDocumentWidth(tenthsOfPoints(points->first));
            misc().setDocumentHeight(tenthsOfPoints(points->second));
            noteIntent(intent, "misc.documentWidth, misc.documentHeight");
        }
    }
}

void TicketReader::readBindingIntent(Element const& intent)
{
    takeStructure(intent);
    linksOf(intent);
    std::optional<std::string> const type = intentValue(intent, "BindingType");
    for (BindingRow const& row : kBindings) {
        if (!type || *type != row.key) continue;
        if (row.stapleDetails != 0 && !finishing_.hasStapleDetails()) {
            finishing().setStapleDetails(static_cast<ts::StapleDetails>(row.stapleDetails));
            noteIntent(intent, "finishing.stapleDetails");
        }
        if (row.glueBinding != 0 && !finishing_.hasGlueBinding()) {
            finishing().setGlueBinding(static_cast<ts::GlueBinding>(row.glueBinding));
            noteIntent(intent, "finishing.glueBinding");
        }
    }
    std::optional<std::string> const side = intentValue(intent, "BindingSide");
    if (side && (*side == "Left" || *side == "Top") && !misc_.hasLeafingEdge()) {
        misc().setLeafingEdge(*side == "Left" ? ts::LeafingEdge::Left : ts::LeafingEdge::Top);
        noteIntent(intent, "misc.leafingEdge");
    }
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
