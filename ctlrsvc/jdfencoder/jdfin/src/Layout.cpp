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

// The leafing edge whose booklet turns every other cell.
constexpr BindingEdgeRow const* kTurnedBookletEdge =
    JDF::lookupBy(kBindingEdges, &BindingEdgeRow::bookletCellRotate, true);
static_assert(kTurnedBookletEdge->bookletCellRotate, "a booklet's turned cells have their leafing edge");

// Values outside the tables, for marks whose position the document does not give.
constexpr auto kNoEdgePosition = static_cast<ts::EdgePosition>(4);
constexpr auto kNoEdgeAlignment = static_cast<ts::EdgeAlignment>(3);
constexpr auto kNoPageNumberLocation = static_cast<ro::PageNumberLocation>(6);
constexpr auto kUnlistedLeafingEdge = static_cast<ts::LeafingEdge>(6);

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

GridSize gridOfText(std::optional<std::string> const& text)
{
    if (!text) return {};
    std::optional<std::pair<double, double>> const pair = numberPair(*text);
    if (pair) return {clampedInt(pair->first), clampedInt(pair->second)};
    // StepRepeat: "x y 1".
    std::optional<std::pair<double, double>> const first =
        numberPair(text->substr(0, text->rfind(' ')));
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

    std::optional<std::string> const sides = take(*params, "Sides");
    if (sides == std::optional<std::string>("TwoSidedFlipY")) {
        misc().setPlexity(ts::Plexity::Duplex);
    } else if (sides == std::optional<std::string>("TwoSidedFlipX")) {
        misc().setPlexity(ts::Plexity::Duplex);
        finishing().setBindingEdge(ts::BindingEdge::Top);
    }
    if (take(*params, "Rotate") == std::optional<std::string>("Rotate180")) {
        misc().setRotate180(ts::Rotate180::On);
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

    std::optional<std::string> const creep = take(*params, JDFStrings::atr_CreepValue);
    if (creep == std::optional<std::string>("INF INF")) {
        misc().setCreepCompensation(ts::CreepCompensation::Positive);
    } else if (creep == std::optional<std::string>("-INF -INF")) {
        misc().setCreepCompensation(ts::CreepCompensation::Negative);
    }
    if (creep) {
        for (char const* name : {JDFStrings::atr_Gutter, JDFStrings::atr_VerticalCreep,
                                 JDFStrings::atr_HorizontalCreep}) {
            take(*params, name);
        }
    }
    readFolding(*params);
    if (Element const* fit = markup_.child(*params, "FitPolicy")) {
        fit->used = true;
        if (SizePolicyRow const* row = rowRead(kSizePolicies, &SizePolicyRow::sizePolicy, take(*fit, "SizePolicy"),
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
    BindingEdgeRow const* row = rowRead(kBindingEdges,
                                        booklet ? &BindingEdgeRow::bookletBindingEdge : &BindingEdgeRow::bindingEdge,
                                        take(params, "BindingEdge"), JDF::JDFLayoutPreparationParams::BindingEdgeOf);
    if (row == nullptr) return;
    if (booklet && kTurnedBookletEdge->bookletBindingEdge == row->bookletBindingEdge &&
        take(params, JDFStrings::ext_CellRotate) == std::optional<std::string>(kBookletCellRotate)) {
        row = kTurnedBookletEdge;
    }
    misc().setLeafingEdge(row->key);
}

void TicketReader::readImposition(Element const& params)
{
    GridSize const numberUp = gridOfText(take(params, "NumberUp"));
    GridSize const stepRepeat = gridOfText(take(params, "StepRepeat"));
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
                    return;
                }
            }
        }
    }
    if (turned) misc().setLayoutSameUp(mode);
}

void TicketReader::readFolding(Element const& params)
{
    std::optional<std::string> const order = take(params, "FinishingOrder");
    if (!order) return;
    bool const flipped = !booklet_ && take(params, "PresentationDirection") ==
                                          std::optional<std::string>("XyZ");
    finishing().setFoldPrintSide(flipped ? ts::FoldPrintSide::Flipped
                                         : static_cast<ts::FoldPrintSide>(0));
    if (*order == "GatherFold") finishing().setFoldScope(ts::FoldScope::Set);
}

void TicketReader::readPageCell(Element const& params, bool booklet)
{
    Element const* cell = markup_.child(params, "PageCell");
    Element const* shift = cell != nullptr ? markup_.child(*cell, "ImageShift") : nullptr;
    if (shift == nullptr) return;
    cell->used = true;
    shift->used = true;
    std::optional<std::string> const front = take(*shift, "ShiftFront");
    std::optional<std::string> const back = take(*shift, "ShiftBack");
    std::optional<std::pair<double, double>> const frontShift =
        front ? numberPair(*front) : std::nullopt;
    std::optional<std::pair<double, double>> const backShift =
        back ? numberPair(*back) : std::nullopt;
    if (frontShift && backShift) {
        misc().setXshiftFront(tenthsOfPoints(frontShift->first));
        misc().setYshiftFront(tenthsOfPoints(frontShift->second));
        misc().setXshiftBack(tenthsOfPoints(backShift->first));
        misc().setYshiftBack(tenthsOfPoints(backShift->second));
    }
    PositionXRow const* x =
        rowRead(kPositionsX, &PositionXRow::positionX, take(*shift, "PositionX"), JDF::JDFImageShift::PositionXOf);
    PositionYRow const* y =
        rowRead(kPositionsY, &PositionYRow::positionY, take(*shift, "PositionY"), JDF::JDFImageShift::PositionYOf);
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
    std::optional<std::string> position;
    std::optional<std::string> justification;
    if (deviceMark != nullptr) {
        deviceMark->used = true;
        position = take(*deviceMark, JDFStrings::atr_MarkPosition);
        justification = take(*deviceMark, JDFStrings::atr_MarkJustification);
    }
    auto const* edge = rowRead(kMarkPositions, &MarkPositionRow::markPosition, position);
    auto const* align = rowRead(kMarkJustifications, &MarkJustificationRow::markJustification, justification);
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
        id->used = true;
        std::string const usage = take(*id, JDFStrings::atr_IDUsage).value_or("");
        ids[usage] = take(*id, JDFStrings::atr_IDValue).value_or("");
    }
    if (ids.count(JDFStrings::ext_PageNumber) != 0) {
        ro::PageNumberSettings numbers;
        numbers.setStartingNumber(wholeNumber(ids[JDFStrings::ext_PageNumber]).value_or(0));
        numbers.setPrefix(ids[JDFStrings::ext_Prefix]);
        numbers.setSuffix(ids[JDFStrings::ext_Suffix]);
        numbers.setLocation(kNoPageNumberLocation);
        for (PageNumberLocationRow const& row : kPageNumberLocations) {
            if (position == std::optional<std::string>(row.markPosition) &&
                justification == std::optional<std::string>(row.markJustification)) {
                numbers.setLocation(row.key);
            }
        }
        misc().setPageNumbers(numbers);
    } else if (ids.count("vyr:InfoBar") != 0) {
        take(*field, JDFStrings::atr_DescriptiveName);
        misc().setInformationBarActive(true);
        misc().setInformationBarName(ids["vyr:InfoBar"]);
        misc().setInformationBarEdgePosition(edgePosition);
        misc().setInformationBarEdgeAlignment(edgeAlignment);
    }
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
