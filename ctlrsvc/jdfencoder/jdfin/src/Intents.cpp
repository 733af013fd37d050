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

// Binding sides and the leafing edges they are.
struct BindingSideRow {
    char const* side;
    ts::LeafingEdge key;
};
constexpr BindingSideRow kBindingSides[] = {{"Left", ts::LeafingEdge::Left}, {"Top", ts::LeafingEdge::Top}};

bool anyValue(std::string_view) { return true; }

// The images of a NumberUp grid; 0 where it is no grid of a multiple-up that a ticket has.
int imageCount(std::string_view grid)
{
    std::optional<std::pair<double, double>> const pair = numberPair(grid);
    int const images = pair ? clampedInt(pair->first * pair->second) : 0;
    for (int count : kImageCounts) {
        if (count == images) return images;
    }
    return images == 1 ? images : 0;
}


}  // namespace

Attribute const* TicketReader::intentValue(Element const& intent, char const* name) const
{
    // An attribute of the intent (JDF 1.3 and later allow some), else its span's Actual, else
    // its Preferred value.
    if (Attribute const* value = intent.find(name)) return value;
    Element const* span = markup_.child(intent, name);
    if (span == nullptr) return nullptr;
    Attribute const* value = span->find("Actual");
    if (value == nullptr) value = span->find("Preferred");
    if (value == nullptr) return nullptr;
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
        Folding const* row = takeRow(intentValue(*intent, "FoldingCatalog"), kFoldings, &Folding::foldCatalog);
        if (row == nullptr) {
            row = takeRow(intentValue(*intent, JDFStrings::atr_FoldCatalog), kFoldings, &Folding::foldCatalog);
        }
        if (row == nullptr || finishing_.hasFoldMethod()) continue;
        finishing().setFoldMethod(row->key);
        noteIntent(*intent, "finishing.foldMethod");
    }
    for (Element const* intent : resourcesNamed("BindingIntent")) readBindingIntent(*intent);
    for (Element const* intent : resourcesNamed("HoleMakingIntent")) {
        takeStructure(*intent);
        linksOf(*intent);
        HoleType const* row = takeRow(intentValue(*intent, JDFStrings::atr_HoleType), kHoleTypes, &HoleType::holeType);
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
    if (std::optional<int> const grams = wholeTaken(intentValue(intent, "Weight"))) {
        media().setMediaWeight(*grams);
        noteIntent(intent, "media.mediaWeight");
    }
    if (std::optional<std::string> colour = takePlaced(intentValue(intent, "MediaColor"), anyValue)) {
        media().setMediaColor(std::move(*colour));
        noteIntent(intent, "media.mediaColor");
    }
    if (std::optional<std::pair<double, double>> const points = numberPairTaken(intentValue(intent, "Dimensions"))) {
        media().setMediaSizeWidth(tenthsOfPoints(points->first));
        media().setMediaSizeHeight(tenthsOfPoints(points->second));
        noteIntent(intent, "media.mediaSizeWidth, media.mediaSizeHeight");
    }
}

void TicketReader::readLayoutIntent(Element const& intent)
{
    takeStructure(intent);
    linksOf(intent);
    std::optional<std::string> const sides = takePlaced(intentValue(intent, "Sides"), isSides);
    if (sides && !misc_.hasPlexity()) {
        misc().setPlexity(sides->rfind("TwoSided", 0) == 0 ? ts::Plexity::Duplex : ts::Plexity::Simplex);
        noteIntent(intent, "misc.plexity");
        if (*sides == "TwoSidedHeadToFoot" && !finishing_.hasBindingEdge()) {
            finishing().setBindingEdge(ts::BindingEdge::Top);
            noteIntent(intent, "finishing.bindingEdge");
        }
    }
    if (std::optional<std::string> up = takePlaced(intentValue(intent, "NumberUp"), imageCount)) {
        int const images = imageCount(*up);
        for (int count : kImageCounts) {
            if (count != images || misc_.hasNumberNUpImages()) continue;
            misc().setLayoutNUp(ts::LayoutNUp::True);
            misc().setNumberNUpImages(images);
            noteIntent(intent, "misc.layoutNUp, misc.numberNUpImages");
        }
    }
    if (std::optional<std::pair<double, double>> const points =
            numberPairTaken(intentValue(intent, "FinishedDimensions"))) {
        if (!misc_.hasDocumentWidth()) {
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
    if (BindingRow const* row = takeRow(intentValue(intent, "BindingType"), kBindings, &BindingRow::key)) {
        if (row->stapleDetails != 0 && !finishing_.hasStapleDetails()) {
            finishing().setStapleDetails(static_cast<ts::StapleDetails>(row->stapleDetails));
            noteIntent(intent, "finishing.stapleDetails");
        }
        if (row->glueBinding != 0 && !finishing_.hasGlueBinding()) {
            finishing().setGlueBinding(static_cast<ts::GlueBinding>(row->glueBinding));
            noteIntent(intent, "finishing.glueBinding");
        }
    }
    BindingSideRow const* side = takeRow(intentValue(intent, "BindingSide"), kBindingSides, &BindingSideRow::side);
    if (side != nullptr && !misc_.hasLeafingEdge()) {
        misc().setLeafingEdge(side->key);
        noteIntent(intent, "misc.leafingEdge");
    }
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
