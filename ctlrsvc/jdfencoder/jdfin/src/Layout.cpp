// Layout preparation and marks read back: sides, rotation, multiple-up, same-up and booklet
// imposition, binding edge, creep, folding order, fit policy, page cell, and the layout marks.
#include <map>

#include "Reader.h"
#include "jdf/JDFStrings.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;
namespace ro = iface::renderobjects;

namespace {

bool operator==(GridSize a, GridSize b) { return a.X == b.X && a.Y == b.Y; }

constexpr int kImageCounts[] = {1, 2, 4, 6, 9, 16};

// The sides of the layout as read: two-sided, and flipped about the top edge.
struct SidesRow {
    char const* sides;
    bool duplex;
    bool top;
};
constexpr SidesRow kSides[] = {
    {"OneSidedFront", false, false},
    {"TwoSidedFlipY", true, false},
    {"TwoSidedFlipX", true, true},
};

// The rotations of the layout as read: turned by a half or not.
struct RotateRow {
    char const* rotate;
    bool turned;
};
constexpr RotateRow kRotates[] = {{"Rotate0", false}, {"Rotate180", true}};

// The creep values as read.
struct CreepRow {
    char const* creep;
    ts::CreepCompensation key;
};
constexpr CreepRow kCreeps[] = {
    {"INF INF", ts::CreepCompensation::Positive},
    {"-INF -INF", ts::CreepCompensation::Negative},
};

// The leafing edge whose booklet turns every other cell.
constexpr BindingEdgeRow const* kTurnedBookletEdge =
    JDF::lookupBy(kBindingEdges, &BindingEdgeRow::bookletCellRotate, true);
static_assert(kTurnedBookletEdge->bookletCellRotate, "a booklet's turned cells have their leafing edge");

// The identifier of a job field that names the information bar.
constexpr char const* kInformationBarUsage = "vyr:InfoBar";

// Values outside the tables, for marks whose position the document does not give.
constexpr auto kNoEdgePosition = static_cast<ts::EdgePosition>(4);
constexpr auto kNoEdgeAlignment = static_cast<ts::EdgeAlignment>(3);
constexpr auto kNoPageNumberLocation = static_cast<ro::PageNumberLocation>(6);
constexpr auto kUnlistedLeafingEdge = static_cast<ts::LeafingEdge>(6);

// The identifiers of a job field that the page numbers and the information bar are read from.
constexpr std::string_view kJobFieldUsages[] = {JDFStrings::ext_PageNumber, JDFStrings::ext_Prefix,
                                                JDFStrings::ext_Suffix, kInformationBarUsage};

// The finishing orders of a fold: of the gathered set, or of each sheet before gathering.
constexpr std::string_view kGatheredFold = "GatherFold";
constexpr std::string_view kFinishingOrders[] = {kGatheredFold, "FoldGather"};

// The presentation of a fold printed flipped.
constexpr std::string_view kFlippedPresentation = "XyZ";

GridSize gridOf(int images, bool& portrait)
{
    for (NupGridRow const& row : kNupGrids) {
        if (row.key != images) continue;
        GridSize const grid = portrait ? row.portrait : row.other;
        if (row.swapsOrientation) portrait = !portrait;
        return grid;
    }
    return {};
}

GridSize gridOfText(Attribute const* attribute)
{
    if (attribute == nullptr) return {};
    std::string_view const text = attribute->value;
    std::optional<std::pair<double, double>> const pair = numberPair(text);
    if (pair) return {clampedInt(pair->first), clampedInt(pair->second)};
    // StepRepeat: "x y 1".
    std::optional<std::pair<double, double>> const first = numberPair(text.substr(0, text.rfind(' ')));
    if (first) return {clampedInt(first->first), clampedInt(first->second)};
    return {};
}

std::string valueOr(Element const& element, char const* name)
{
    Attribute const* attribute = element.find(name);
    return attribute != nullptr ? std::string(attribute->value) : std::string();
}

}  // namespace

void TicketReader::readLayoutPreparationParams()
{
    Element const* params = resource(JDFStrings::elm_LayoutPreparationParams);
    if (params == nullptr) return;
    takeStructure(*params);
    linksOf(*params);

    if (SidesRow const* sides = takeRow(params->find("Sides"), kSides, &SidesRow::sides)) {
        if (sides->duplex) misc().setPlexity(ts::Plexity::Duplex);
        if (sides->top) finishing().setBindingEdge(ts::BindingEdge::Top);
    }
    if (RotateRow const* rotate = takeRow(params->find("Rotate"), kRotates, &RotateRow::rotate)) {
        if (rotate->turned) misc().setRotate180(ts::Rotate180::On);
    }
    booklet_ = valueOr(*params, "PresentationDirection") == JDFStrings::atr_FoldCatalog &&
               valueOr(*params, JDFStrings::atr_FoldCatalog) == "F4-1" &&
               valueOr(*params, "PageDistributionScheme") == "Saddle" &&
               valueOr(*params, "PageOrder") == "Reader";
    if (booklet_) {
        for (char const* name : {"PresentationDirection", JDFStrings::atr_FoldCatalog,
                                 "PageDistributionScheme", "PageOrder", "vyr:SidesAfterFolding"}) {
            take(*params, name);
        }
        misc().setBooklet(static_cast<ts::Booklet>(2));
    }
    readBinding(*params, booklet_);
    readImposition(*params);

    if (CreepRow const* creep = takeRow(params->find(JDFStrings::atr_CreepValue), kCreeps, &CreepRow::creep)) {
        misc().setCreepCompensation(creep->key);
        for (char const* name : {JDFStrings::atr_Gutter, JDFStrings::atr_VerticalCreep,
                                 JDFStrings::atr_HorizontalCreep}) {
            take(*params, name);
        }
    }
    readFolding(*params);
    if (Element const* fit = markup_.child(*params, "FitPolicy")) {
        fit->used = true;
        if (SizePolicyRow const* row = takeRow(fit->find("SizePolicy"), kSizePolicies, &SizePolicyRow::sizePolicy,
                                               JDF::JDFFitPolicy::SizePolicyOf)) {
            misc().setFitToPage(row->key);
        }
    }
    readPageCell(*params, booklet_);
}

void TicketReader::readBinding(Element const& params, bool booklet)
{
    // The leafing edge that writes the binding edge read, the first of the table's; on a booklet
    // the turned cells tell the turned edge from the plain one.
    BindingEdgeRow const* row = takeRow(params.find("BindingEdge"), kBindingEdges,
                                        booklet ? &BindingEdgeRow::bookletBindingEdge : &BindingEdgeRow::bindingEdge,
                                        JDF::JDFLayoutPreparationParams::BindingEdgeOf);
    if (row == nullptr) return;
    if (booklet && kTurnedBookletEdge->bookletBindingEdge == row->bookletBindingEdge &&
        take(params, JDFStrings::ext_CellRotate) == std::optional<std::string>(kBookletCellRotate)) {
        row = kTurnedBookletEdge;
    }
    misc().setLeafingEdge(row->key);
}

void TicketReader::readImposition(Element const& params)
{
    Attribute const* const grids[] = {params.find("NumberUp"), params.find("StepRepeat")};
    GridSize const numberUp = gridOfText(grids[0]);
    GridSize const stepRepeat = gridOfText(grids[1]);
    // The grids are taken where a multiple-up and same-up writes them, else left out.
    auto const settleGrids = [&grids](bool placed) {
        for (Attribute const* grid : grids) {
            if (grid != nullptr) settle(*grid, placed);
        }
    };
    ts::LayoutSameUp mode = ts::LayoutSameUp::SameUp;
    bool turned = false;
    for (Element const* id : markup_.children(params, JDFStrings::elm_GeneralID)) {
        if (valueOr(*id, JDFStrings::atr_IDUsage) != JDFStrings::ext_StepRepeatRotate180) continue;
        if (auto const* row = rowRead(kTurnedColumns, &TurnedColumnsRow::columns, take(*id, JDFStrings::atr_IDValue))) {
            id->used = true;
            take(*id, JDFStrings::atr_IDUsage);
            mode = row->key;
            turned = true;
        }
    }
    // A booklet doubles the columns when bound on the left or right, otherwise the rows. Rows
    // under no binding edge are a leafing edge of None; under a left one, a leafing edge
    // outside the table (written as the left edge).
    ts::LeafingEdge const edge =
        misc_.hasLeafingEdge() ? misc_.getLeafingEdge() : ts::LeafingEdge::Left;
    bool const across = edge == ts::LeafingEdge::Left || edge == ts::LeafingEdge::Right;
    std::optional<ts::LeafingEdge> alternative;
    if (booklet_ && !misc_.hasLeafingEdge()) alternative = ts::LeafingEdge::None;
    if (booklet_ && misc_.hasLeafingEdge() && edge == ts::LeafingEdge::Left) {
        alternative = kUnlistedLeafingEdge;
    }
    Attribute const* positionY = nullptr;
    if (Element const* cell = markup_.child(params, "PageCell")) {
        if (Element const* shift = markup_.child(*cell, "ImageShift")) {
            positionY = shift->find("PositionY");
        }
    }
    // A booklet on landscape media puts the spine across the height.
    bool const landscapeFirst =
        booklet_ && jobMedia_ != nullptr && positionY != nullptr &&
        JDF::JDFImageShift::PositionYOf(positionY->value) == JDF::JDFImageShift::PositionY_Spine;
    for (bool const portrait : {!landscapeFirst, landscapeFirst}) {
        if (!portrait && jobMedia_ == nullptr) continue;
        for (std::size_t a = 0; a < (alternative ? 2 : 1); ++a) {
            for (int nUp : kImageCounts) {
                for (int sameUp : kImageCounts) {
                    bool sheetPortrait = portrait;
                    GridSize grid = nUp > 1 ? gridOf(nUp, sheetPortrait) : GridSize{};
                    if (booklet_) (a == 0 && across ? grid.X : grid.Y) *= 2;
                    GridSize const same = sameUp > 1 ? gridOf(sameUp, sheetPortrait) : GridSize{};
                    grid.X *= same.X;
                    grid.Y *= same.Y;
                    if (!(grid == numberUp) || !(same == stepRepeat)) continue;
                    if (!portrait) media().setMediaOrientation(ts::Orientation::Landscape);
                    if (a == 1) misc().setLeafingEdge(*alternative);
                    if (nUp > 1) {
                        misc().setLayoutNUp(ts::LayoutNUp::True);
                        misc().setNumberNUpImages(nUp);
                    }
                    if (sameUp > 1 || turned) misc().setLayoutSameUp(mode);
                    if (sameUp > 1) misc().setNumberSameUpImages(sameUp);
                    settleGrids(true);
                    return;
                }
            }
        }
    }
    settleGrids(false);
    if (turned) misc().setLayoutSameUp(mode);
}

void TicketReader::readFolding(Element const& params)
{
    std::optional<std::string> const order = takePlaced(params.find("FinishingOrder"), [](std::string_view text) {
        return isOneOf(text, kFinishingOrders);
    });
    if (!order) return;
    bool const flipped =
        !booklet_ && takenIf(params.find("PresentationDirection"), [](std::string_view direction) {
                         return direction == kFlippedPresentation;
                     });
    finishing().setFoldPrintSide(flipped ? ts::FoldPrintSide::Flipped
                                         : static_cast<ts::FoldPrintSide>(0));
    if (*order == kGatheredFold) finishing().setFoldScope(ts::FoldScope::Set);
}

void TicketReader::readPageCell(Element const& params, bool booklet)
{
    Element const* cell = markup_.child(params, "PageCell");
    Element const* shift = cell != nullptr ? markup_.child(*cell, "ImageShift") : nullptr;
    if (shift == nullptr) return;
    cell->used = true;
    shift->used = true;
    Attribute const* const shifts[] = {shift->find("ShiftFront"), shift->find("ShiftBack")};
    std::optional<std::pair<double, double>> const frontShift =
        shifts[0] != nullptr ? numberPair(shifts[0]->value) : std::nullopt;
    std::optional<std::pair<double, double>> const backShift =
        shifts[1] != nullptr ? numberPair(shifts[1]->value) : std::nullopt;
    // Read as a pair: both taken, or both left out.
    for (Attribute const* side : shifts) {
        if (side != nullptr) settle(*side, frontShift && backShift);
    }
    if (frontShift && backShift) {
        misc().setXshiftFront(tenthsOfPoints(frontShift->first));
        misc().setYshiftFront(tenthsOfPoints(frontShift->second));
        misc().setXshiftBack(tenthsOfPoints(backShift->first));
        misc().setYshiftBack(tenthsOfPoints(backShift->second));
    }
    PositionXRow const* x =
        takeRow(shift->find("PositionX"), kPositionsX, &PositionXRow::positionX, JDF::JDFImageShift::PositionXOf);
    PositionYRow const* y =
        takeRow(shift->find("PositionY"), kPositionsY, &PositionYRow::positionY, JDF::JDFImageShift::PositionYOf);
    ts::MediaType const type = media_.hasMediaType() ? media_.getMediaType() : ts::MediaType(0);
    bool const tabs = jobMedia_ != nullptr && (type == kTabMediaType || type == kTabMediaTypeWithPrint);
    // Tab media put the image at the spine along the height when they are taller than the
    // limit: a height of its own where the media give none (no Dimension without a width).
    if (tabs && y != nullptr && y->key == ts::Yalignment::Spine && !media_.hasMediaSizeHeight()) {
        media().setMediaSizeHeight(kTabMediaMaxSpineHeight + 1);
    }
    if (tabs || booklet || jobMedia_ == nullptr || x == nullptr || y == nullptr) return;
    if (x->key == ts::Xalignment::Center && y->key == ts::Yalignment::Center) return;
    misc().setXalignFront(x->key);
    misc().setYalignFront(y->key);
    misc().setXalignBack(ts::Xalignment::Center);
    noteDefault("misc.xalignBack, misc.yalignBack", "Center: the document gives the front's only");
    misc().setYalignBack(ts::Yalignment::Center);
}

// ---- marks ----

void TicketReader::readLayout()
{
    Element const* layout = resource(JDFStrings::elm_Layout);
    if (layout == nullptr) return;
    takeStructure(*layout);
    linksOf(*layout);
    for (Element const* markObject : markup_.children(*layout, JDFStrings::elm_MarkObject)) {
        markObject->used = true;
        readMarks(*markObject);
    }
}

void TicketReader::readMarks(Element const& markObject)
{
    Element const* deviceMark = markup_.child(markObject, JDFStrings::elm_DeviceMark);
    MarkPositionRow const* edge = nullptr;
    MarkJustificationRow const* align = nullptr;
    if (deviceMark != nullptr) {
        deviceMark->used = true;
        edge = takeRow(deviceMark->find(JDFStrings::atr_MarkPosition), kMarkPositions, &MarkPositionRow::markPosition);
        align = takeRow(deviceMark->find(JDFStrings::atr_MarkJustification), kMarkJustifications,
                        &MarkJustificationRow::markJustification);
    }
    ts::EdgePosition const edgePosition = edge != nullptr ? edge->key : kNoEdgePosition;
    ts::EdgeAlignment const edgeAlignment = align != nullptr ? align->key : kNoEdgeAlignment;

    if (Element const* strip = markup_.child(markObject, JDFStrings::elm_ColorControlStrip)) {
        strip->used = true;
        misc().setColorBarActive(true);
        misc().setColorBarName(take(*strip, JDFStrings::atr_DescriptiveName).value_or(""));
        misc().setColorBarEdgePosition(edgePosition);
        misc().setColorBarEdgeAlignment(edgeAlignment);
    }
    std::vector<Element const*> const cutMarks = markup_.children(markObject, JDFStrings::elm_CutMark);
    for (Element const* cutMark : cutMarks) {
        cutMark->used = true;
        take(*cutMark, JDFStrings::atr_MarkType);
        cutMarks_ = true;
    }
    Element const* field = markup_.child(markObject, JDFStrings::elm_JobField);
    if (field == nullptr) return;
    field->used = true;
    std::map<std::string, std::string> ids;
    for (Element const* id : markup_.children(*field, JDFStrings::elm_GeneralID)) {
        std::string const usage = valueOr(*id, JDFStrings::atr_IDUsage);
        // Identifiers of other usages are left out.
        if (!isOneOf(usage, kJobFieldUsages)) continue;
        id->used = true;
        take(*id, JDFStrings::atr_IDUsage);
        ids[usage] = take(*id, JDFStrings::atr_IDValue).value_or("");
    }
    if (ids.count(JDFStrings::ext_PageNumber) != 0) {
        ro::PageNumberSettings numbers;
        numbers.setStartingNumber(wholeNumber(ids[JDFStrings::ext_PageNumber]).value_or(0));
        numbers.setPrefix(ids[JDFStrings::ext_Prefix]);
        numbers.setSuffix(ids[JDFStrings::ext_Suffix]);
        numbers.setLocation(kNoPageNumberLocation);
        for (PageNumberLocationRow const& row : kPageNumberLocations) {
            if (edge != nullptr && align != nullptr && std::string_view(row.markPosition) == edge->markPosition &&
                std::string_view(row.markJustification) == align->markJustification) {
                numbers.setLocation(row.key);
            }
        }
        misc().setPageNumbers(numbers);
    } else if (ids.count(kInformationBarUsage) != 0) {
        take(*field, JDFStrings::atr_DescriptiveName);
        misc().setInformationBarActive(true);
        misc().setInformationBarName(ids[kInformationBarUsage]);
        misc().setInformationBarEdgePosition(edgePosition);
        misc().setInformationBarEdgeAlignment(edgeAlignment);
    }
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
