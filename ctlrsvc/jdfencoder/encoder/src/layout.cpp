// Layout and imposition: page program ranges and their partitions, layout preparation,
// multiple-up, same-up and booklet imposition, cover partitions and insert sheets, layout marks.
#include <algorithm>
#include <climits>
#include <limits>

#include "JDFEncoder.h"
#include "jdf/Lookup.h"
#include "ticketmapping/Mappings.h"
#include "Trace.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {

using namespace JDF;
using namespace iface::ticketmapping;

// ---- page program ranges ----

vWString getRunIndexRange(int first, int last)
{
    return vWString{WString(first), WString(L"~"), WString(last)};
}

vWString getRunIndex(ts::PageRangeSettings const& range)
{
    bool const hasStart = range.hasPageRangeStart();
    bool const hasEnd = range.hasPageRangeEnd();
    if (hasStart && hasEnd) return getRunIndexRange(range.getPageRangeStart(), range.getPageRangeEnd());
    if (hasStart) return vWString{WString(range.getPageRangeStart())};
    if (hasEnd) return vWString{WString(range.getPageRangeEnd())};
    return vWString();
}

vWString getRunIndexWithoutCover(std::vector<ts::PageRangeSettings> const& pageProgram,
                                 ts::Cover cover)
{
    int first = 0;
    int last = -1;
    for (ts::PageRangeSettings const& range : pageProgram) {
        if (!range.hasMisc()) continue;
        ts::UncategorizedSettings const& misc = range.getMisc();
        if (!misc.hasCoverSubset() || misc.getCoverSubset() != cover ||
            range.getPageRangeType() != ts::SubsetFlag::Printed) {
            continue;
        }
        // Pages are ints; a sum beyond their range is held at its end instead of overflowing.
        auto const pageNumber = [](long long page) {
            return static_cast<int>(std::clamp<long long>(page, INT_MIN, INT_MAX));
        };
        if (cover == ts::Cover::Back) {
            // The body ends before the back cover ...
            last = pageNumber(static_cast<long long>(range.getPageRangeStart()) - 1);
        } else {
            // ... and starts after the front cover.
            first = pageNumber(static_cast<long long>(range.getPageCount()) + range.getPageRangeStart());
        }
    }
    return getRunIndexRange(first, last);
}

void setRunIndexPartitionKeys(JDFResource& resource)
{
    resource.SetAttribute(JDFStrings::atr_PartIDKeys, JDFStrings::atr_RunIndex, WString::emptyStr);
}

namespace {

// Both writers of a RunIndex go through this one conversion, so equal ranges give equal texts and
// the duplicate test can compare strings.
WString runIndexText(vWString const& runIndex)
{
    return WString(runIndex, WString::blank, WString::emptyStr, WString::emptyStr);
}

}  // namespace

void setRunIndex(KElement& partition, vWString const& runIndex)
{
    partition.SetAttribute(JDFStrings::atr_RunIndex, runIndexText(runIndex), WString::emptyStr);
}

// Returns a null resource if the range repeats an earlier RunIndex, so callers must test the
// result before they use it. The set of written texts belongs to the caller and grows with each
// partition.
JDFResource JDFEncoder::appendRunIndexPartition(JDFResource& resource, vWString const& runIndex,
                                                RunIndexTexts& written)
{
    // Two sibling partitions of the same RunIndex (two ranges without page numbers, say) could
    // not be told apart by any device: the first range in page program order keeps it.
    WString text = runIndexText(runIndex);
    // Test and record are one step: insert reports through its second member whether the text was
    // new.
    if (!written.insert(text).second) {
        JDFENC_TRACE("Page range repeats the RunIndex of an earlier one: no partition.");
        return JDFResource();
    }
    // A JDF partition is a child with the same element name as its parent, so the name is taken
    // from the resource itself.
    JDFResource partition(resource.AppendElement(resource.GetNodeName(), WString::emptyStr));
    partition.SetAttribute(JDFStrings::atr_RunIndex, text, WString::emptyStr);
    return partition;
}

// ---- layout preparation ----

namespace {

using LPP = JDFLayoutPreparationParams;

// Plexity: two-sided or not. The values that no job means are unexpected rather than unsupported.
struct PlexityRow {
    ts::Plexity key;
    bool duplex;
    char const* trace;  // null: the value is used silently
};
constexpr PlexityRow kPlexities[] = {
    {ts::Plexity::Simplex, false, nullptr},
    {ts::Plexity::Duplex, true, nullptr},
    {ts::Plexity(0), false, "Unexpected plexity value"},
    {ts::Plexity(3), false, "Unexpected plexity value"},
};

// The axis about which the back side of a two-sided sheet is flipped.
struct BackFlipRow {
    ts::BindingEdge key;
    bool yFlip;
};
constexpr BackFlipRow kBackFlips[] = {
    {ts::BindingEdge::Top, false},
    {ts::BindingEdge::Left, true},
};

struct RotateRow {
    ts::Rotate180 key;
    int rotate;
};
constexpr RotateRow kRotates[] = {
    {ts::Rotate180::On, LPP::Rotate_Rotate180},
    {ts::Rotate180::Off, LPP::Rotate_Rotate0},
};

// Media orientation as the imposition and the page cell use it.
struct LayoutOrientationRow {
    ts::Orientation key;
    ts::Orientation used;
    char const* trace;  // null: the value is used silently
};
// The used column holds nothing but Portrait and Landscape. Later code relies on that when it
// tests for Portrait and treats the rest as landscape.
constexpr LayoutOrientationRow kLayoutOrientations[] = {
    {ts::Orientation::Unknown, ts::Orientation::Portrait,
     "Unknown Orientation : defaults to portrait"},
    {ts::Orientation::Portrait, ts::Orientation::Portrait, nullptr},
    {ts::Orientation::Landscape, ts::Orientation::Landscape, nullptr},
    {ts::Orientation::ReversePortrait, ts::Orientation::Portrait,
     "Reverse Portrait Orientation : defaults to portrait"},
    {ts::Orientation::ReverseLandscape, ts::Orientation::Portrait,
     "Reverse Landscape Orientation : defaults to portrait"},
    {ts::Orientation::AsContent, ts::Orientation::Portrait,
     "As Content Orientation : defaults to portrait"},
};

// LayoutNUp: whether the job asks for multiple-up.
struct NUpRow {
    ts::LayoutNUp key;
    bool nUp;
};
constexpr NUpRow kNUps[] = {
    {ts::LayoutNUp(0), false},
    {ts::LayoutNUp::True, true},
    {ts::LayoutNUp::False, false},
};

// Same-up modes: whether the mode repeats pages (and takes the same-up count).
struct SameUpModeRow {
    ts::LayoutSameUp key;
    bool repeats;
};
constexpr SameUpModeRow kSameUpModes[] = {
    {ts::LayoutSameUp(0), false},
    {ts::LayoutSameUp(1), false},
    {ts::LayoutSameUp::SameUp, true},
    {ts::LayoutSameUp::FlippedOddColumns, true},
    {ts::LayoutSameUp::FlippedEvenColumns, true},
};
// The mode of a ticket that gives none.
constexpr ts::LayoutSameUp kNoSameUpMode = ts::LayoutSameUp(1);

// Booklet: whether the job is one.
struct BookletRow {
    ts::Booklet key;
    bool booklet;
};
constexpr BookletRow kBooklets[] = {
    {ts::Booklet(0), false},
    {ts::Booklet(1), false},
    {ts::Booklet(2), true},
    {ts::Booklet(3), true},
};

// Creep compensation: the creep grows without bound outwards or inwards.
struct CreepRow {
    ts::CreepCompensation key;
    double creep;
};
// Creep settings other than these two have no row, so no creep or gutter attributes are written
// for them.
constexpr CreepRow kCreeps[] = {
    {ts::CreepCompensation::Positive, std::numeric_limits<double>::infinity()},
    {ts::CreepCompensation::Negative, -std::numeric_limits<double>::infinity()},
};

// The folds that write a finishing order; the catalogue folds F4-1 and F6-4 may fold the
// gathered set as a whole.
struct FoldOrderRow {
    ts::FoldMethod key;
    bool catalogueFold;
};
constexpr FoldOrderRow kFoldOrders[] = {
    {ts::FoldMethod::FoldF4_1, true},  {ts::FoldMethod::FoldF6_4, true},
    {ts::FoldMethod::FoldF6_1, false}, {ts::FoldMethod::FoldF8_4, false},
    {ts::FoldMethod::FoldF8_2, false}, {ts::FoldMethod::ZFold, false},
};

// Sides of a sheet: two-sided or one-sided, printed on the back only or on the front, and the
// axis about which the back is flipped.
int determineSides(bool duplex, bool backSideOnly, bool yFlip)
{
    if (duplex) return yFlip ? LPP::Sides_TwoSidedFlipY : LPP::Sides_TwoSidedFlipX;
    if (backSideOnly) return yFlip ? LPP::Sides_OneSidedBackFlipY : LPP::Sides_OneSidedBackFlipX;
    return LPP::Sides_OneSidedFront;
}

// Where the image sits in its page cell.
struct ImagePosition {
    int x = JDFImageShift::PositionX_Center;
    int y = JDFImageShift::PositionY_Center;
};

void setCreep(LPP& params, ts::UncategorizedSettings const& misc)
{
    if (!misc.hasCreepCompensation()) return;
    CreepRow const* row = lookup(kCreeps, misc.getCreepCompensation());
    if (row == nullptr) return;
    JDFIntegerList const creepSteps{0, 2, 4, 6};
    params.SetAttribute(JDFStrings::atr_Gutter, JDFXYPair(0, 0), WString::emptyStr);
    params.SetAttribute(JDFStrings::atr_CreepValue, JDFXYPair(row->creep, row->creep),
                        WString::emptyStr);
    params.SetAttribute(JDFStrings::atr_VerticalCreep, creepSteps, WString::emptyStr);
    params.SetAttribute(JDFStrings::atr_HorizontalCreep, creepSteps, WString::emptyStr);
}

bool isTabMedia(ts::MediaSettings const& media)
{
    if (!media.hasMediaType()) return false;
    ts::MediaType const type = media.getMediaType();
    return type == kTabMediaType || type == kTabMediaTypeWithPrint;
}

// Tab media place the image at the spine: across the width up to a height, along it beyond.
ImagePosition tabMediaPosition(ts::MediaSettings const& media)
{
    ImagePosition position;
    int const height = media.hasMediaSizeHeight() ? media.getMediaSizeHeight() : 0;
    if (height <= kTabMediaMaxSpineHeight) {
        position.x = JDFImageShift::PositionX_Spine;
    } else {
        position.y = JDFImageShift::PositionY_Spine;
    }
    return position;
}

// The front's alignment, when the ticket gives all four alignments.
ImagePosition alignedPosition(ts::UncategorizedSettings const& misc)
{
    ImagePosition position;
    if (!misc.hasXalignFront() || !misc.hasYalignFront() || !misc.hasXalignBack() ||
        !misc.hasYalignBack()) {
        return position;
    }
    if (PositionXRow const* row = lookup(kPositionsX, misc.getXalignFront())) {
        position.x = row->positionX;
    }
    if (PositionYRow const* row = lookup(kPositionsY, misc.getYalignFront())) {
        position.y = row->positionY;
    }
    return position;
}

// The image shifts of front and back, in points; only when the ticket gives all four.
void setImageShifts(JDFImageShift& imageShift, ts::UncategorizedSettings const& misc)
{
    if (!misc.hasXshiftFront() || !misc.hasYshiftFront() || !misc.hasXshiftBack() ||
        !misc.hasYshiftBack()) {
        return;
    }
    JDFXYPair frontShift(static_cast<double>(misc.getXshiftFront()),
                         static_cast<double>(misc.getYshiftFront()));
    frontShift.Scale(kPointsPerTenthMillimetre);
    JDFXYPair backShift(static_cast<double>(misc.getXshiftBack()),
                        static_cast<double>(misc.getYshiftBack()));
    backShift.Scale(kPointsPerTenthMillimetre);
    imageShift.SetShiftFront(frontShift);
    imageShift.SetShiftBack(backShift);
}

}  // namespace

void JDFEncoder::insertLayoutPreparationParams()
{
    JDFENC_TRACE("insertLayoutPreparationParams .. add resource");
    JDFLayoutPreparationParams params(addSharedResource(JDFStrings::elm_LayoutPreparationParams));
    ts::UncategorizedSettings const& misc =
        ticket.hasMisc() ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();
    ts::FinishingSettings const& finishing =
        ticket.hasFinishing() ? ticket.getFinishing() : noRecord<ts::FinishingSettings>();
    ts::MediaSettings const& media =
        ticket.hasMedia() ? ticket.getMedia() : noRecord<ts::MediaSettings>();

    bool const duplex = determineDuplex(misc);
    bool const yFlip = determineBackFlipY(finishing);
    params.SetSides(determineSides(duplex, false, yFlip));
    params.SetRotate(determineRotate(misc));
    ts::Orientation const orientation = determineLayoutOrientation(media);
    int const nUpCount = determineNupCount(misc);
    int const sameUpCount = determineSameUpCount(misc);
    bool const booklet = determineIsBooklet();
    insertMultipleUpSameUpBooklet(
        params, misc.hasLayoutSameUp() ? misc.getLayoutSameUp() : kNoSameUpMode, nUpCount,
        sameUpCount, booklet, orientation,
        misc.hasLeafingEdge() ? misc.getLeafingEdge() : ts::LeafingEdge::Left, duplex);
    if (misc.hasLeafingEdge()) insertBindingEdge(params, misc.getLeafingEdge(), booklet);
    setCreep(params, misc);
    insertFinishingOrder(params, finishing);
    if (misc.hasFitToPage()) insertFitPolicy(params, misc.getFitToPage());
    insertPageCell(params, misc, orientation);
    if (misc.hasCover() && ticket.hasPageProgram()) insertCoverLayouts(params, misc.getCover(), yFlip);
}

bool JDFEncoder::determineDuplex(ts::UncategorizedSettings const& misc)
{
    if (!misc.hasPlexity()) return false;
    PlexityRow const* row = lookup(kPlexities, misc.getPlexity());
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported plexity value");
        return false;
    }
    if (row->trace != nullptr) JDFENC_TRACE("%s", row->trace);
    return row->duplex;
}

bool JDFEncoder::determineBackFlipY(ts::FinishingSettings const& finishing)
{
    if (!finishing.hasBindingEdge()) return true;
    if (BackFlipRow const* row = lookup(kBackFlips, finishing.getBindingEdge())) return row->yFlip;
    JDFENC_TRACE("Unsupported binding edge value");
    return true;
}

int JDFEncoder::determineRotate(ts::UncategorizedSettings const& misc)
{
    if (!misc.hasRotate180()) return LPP::Rotate_Rotate0;
    if (RotateRow const* row = lookup(kRotates, misc.getRotate180())) return row->rotate;
    JDFENC_TRACE("Unsupported rotate180 value");
    return LPP::Rotate_Rotate0;
}

ts::Orientation JDFEncoder::determineLayoutOrientation(ts::MediaSettings const& media)
{
    if (!media.hasMediaOrientation()) return ts::Orientation::Portrait;
    LayoutOrientationRow const* row = lookup(kLayoutOrientations, media.getMediaOrientation());
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported Orientation value");
        return ts::Orientation::Portrait;
    }
    if (row->trace != nullptr) JDFENC_TRACE("%s", row->trace);
    return row->used;
}

int JDFEncoder::determineNupCount(ts::UncategorizedSettings const& misc)
{
    if (!misc.hasLayoutNUp()) return 1;
    NUpRow const* row = lookup(kNUps, misc.getLayoutNUp());
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported NUp value");
        return 1;
    }
    if (!row->nUp) return 1;
    JDFENC_TRACE("NUp value True");
    return misc.hasNumberNUpImages() ? misc.getNumberNUpImages() : 1;
}

int JDFEncoder::determineSameUpCount(ts::UncategorizedSettings const& misc)
{
    if (!misc.hasLayoutSameUp()) return 1;
    SameUpModeRow const* row = lookup(kSameUpModes, misc.getLayoutSameUp());
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported NUp value");
        return 1;
    }
    return row->repeats && misc.hasNumberSameUpImages() ? misc.getNumberSameUpImages() : 1;
}

void JDFEncoder::insertBindingEdge(JDFLayoutPreparationParams& params, ts::LeafingEdge leafingEdge,
                                   bool booklet)
{
    BindingEdgeRow const* row = lookup(kBindingEdges, leafingEdge);
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported document binding edge value");
        params.SetBindingEdge(LPP::BindingEdge_Left);
        return;
    }
    int const bindingEdge = booklet ? row->bookletBindingEdge : row->bindingEdge;
    if (bindingEdge != LPP::BindingEdge_Unknown) params.SetBindingEdge(bindingEdge);
    if (booklet && row->bookletCellRotate) {
        params.SetAttribute(JDFStrings::ext_CellRotate, kBookletCellRotate, WString::emptyStr);
    }
}

void JDFEncoder::insertFinishingOrder(JDFLayoutPreparationParams& params,
                                      ts::FinishingSettings const& finishing)
{
    if (!finishing.hasFoldMethod() || !finishing.hasFoldPrintSide()) return;
    FoldOrderRow const* row = lookup(kFoldOrders, finishing.getFoldMethod());
    if (row == nullptr) return;
    // Whether the booklet rules the presentation is asked only of a flipped fold.
    if (finishing.getFoldPrintSide() == ts::FoldPrintSide::Flipped && !determineIsBooklet()) {
        params.SetPresentationDirection("XyZ");
    }
    bool const gatherFirst = row->catalogueFold && finishing.hasFoldScope() &&
                             finishing.getFoldScope() == ts::FoldScope::Set;
    params.SetFinishingOrder(gatherFirst ? LPP::FinishingOrder_GatherFold
                                         : LPP::FinishingOrder_FoldGather);
}

void JDFEncoder::insertFitPolicy(JDFLayoutPreparationParams& params, ts::FitToPage fitToPage)
{
    JDFFitPolicy fitPolicy = params.AppendFitPolicy();
    fitPolicy.SetSizePolicy(JDFFitPolicy::SizePolicy_ClipToMaxPage);
    if (SizePolicyRow const* row = lookup(kSizePolicies, fitToPage)) {
        fitPolicy.SetSizePolicy(row->sizePolicy);
    } else {
        JDFENC_TRACE("Unsupported fit to page value; fallback to default (ClipToMaxPage)");
    }
}

void JDFEncoder::insertPageCell(JDFLayoutPreparationParams& params,
                                ts::UncategorizedSettings const& misc, ts::Orientation orientation)
{
    // Tab media first, then booklet, then alignment; a ticket without media centres the image.
    ImagePosition position;
    if (ticket.hasMedia()) {
        ts::MediaSettings const& media = ticket.getMedia();
        if (isTabMedia(media)) {
            position = tabMediaPosition(media);
        } else if (determineIsBooklet()) {
            // A booklet's spine runs between the pages: across a portrait sheet, else along it.
            if (orientation == ts::Orientation::Portrait) {
                position.x = JDFImageShift::PositionX_Spine;
            } else {
                position.y = JDFImageShift::PositionY_Spine;
            }
        } else {
            position = alignedPosition(misc);
        }
    }
    JDFImageShift imageShift = params.AppendPageCell().AppendImageShift();
    imageShift.SetPositionX(position.x);
    imageShift.SetPositionY(position.y);
    setImageShifts(imageShift, misc);
}

void JDFEncoder::insertCoverLayouts(JDFLayoutPreparationParams& params, ts::Cover cover, bool yFlip)
{
    CoverPartitions const* row = lookup(kCoverPartitions, cover);
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported ticketsettingsi::Cover");
        return;
    }
    // Front and back share one insert partition.
    JDFLayoutPreparationParams insertPartition;
    if (row->front) {
        insertCoverLayoutPartitions(params, insertPartition, ticket.getPageProgram(),
                                    ts::Cover::Front, yFlip);
    }
    if (row->back) {
        insertCoverLayoutPartitions(params, insertPartition, ticket.getPageProgram(),
                                    ts::Cover::Back, yFlip);
    }
}

// ---- multiple-up, same-up and booklet ----

namespace {

bool isSingleCell(GridSize const& grid) { return grid.X == 1 && grid.Y == 1; }

void swapOrientation(ts::Orientation& orientation)
{
    if (orientation == ts::Orientation::Portrait) {
        orientation = ts::Orientation::Landscape;
    } else if (orientation == ts::Orientation::Landscape) {
        orientation = ts::Orientation::Portrait;
    }
}

}  // namespace

void JDFEncoder::insertMultipleUpSameUpBooklet(JDFLayoutPreparationParams& params,
                                               ts::LayoutSameUp sameUpMode, int nUpCount,
                                               int sameUpCount, bool booklet,
                                               ts::Orientation orientation,
                                               ts::LeafingEdge leafingEdge, bool duplex)
{
    GridSize grid;
    GridSize sameUpGrid;
    determineGridSizes(grid, sameUpGrid, nUpCount, sameUpCount, booklet, orientation, leafingEdge);
    if (!isSingleCell(grid)) {
        params.SetNumberUp(JDFXYPair(static_cast<double>(grid.X), static_cast<double>(grid.Y)));
    }
    if (!isSingleCell(sameUpGrid)) {
        params.SetStepRepeat(JDFIntegerList{sameUpGrid.X, sameUpGrid.Y, 1});
    }

    if (lookup(kSameUpModes, sameUpMode) == nullptr) {
        JDFENC_TRACE("Unsupported NUp Flipped value");
    } else if (TurnedColumnsRow const* row = lookup(kTurnedColumns, sameUpMode)) {
        params.appendGeneralID(WString(JDFStrings::ext_StepRepeatRotate180), WString(row->columns));
    }

    if (booklet) {
        params.SetPresentationDirection(JDFStrings::atr_FoldCatalog);
        params.SetFoldCatalog("F4-1");
        params.SetPageDistributionScheme("Saddle");
        params.SetPageOrder("Reader");
        if (!duplex) {
            params.SetAttribute("vyr:SidesAfterFolding", "OneSidedFront", WString::emptyStr);
        }
    }
}

void JDFEncoder::determineGridSizes(GridSize& nUpGrid, GridSize& sameUpGrid, int nUpCount,
                                    int sameUpCount, bool booklet, ts::Orientation orientation,
                                    ts::LeafingEdge leafingEdge)
{
    if (nUpCount > 1) determineNupGridSize(nUpGrid, nUpCount, orientation);
    if (booklet) {
        // Bound on the left or right, two pages stand side by side; otherwise one above the other.
        if (leafingEdge == ts::LeafingEdge::Left || leafingEdge == ts::LeafingEdge::Right) {
            nUpGrid.X *= 2;
        } else {
            nUpGrid.Y *= 2;
        }
    }
    if (sameUpCount > 1) {
        determineNupGridSize(sameUpGrid, sameUpCount, orientation);
        nUpGrid.X *= sameUpGrid.X;
        nUpGrid.Y *= sameUpGrid.Y;
    }
}

// Changes both its arguments on success and neither on failure: a count without a row, such as 8,
// is traced, and the grid and the orientation stay as they were.
void JDFEncoder::determineNupGridSize(GridSize& grid, int imagesPerSheet,
                                      ts::Orientation& orientation)
{
    NupGridRow const* row = lookup(kNupGrids, imagesPerSheet);
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported number of images per sheet");
        return;
    }
    // The grid is picked before the orientation is turned, because the portrait and other columns
    // refer to the sheet as it stands before the split.
    grid = orientation == ts::Orientation::Portrait ? row->portrait : row->other;
    if (row->swapsOrientation) swapOrientation(orientation);
}

bool JDFEncoder::determineIsBooklet()
{
    if (!ticket.hasMisc()) return false;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    if (!misc.hasBooklet()) return false;
    if (BookletRow const* row = lookup(kBooklets, misc.getBooklet())) return row->booklet;
    JDFENC_TRACE("Unsupported booklet value");
    return false;
}

// ---- cover partitions and insert sheets ----

namespace {

JDFResource insertInsertSheet(KElement& parent, ts::InsertType insertType)
{
    JDFResource sheet(parent.AppendElement(JDFStrings::elm_InsertSheet, WString::emptyStr));
    sheet.SetAttribute(JDFStrings::atr_SheetFormat, "Blank", WString::emptyStr);
    sheet.SetAttribute(JDFStrings::atr_SheetType, "InsertSheet", WString::emptyStr);
    if (SheetUsageRow const* row = lookup(kSheetUsages, insertType)) {
        sheet.SetAttribute(JDFStrings::atr_SheetUsage, row->sheetUsage, WString::emptyStr);
    }
    return sheet;
}

}  // namespace

// Handles the ranges of one cover. Inserted ranges become InsertSheets under the shared insert
// partition; the others become partitions of their own with a RunIndex and sides. It may run once
// for each cover on the same params: the insert partition and the RunIndex texts already written
// carry over from the first call to the second.
void JDFEncoder::insertCoverLayoutPartitions(JDFLayoutPreparationParams& params,
                                             JDFLayoutPreparationParams& insertPartition,
                                             std::vector<ts::PageRangeSettings> const& pageProgram,
                                             ts::Cover cover, bool yFlip)
{
    setRunIndexPartitionKeys(params);
    bool const front = cover == ts::Cover::Front;
    // The cover media come from insertMedia and are null if no range of that cover had media.
    JDFMedia const& coverMedia = front ? frontCoverMedia : backCoverMedia;
    // The body that the insert partition spans is the same for every inserted range: the run
    // without the other cover's printed pages. Worked out once, when first needed.
    vWString bodyRun;
    bool bodyRunKnown = false;
    // The partitions of the other cover's call count as well.
    RunIndexTexts written;
    // Read back from the element itself, so the set needs no owner outside this method. The shared
    // insert partition has the same element name, so once it exists its RunIndex is among the
    // texts too.
    for (KElement const& partition :
         params.GetChildElements(JDFStrings::elm_LayoutPreparationParams)) {
        written.insert(partition.GetAttribute(JDFStrings::atr_RunIndex));
    }

    for (ts::PageRangeSettings const& range : pageProgram) {
        if (!range.hasMisc()) continue;
        ts::UncategorizedSettings const& misc = range.getMisc();
        if (!misc.hasCoverSubset() || misc.getCoverSubset() != cover) continue;

        // An inserted range without an insert type does not qualify as an insert sheet and takes
        // the other branch, where it becomes an ordinary partition.
        if (range.getPageRangeType() == ts::SubsetFlag::Inserted && misc.hasInsertType()) {
            if (insertPartition.isNull()) {
                insertPartition = params.AppendElement(JDFStrings::elm_LayoutPreparationParams,
                                                       WString::emptyStr);
            }
            // Each inserted range adds its own sheet, with its own Layout and media reference, to
            // the one partition.
            JDFResource sheet = insertInsertSheet(insertPartition, misc.getInsertType());
            JDFResource layout(sheet.AppendElement(JDFStrings::elm_Layout, WString::emptyStr));
            JDFResource mediaRef(layout.AppendElement(JDFStrings::elm_MediaRef, WString::emptyStr));
            // A cover range without media of its own has no Media to refer to: the reference
            // stays empty and is erased with the empty elements.
            if (!coverMedia.isNull()) {
                mediaRef.SetAttribute(JDFStrings::atr_rRef, coverMedia.GetID(), WString::emptyStr);
            }
            if (!bodyRunKnown) {
                // The opposite cover is passed on purpose: for the front cover, the run stops
                // before the printed back cover. With a back cover starting at 10 that gives "0 ~
                // 9".
                bodyRun = getRunIndexWithoutCover(pageProgram,
                                                  front ? ts::Cover::Back : ts::Cover::Front);
                bodyRunKnown = true;
            }
            setRunIndex(insertPartition, bodyRun);
        } else {
            JDFLayoutPreparationParams partition(
                appendRunIndexPartition(params, getRunIndex(range), written));
            // A repeated RunIndex gives a null partition. The range is then dropped together with
            // its sides, and the earlier partition keeps its own.
            if (partition.isNull()) continue;
            bool const duplex = misc.getPlexity() == ts::Plexity::Duplex;
            bool const backSideOnly = range.getFinishing().getSide() == ts::Side::Back;
            // The sides follow the plexity and side of this range, while the flip axis is that of
            // the whole job.
            partition.SetSides(determineSides(duplex, backSideOnly, yFlip));
        }
    }
}

// ---- layout marks ----

namespace {

// The cut marks, in the order in which they are written.
constexpr char const* kCutMarkTypes[] = {"LowerLeftCutMark", "UpperLeftCutMark",
                                         "LowerRightCutMark", "UpperRightCutMark"};

// Trim workflows that ask for cut marks.
bool wantsCutMarks(ts::TrimWorkflow workflow)
{
    return workflow == ts::TrimWorkflow::BestEffort || workflow == ts::TrimWorkflow::NoOp;
}

// A name that switches a bar off.
constexpr char const* kNoBarName = "None";

JDFResource appendChild(KElement& parent, char const* name)
{
    return JDFResource(parent.AppendElement(name, WString::emptyStr));
}

// Stores a pair of usage and value as a GeneralID child, the form in which the marks below carry
// data such as the page number prefix.
void appendGeneralID(KElement& parent, char const* idUsage, WString const& idValue)
{
    JDFResource generalId = appendChild(parent, JDFStrings::elm_GeneralID);
    generalId.SetAttribute(JDFStrings::atr_IDUsage, idUsage, WString::emptyStr);
    generalId.SetAttribute(JDFStrings::atr_IDValue, idValue, WString::emptyStr);
}

void insertCutMark(JDFResource markObject, WString const& markType)
{
    JDFResource cutMark = appendChild(markObject, JDFStrings::elm_CutMark);
    cutMark.SetAttribute(JDFStrings::atr_MarkType, markType, WString::emptyStr);
}

}  // namespace

// Writes up to four kinds of mark, in a fixed order: colour bar, page numbers, cut marks and
// information bar. Each kind gets a MarkObject of its own under one Layout, and a ticket that asks
// for none gets no Layout at all.
void JDFEncoder::insertLayout()
{
    // The Layout resource is added with the first mark that asks for it.
    JDFResource layout;
    auto theLayout = [&]() -> JDFResource& {
        // Captured by reference, so the first mark creates the resource and the later ones get the
        // same one. The returned reference is to a local of this method and must not outlive it.
        if (layout.isNull()) layout = addSharedResource(JDFStrings::elm_Layout);
        return layout;
    };
    bool const hasMisc = ticket.hasMisc();
    ts::UncategorizedSettings const& misc =
        hasMisc ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();

    // The bar must be active, have both edge values and carry a name other than "None". If any of
    // these is missing, the whole mark is left out instead of being written in part.
    if (misc.hasColorBarActive() && misc.getColorBarActive() && misc.hasColorBarEdgePosition() &&
        misc.hasColorBarEdgeAlignment() && misc.hasColorBarName() &&
        misc.getColorBarName() != kNoBarName) {
        JDFResource markObject = appendChild(theLayout(), JDFStrings::elm_MarkObject);
        JDFResource strip = appendChild(markObject, JDFStrings::elm_ColorControlStrip);
        strip.SetAttribute(JDFStrings::atr_DescriptiveName, WString(misc.getColorBarName()),
                           WString::emptyStr);
        insertMarkObjectPositionAndAlignment(markObject, misc.getColorBarEdgePosition(),
                                             misc.getColorBarEdgeAlignment());
    }

    if (misc.hasPageNumbers()) {
        iface::renderobjects::PageNumberSettings const pageNumbers = misc.getPageNumbers();
        JDFResource markObject = appendChild(theLayout(), JDFStrings::elm_MarkObject);
        JDFResource field = appendChild(markObject, JDFStrings::elm_JobField);
        // Starting number, prefix and suffix are written without a test for each, so once the
        // ticket has page numbers all three GeneralIDs are there.
        appendGeneralID(field, JDFStrings::ext_PageNumber,
                        WString(pageNumbers.getStartingNumber()));
        appendGeneralID(field, JDFStrings::ext_Prefix, WString(pageNumbers.getPrefix()));
        appendGeneralID(field, JDFStrings::ext_Suffix, WString(pageNumbers.getSuffix()));
        insertMarkObjectPositionAndAlignment(markObject, pageNumbers.getLocation());
    }

    if (ticket.hasFinishing()) {
        ts::FinishingSettings const& finishing = ticket.getFinishing();
        if (finishing.hasTrimWorkflow() && wantsCutMarks(finishing.getTrimWorkflow())) {
            JDFResource markObject = appendChild(theLayout(), JDFStrings::elm_MarkObject);
            // The four cut marks share one MarkObject. Unlike the other marks it gets no
            // DeviceMark, since each mark type already names its corner.
            for (char const* markType : kCutMarkTypes) insertCutMark(markObject, WString(markType));
        }
    }

    if (misc.hasInformationBarActive() && misc.getInformationBarActive() &&
        misc.hasInformationBarEdgePosition() && misc.hasInformationBarEdgeAlignment() &&
        misc.hasInformationBarName() && misc.getInformationBarName() != kNoBarName) {
        WString const name(misc.getInformationBarName());
        JDFResource markObject = appendChild(theLayout(), JDFStrings::elm_MarkObject);
        JDFResource field = appendChild(markObject, JDFStrings::elm_JobField);
        field.SetAttribute(JDFStrings::atr_DescriptiveName, name, WString::emptyStr);
        // The name is written twice, as the descriptive name of the field and as a GeneralID,
        // which marks the JobField as an information bar and sets it apart from the page number
        // field.
        appendGeneralID(field, "vyr:InfoBar", name);
        insertMarkObjectPositionAndAlignment(markObject, misc.getInformationBarEdgePosition(),
                                             misc.getInformationBarEdgeAlignment());
    }
}

// The DeviceMark is appended before anything is looked up. Position and alignment are independent:
// an unsupported one is traced and its attribute left out, while the other is still written.
void JDFEncoder::insertMarkObjectPositionAndAlignment(JDFResource& markObject,
                                                      ts::EdgePosition position,
                                                      ts::EdgeAlignment alignment)
{
    JDFResource deviceMark = appendChild(markObject, JDFStrings::elm_DeviceMark);
    if (MarkPositionRow const* row = lookup(kMarkPositions, position)) {
        deviceMark.SetAttribute(JDFStrings::atr_MarkPosition, row->markPosition, WString::emptyStr);
    } else {
        JDFENC_TRACE("Unsupported markobject position value");
    }
    if (MarkJustificationRow const* row = lookup(kMarkJustifications, alignment)) {
        deviceMark.SetAttribute(JDFStrings::atr_MarkJustification, row->markJustification,
                                WString::emptyStr);
    } else {
        JDFENC_TRACE("Unsupported markobject alignment value");
    }
}

void JDFEncoder::insertMarkObjectPositionAndAlignment(
    JDFResource& markObject, iface::renderobjects::PageNumberLocation location)
{
    JDFResource deviceMark = appendChild(markObject, JDFStrings::elm_DeviceMark);
    // Here one value decides both attributes: BottomRight gives position "Bottom" and
    // justification "Right". An unsupported location therefore leaves both out, on a DeviceMark
    // that is already in place.
    if (PageNumberLocationRow const* row = lookup(kPageNumberLocations, location)) {
        deviceMark.SetAttribute(JDFStrings::atr_MarkPosition, row->markPosition, WString::emptyStr);
        deviceMark.SetAttribute(JDFStrings::atr_MarkJustification, row->markJustification,
                                WString::emptyStr);
    } else {
        JDFENC_TRACE("Unsupported pagenumbers location value");
    }
}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
