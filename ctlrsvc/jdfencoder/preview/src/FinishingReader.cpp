// Reads the finished product from a JDF document: the flat sheet that finishing takes, the
// folds of the fold catalogue on it, the size after folding and trimming, and the binding,
// stitches, holes, glue and creases on the edges where the document puts them. The reading of
// each attribute, and why, is in docs/preview.md.
#include <algorithm>
#include <string_view>

#include "Format.h"
#include "Orientation.h"
#include "Reader.h"
#include "jdf/JDFStrings.h"
#include "jdf/Lookup.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

using JDF::lookup;
using Names = JDF::JDFStrings;
using dom::Element;

namespace {

// The fold catalogue, schematically: the fold lines of each entry across the sheet as the
// folder sees it, at fractions of its width, in the order they are made.
struct FoldSpec {
    double at;
    bool mountain;
};
struct FoldRow {
    std::string_view key;
    char const* name;
    std::size_t count;
    FoldSpec lines[3];
};
constexpr FoldRow kFolds[] = {
    {"F4-1", "single fold", 1, {{0.5, false}}},
    {"F6-1", "letter fold", 2, {{2.0 / 3, false}, {1.0 / 3, false}}},
    {"F6-4", "gate fold", 2, {{0.25, false}, {0.75, false}}},
    {"F6-7", "Z-fold", 2, {{1.0 / 3, false}, {2.0 / 3, true}}},
    {"F8-2", "double parallel fold", 3, {{0.5, false}, {0.25, true}, {0.75, true}}},
    {"F8-4", "accordion fold", 3, {{0.25, false}, {0.5, true}, {0.75, false}}},
};

// Hole patterns: the centres of the holes along the edge, in millimetres from its middle.
struct HoleRow {
    std::string_view key;
    std::size_t count;
    double centres[4];
};
constexpr HoleRow kHoles[] = {
    {"R2-generic", 2, {-40, 40}},
    {"R3-generic", 3, {-108, 0, 108}},
    {"R4-generic", 4, {-120, -40, 40, 120}},
    {"S-generic", 4, {-56, -35, 35, 56}},
};

// Sizes that differ by less than this (in points) are the same size.
constexpr double kSizeTolerance = 0.5;

// The catalogue entry's lines as the orientation puts them on the sheet.
std::vector<FoldLine> catalogueLines(FoldRow const& row, OrientationRow const& orientation)
{
    std::vector<FoldLine> lines;
    for (std::size_t i = 0; i < row.count; ++i) {
        lines.push_back(unorientLine(orientation, row.lines[i].at, row.lines[i].mountain));
    }
    return lines;
}

// The share of the sheet that folding leaves: its widest panel between the fold lines.
double widestPanel(FoldRow const& row)
{
    std::vector<double> at{0, 1};
    for (std::size_t i = 0; i < row.count; ++i) at.push_back(row.lines[i].at);
    std::sort(at.begin(), at.end());
    double widest = 0;
    for (std::size_t i = 1; i < at.size(); ++i) widest = std::max(widest, at[i] - at[i - 1]);
    return widest;
}

bool parallel(Edge a, Edge b)
{
    auto upright = [](Edge e) { return e == Edge::Left || e == Edge::Right; };
    return upright(a) == upright(b);
}

bool cornerOn(Corner corner, Edge edge)
{
    switch (edge) {
    case Edge::Left: return corner == Corner::TopLeft || corner == Corner::BottomLeft;
    case Edge::Right: return corner == Corner::TopRight || corner == Corner::BottomRight;
    case Edge::Top: return corner == Corner::TopLeft || corner == Corner::TopRight;
    case Edge::Bottom: return corner == Corner::BottomLeft || corner == Corner::BottomRight;
    }
    return false;
}

// The orientation as a sentence names its source: "Rotate90", "no orientation".
std::string orientationText(std::string const& value)
{
    return value.empty() ? std::string("no orientation") : value;
}

}  // namespace

void Reader::readFinishing(Finishing& finishing, Sheet const& body) const
{
    readProductSize(finishing, body);
    readFolds(finishing, body);
    readTrimming(finishing);
    readStitching(finishing);
    readHoles(finishing);
    readCreases(finishing);
    readCoverApplication(finishing);
    std::string const order = dom::attribute(layoutPreparation_, Names::atr_FinishingOrder);
    if (!order.empty()) finishing.notes.push_back("finishing order " + order);
    readDisagreements(finishing);
}

// A sheet of several cells goes into finishing whole; a sheet of one page is the document's page.
void Reader::readProductSize(Finishing& finishing, Sheet const& body) const
{
    bool documentKnown = false;
    Size const document = documentSize(documentKnown);
    if (body.columns * body.rows > 1) {
        finishing.flat = body.media;
        finishing.productNote = "sheet size";
    } else {
        finishing.flat = document;
        finishing.productNote = documentKnown ? "document size" : "A4 (the document gives no size)";
    }
    finishing.product = finishing.flat;
    finishing.bindingEdge = dom::attribute(layoutPreparation_, Names::atr_BindingEdge);
    finishing.binding = edgeNamed(finishing.bindingEdge, Edge::Left);
}

// The folder's catalogue entry, turned as the folding component's orientation says; on a sheet
// imposed for that entry (the layout's FoldCatalog), between the cells, where the pages are
// imposed to be folded.
void Reader::readFolds(Finishing& finishing, Sheet const& body) const
{
    Element const* folding = resource(Names::elm_FoldingParams);
    if (folding == nullptr) return;
    if (generalId(folding, Names::ext_ZFoldLargeSheetsOnly) == Names::atr_true) {
        finishing.notes.push_back("Z-fold on large sheets only");
    }
    std::string const catalog = dom::attribute(folding, Names::atr_FoldCatalog);
    if (catalog.empty()) {
        if (dom::attribute(folding, Names::atr_NoOp) == Names::atr_true) finishing.notes.push_back("folding: no fold");
        return;
    }
    finishing.foldCatalog = catalog;
    FoldRow const* row = lookup(kFolds, std::string_view(catalog));
    if (row == nullptr) {
        finishing.foldName = "fold " + catalog + " (not drawn)";
        return;
    }
    finishing.foldName = row->name;
    std::string const orientation = componentOrientation("Folding");
    finishing.folds = catalogueLines(*row, orientationOf(orientation));
    bool const imposed = dom::attribute(layoutPreparation_, Names::atr_FoldCatalog) == catalog &&
                         body.columns * body.rows > 1;
    bool const betweenColumns = body.columns >= body.rows;
    if (imposed && finishing.folds.front().vertical != betweenColumns) {
        finishing.disagreements.push_back(
            "the layout imposes fold " + catalog + " between the cells; the folder's orientation (" +
            orientationText(orientation) + ") would fold across them");
        finishing.folds = catalogueLines(*row, orientationOf(betweenColumns ? "Rotate0" : "Rotate90"));
    }
    bool const vertical = finishing.folds.front().vertical;
    double const share = widestPanel(*row);
    (vertical ? finishing.product.width : finishing.product.height) *= share;
    finishing.folded = true;
    finishing.productNote = "folded";
    // The fold closes the product on its binding edge when that runs along the folds.
    Edge const side = vertical ? Edge::Left : Edge::Top;
    finishing.foldEdge = !finishing.bindingEdge.empty() && parallel(finishing.binding, side) ? finishing.binding : side;
}

// TrimmingParams' Width and Height are the trimmed product's; a size larger than the product
// cannot be trimmed to.
void Reader::readTrimming(Finishing& finishing) const
{
    Element const* trim = resource(Names::elm_TrimmingParams);
    if (trim == nullptr) return;
    std::vector<double> const width = numbers(dom::attribute(trim, Names::atr_Width));
    std::vector<double> const height = numbers(dom::attribute(trim, Names::atr_Height));
    if (!width.empty() && width[0] > 0) {
        Size trimmed = finishing.product;
        trimmed.width = width[0];
        if (!height.empty() && height[0] > 0) trimmed.height = height[0];
        if (trimmed.width <= finishing.product.width + kSizeTolerance &&
            trimmed.height <= finishing.product.height + kSizeTolerance) {
            finishing.product = trimmed;
            finishing.productNote = finishing.folded ? "folded and trimmed" : "trimmed";
        } else {
            finishing.disagreements.push_back(
                "the trimmed size " + sizeText(trimmed.width, trimmed.height) + " is larger than the " +
                finishing.productNote + " product, " +
                sizeText(finishing.product.width, finishing.product.height) + ": drawn untrimmed");
        }
    }
    std::string const cutWidth = generalId(trim, Names::ext_CutWidth);
    if (!cutWidth.empty()) {
        std::string const cutHeight = generalId(trim, Names::ext_CutHeight);
        std::vector<double> const w = numbers(cutWidth);
        std::vector<double> const h = numbers(cutHeight);
        finishing.notes.push_back("cut to " + (w.empty() ? cutWidth : millimetres(w[0])) +
                                  (h.empty() ? std::string() : " \u00d7 " + millimetres(h[0])) + " mm");
    }
    if (dom::attribute(trim, Names::atr_NoOp) == Names::atr_true) finishing.notes.push_back("trimming: no operation");
    std::string const policy = dom::attribute(trim, Names::atr_SettingsPolicy);
    if (!policy.empty()) finishing.notes.push_back("trimming " + policy);
}

// Side and corner stitches on the ReferenceEdge (Left when none) of the stitcher's frame, turned
// back by the stitching component's orientation; saddle stitches in the spine.
void Reader::readStitching(Finishing& finishing) const
{
    Element const* stitching = resource(Names::elm_StitchingParams);
    if (stitching == nullptr) return;
    std::string const type = dom::attribute(stitching, Names::atr_StitchType);
    std::vector<double> const count = numbers(dom::attribute(stitching, Names::atr_NumberOfStitches));
    int const stitches = count.empty() ? 0 : static_cast<int>(std::clamp(count[0], 0.0, 16.0));
    if (type.empty()) return;
    if (stitches == 0) {
        finishing.notes.push_back("stitching: no stitches");
        return;
    }
    OrientationRow const& o = orientationOf(componentOrientation("Stitching"));
    Edge const reference = edgeNamed(dom::attribute(stitching, Names::atr_ReferenceEdge), Edge::Left);
    finishing.stitchType = type;
    finishing.stitches = stitches;
    finishing.stitchEdge = edgeSeenBy(o, reference);
    finishing.stitchCorner = cornerSeenBy(o, reference);
    if (type == "Saddle") finishing.stitchEdge = finishing.folded ? finishing.foldEdge : finishing.binding;
}

// The pattern on the HoleReferenceEdge (Left when none) of the punch's frame, turned back by
// the hole making component's orientation.
void Reader::readHoles(Finishing& finishing) const
{
    Element const* holes = resource(Names::elm_HoleMakingParams);
    if (holes == nullptr) return;
    finishing.holeType = dom::attribute(holes, Names::atr_HoleType);
    Edge const reference = edgeNamed(dom::attribute(holes, Names::atr_HoleReferenceEdge), Edge::Left);
    finishing.holeEdge = edgeSeenBy(orientationOf(componentOrientation("HoleMaking")), reference);
    if (HoleRow const* row = lookup(kHoles, std::string_view(finishing.holeType))) {
        finishing.holes.assign(row->centres, row->centres + row->count);
    }
}

// Crease elements where their relative (or absolute) start and working path put them; a crease
// pattern of the fold catalogue where that entry's folds lie.
void Reader::readCreases(Finishing& finishing) const
{
    Element const* creasing = resource(Names::elm_CreasingParams);
    if (creasing == nullptr) return;
    std::string const condition = generalId(creasing, Names::ext_CreaseCondition);
    finishing.creaseCondition = condition.empty() ? "creased" : condition;
    dom::forEachChild(
        creasing,
        [&](Element const* crease) {
            std::vector<double> start = numbers(dom::attribute(crease, Names::atr_RelativeStartPosition));
            std::vector<double> path = numbers(dom::attribute(crease, Names::atr_RelativeWorkingPath));
            if (start.size() < 2 || path.size() < 2) {
                start = numbers(dom::attribute(crease, Names::atr_StartPosition));
                path = numbers(dom::attribute(crease, Names::atr_WorkingPath));
                if (start.size() < 2 || path.size() < 2 || finishing.flat.width <= 0 || finishing.flat.height <= 0) return;
                start = {start[0] / finishing.flat.width, start[1] / finishing.flat.height};
            }
            FoldLine line;
            line.vertical = path[0] == 0;
            // JDF's y runs upwards from the bottom edge.
            line.at = line.vertical ? start[0] : 1 - start[1];
            if (path[0] == 0 || path[1] == 0) finishing.creases.push_back(line);
        },
        Names::elm_Crease);
    std::string const catalog = generalId(creasing, Names::ext_FoldCatalog);
    if (catalog.empty()) return;
    if (catalog == finishing.foldCatalog && !finishing.folds.empty()) {
        finishing.creases.insert(finishing.creases.end(), finishing.folds.begin(), finishing.folds.end());
    } else if (FoldRow const* row = lookup(kFolds, std::string_view(catalog))) {
        std::vector<FoldLine> const lines = catalogueLines(*row, orientationOf(componentOrientation("Folding")));
        finishing.creases.insert(finishing.creases.end(), lines.begin(), lines.end());
    }
}

// The cover is glued to the spine, the left edge of the cover applier's frame, turned back by
// the cover application component's orientation.
void Reader::readCoverApplication(Finishing& finishing) const
{
    if (resource(Names::elm_CoverApplicationParams) == nullptr) return;
    finishing.glued = true;
    finishing.glueEdge = edgeSeenBy(orientationOf(componentOrientation("CoverApplication")), Edge::Left);
}

// What the document's binding edge and its finishing say of one product in different ways; and
// a booklet that no process of the job folds or binds.
void Reader::readDisagreements(Finishing& finishing) const
{
    bool const booklet = dom::attribute(layoutPreparation_, Names::atr_PageDistributionScheme) == "Saddle";
    if (booklet && !finishing.folded && finishing.stitchType.empty() && !finishing.glued) {
        finishing.notes.insert(finishing.notes.begin(), "imposed as a booklet; not folded or bound by this job");
    }
    if (finishing.stitchType == "Saddle" && !finishing.folded) {
        finishing.disagreements.push_back("saddle stitched on the " + edgeName(finishing.stitchEdge) +
                                          " edge, but no process of the job folds the sheet");
    }
    if (finishing.bindingEdge.empty()) return;
    std::string const bound = ", the binding edge on the " + edgeName(finishing.binding) + " (BindingEdge)";
    auto differs = [&](std::string const& what, Edge edge, std::string const& source) {
        if (edge != finishing.binding) {
            finishing.disagreements.push_back(what + " on the " + edgeName(edge) + " edge (" + source + ")" + bound);
        }
    };
    if (booklet && finishing.folded) differs("the booklet's fold", finishing.foldEdge, "the folds");
    if (finishing.stitchType == "Side") {
        differs("stitches", finishing.stitchEdge,
                "the stitching's orientation, " + orientationText(componentOrientation("Stitching")));
    }
    if (finishing.stitchType == "Corner" && !cornerOn(finishing.stitchCorner, finishing.binding)) {
        finishing.disagreements.push_back("the corner stitch in the " + cornerName(finishing.stitchCorner) +
                                          " corner (the stitching's orientation, " +
                                          orientationText(componentOrientation("Stitching")) + ")" + bound);
    }
    if (!finishing.holeType.empty()) {
        differs("holes", finishing.holeEdge,
                "the hole making's orientation, " + orientationText(componentOrientation("HoleMaking")));
    }
    if (finishing.glued) {
        differs("the glued spine", finishing.glueEdge,
                "the cover application's orientation, " + orientationText(componentOrientation("CoverApplication")));
    }
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
