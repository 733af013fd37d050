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

vWString JDFEncoder::getRunIndexRange(int first, int last)
{
    return vWString{WString(first), WString(L"~"), WString(last)};
}

vWString JDFEncoder::getRunIndex(ts::PageRangeSettings const& range)
{
    bool const hasStart = range.hasPageRangeStart();
    bool const hasEnd = range.hasPageRangeEnd();
    if (hasStart && hasEnd) return getRunIndexRange(range.getPageRangeStart(), range.getPageRangeEnd());
    if (hasStart) return vWString{WString(range.getPageRangeStart())};
    if (hasEnd) return vWString{WString(range.getPageRangeEnd())};
    return vWString();
}

vWString JDFEncoder::getRunIndexWithoutCover(std::vector<ts::PageRangeSettings> const& pageProgram,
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

void JDFEncoder::setRunIndexPartitionKeys(JDFResource& resource)
{
    resource.SetAttribute(JDFStrings::atr_PartIDKeys, JDFStrings::atr_RunIndex, WString::emptyStr);
}

namespace {

WString runIndexText(vWString const& runIndex)
{
    return WString(runIndex, WString::blank, WString::emptyStr, WString::emptyStr);
}

}  // namespace

void JDFEncoder::setRunIndex(KElement& partition, vWString const& runIndex)
{
    partition.SetAttribute(JDFStrings::atr_RunIndex, runIndexText(runIndex), WString::emptyStr);
}

JDFResource JDFEncoder::appendRunIndexPartition(JDFResource& resource, vWString const& runIndex,
                                                RunIndexTexts& written)
{
    // Two sibling partitions of the same RunIndex (two ranges without page numbers, say) could
    // not be told apart by any device: the first range in page program order keeps it.
    WString text = runIndexText(runIndex);
    if (!written.insert(text).second) {
        JDFENC_TRACE("Page range repeats the RunIndex of an earlier one: no partition.");
        return JDFResource();
    }
    JDFResource partition(resource.AppendElement(resource.GetNodeName(), WString::emptyStr));
    partition.SetAttribute(JDFStrings::atr_RunIndex, text, WString::emptyStr);
    return partition;
}

// ---- orientations ----

void JDFEncoder::swapOrientation(ts::Orientation& orientation)
{
    if (orientation == ts::Orientation::Portrait) {
        orientation = ts::Orientation::Landscape;
    } else if (orientation == ts::Orientation::Landscape) {
        orientation = ts::Orientation::Portrait;
    }
}

ts::Orientation JDFEncoder::rotateOrientation(ts::Orientation orientation)
{
    switch (orientation) {
    case ts::Orientation::Unknown:
    case ts::Orientation::Portrait:
    case ts::Orientation::ReversePortrait:
    case ts::Orientation::AsContent:
        return ts::Orientation::Landscape;
    case ts::Orientation::Landscape:
    case ts::Orientation::ReverseLandscape:
        return ts::Orientation::Portrait;
    }
    return ts::Orientation::Unknown;
}

// ---- layout preparation ----

namespace {

using LPP = JDFLayoutPreparationParams;


// Media orientation as the imposition and the page cell use it.
struct LayoutOrientationRow {
    ts::Orientation key;
    ts::Orientation used;
    char const* trace;  // null: the value is used silently
};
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

struct RotateRow {
    ts::Rotate180 key;
    int rotate;
};
constexpr RotateRow kRotates[] = {
    {ts::Rotate180::On, LPP::Rotate_Rotate180},
    {ts::Rotate180::Off, LPP::Rotate_Rotate0},
};

// The document's binding edge; a TopRotated booklet also turns every other cell.
struct BindingEdgeRow {
    ts::LeafingEdge key;
    int bindingEdge;         // 0: none written
    int bookletBindingEdge;  // the same on a booklet
    bool bookletCellRotate;
};
constexpr BindingEdgeRow kBindingEdges[] = {
    {ts::LeafingEdge::Left, LPP::BindingEdge_Left, LPP::BindingEdge_Left, false},
    {ts::LeafingEdge::Right, LPP::BindingEdge_Right, LPP::BindingEdge_Right, false},
    {ts::LeafingEdge::Top, LPP::BindingEdge_Top, LPP::BindingEdge_Top, false},
    {ts::LeafingEdge::Bottom, LPP::BindingEdge_Bottom, LPP::BindingEdge_Bottom, false},
    {ts::LeafingEdge::TopRotated, LPP::BindingEdge_Left, LPP::BindingEdge_Top, true},
    {ts::LeafingEdge::None, LPP::BindingEdge_Unknown, LPP::BindingEdge_Unknown, false},
};

// Creep compensation: the creep grows without bound outwards or inwards.
struct CreepRow {
    ts::CreepCompensation key;
    double creep;
};
constexpr CreepRow kCreeps[] = {
    {ts::CreepCompensation::Positive, std::numeric_limits<double>::infinity()},
    {ts::CreepCompensation::Negative, -std::numeric_limits<double>::infinity()},
};

struct SizePolicyRow {
    ts::FitToPage key;
    int sizePolicy;
};
constexpr SizePolicyRow kSizePolicies[] = {
    {ts::FitToPage::ReduceToFit, JDFFitPolicy::SizePolicy_ReduceToFit},
    {ts::FitToPage::FitToPage, JDFFitPolicy::SizePolicy_FitToPage},
    {ts::FitToPage::ClipToMaxPage, JDFFitPolicy::SizePolicy_ClipToMaxPage},
};

struct PositionXRow {
    ts::Xalignment key;
    int positionX;
};
constexpr PositionXRow kPositionsX[] = {
    {ts::Xalignment::Center, JDFImageShift::PositionX_Center},
    {ts::Xalignment::Left, JDFImageShift::PositionX_Left},
    {ts::Xalignment::Right, JDFImageShift::PositionX_Right},
    {ts::Xalignment::Spine, JDFImageShift::PositionX_Spine},
};

struct PositionYRow {
    ts::Yalignment key;
    int positionY;
};
constexpr PositionYRow kPositionsY[] = {
    {ts::Yalignment::Center, JDFImageShift::PositionY_Center},
    {ts::Yalignment::Top, JDFImageShift::PositionY_Top},
    {ts::Yalignment::Bottom, JDFImageShift::PositionY_Bottom},
    {ts::Yalignment::Spine, JDFImageShift::PositionY_Spine},
};

}  // namespace

void JDFEncoder::insertLayoutPreparationParams()
{
    JDFENC_TRACE("insertLayoutPreparationParams .. add resource");
    JDFLayoutPreparationParams params(addSharedResource(JDFStrings::elm_LayoutPreparationParams));

    bool const hasMisc = ticket.hasMisc();
    bool const hasFinishing = ticket.hasFinishing();
    bool const hasMedia = ticket.hasMedia();
    ts::UncategorizedSettings const& misc =
        hasMisc ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();
    ts::FinishingSettings const& finishing =
        hasFinishing ? ticket.getFinishing() : noRecord<ts::FinishingSettings>();
    ts::MediaSettings const& media =
        hasMedia ? ticket.getMedia() : noRecord<ts::MediaSettings>();

    // Sides: one- or two-sided, and the axis about which the back side is flipped.
    bool duplex = false;
    bool yFlip = true;
    if (misc.hasPlexity()) {
        int const plexity = static_cast<int>(misc.getPlexity());
        if (plexity == static_cast<int>(ts::Plexity::Simplex)) {
            duplex = false;
        } else if (plexity == static_cast<int>(ts::Plexity::Duplex)) {
            duplex = true;
        } else if (plexity == 0 || plexity == 3) {
            JDFENC_TRACE("Unexpected plexity value");
        } else {
            JDFENC_TRACE("Unsupported plexity value");
        }
    }
    if (finishing.hasBindingEdge()) {
        ts::BindingEdge const bindingEdge = finishing.getBindingEdge();
        if (bindingEdge == ts::BindingEdge::Top) {
            yFlip = false;
        } else if (bindingEdge == ts::BindingEdge::Left) {
            yFlip = true;
        } else {
            JDFENC_TRACE("Unsupported binding edge value");
        }
    }
    params.SetSides(determineSides(duplex, false, yFlip));

    // Rotate, always written.
    int rotate = LPP::Rotate_Rotate0;
    if (misc.hasRotate180()) {
        if (RotateRow const* row = lookup(kRotates, misc.getRotate180())) {
            rotate = row->rotate;
        } else {
            JDFENC_TRACE("Unsupported rotate180 value");
        }
    }
    params.SetRotate(rotate);

    // Orientation of the media: portrait unless it is landscape.
    ts::Orientation orientation = ts::Orientation::Portrait;
    if (media.hasMediaOrientation()) {
        if (LayoutOrientationRow const* row =
                lookup(kLayoutOrientations, media.getMediaOrientation())) {
            orientation = row->used;
            if (row->trace != nullptr) JDFENC_TRACE("%s", row->trace);
        } else {
            JDFENC_TRACE("Unsupported Orientation value");
        }
    }

    // Multiple-up and same-up image counts.
    int nUpCount = 1;
    if (misc.hasLayoutNUp()) {
        int const layoutNUp = static_cast<int>(misc.getLayoutNUp());
        if (layoutNUp == static_cast<int>(ts::LayoutNUp::True)) {
            JDFENC_TRACE("NUp value True");
            if (misc.hasNumberNUpImages()) nUpCount = misc.getNumberNUpImages();
        } else if (layoutNUp != 0 && layoutNUp != static_cast<int>(ts::LayoutNUp::False)) {
            JDFENC_TRACE("Unsupported NUp value");
        }
    }
    int sameUpCount = 1;
    if (misc.hasLayoutSameUp()) {
        int const layoutSameUp = static_cast<int>(misc.getLayoutSameUp());
        if (layoutSameUp >= static_cast<int>(ts::LayoutSameUp::SameUp) &&
            layoutSameUp <= static_cast<int>(ts::LayoutSameUp::FlippedEvenColumns)) {
            if (misc.hasNumberSameUpImages()) sameUpCount = misc.getNumberSameUpImages();
        } else if (layoutSameUp < 0 || layoutSameUp > 4) {
            JDFENC_TRACE("Unsupported NUp value");
        }
    }

    bool const booklet = determineIsBooklet();
    ts::LayoutSameUp const sameUpMode =
        misc.hasLayoutSameUp() ? misc.getLayoutSameUp() : static_cast<ts::LayoutSameUp>(1);
    ts::LeafingEdge const leafingEdge =
        misc.hasLeafingEdge() ? misc.getLeafingEdge() : ts::LeafingEdge::Left;
    insertMultipleUpSameUpBooklet(params, sameUpMode, nUpCount, sameUpCount, booklet, orientation,
                                  leafingEdge, duplex);

    // Binding edge of the document.
    if (misc.hasLeafingEdge()) {
        if (BindingEdgeRow const* row = lookup(kBindingEdges, leafingEdge)) {
            int const bindingEdge = booklet ? row->bookletBindingEdge : row->bindingEdge;
            if (bindingEdge != LPP::BindingEdge_Unknown) params.SetBindingEdge(bindingEdge);
            if (booklet && row->bookletCellRotate) {
                params.SetAttribute(JDFStrings::ext_CellRotate, "Rotate180 Rotate0",
                                    WString::emptyStr);
            }
        } else {
            JDFENC_TRACE("Unsupported document binding edge value");
            params.SetBindingEdge(LPP::BindingEdge_Left);
        }
    }

    // Creep compensation.
    if (misc.hasCreepCompensation()) {
        if (CreepRow const* row = lookup(kCreeps, misc.getCreepCompensation())) {
            JDFIntegerList const creepSteps{0, 2, 4, 6};
            params.SetAttribute(JDFStrings::atr_Gutter, JDFXYPair(0, 0), WString::emptyStr);
            params.SetAttribute(JDFStrings::atr_CreepValue, JDFXYPair(row->creep, row->creep),
                                WString::emptyStr);
            params.SetAttribute(JDFStrings::atr_VerticalCreep, creepSteps, WString::emptyStr);
            params.SetAttribute(JDFStrings::atr_HorizontalCreep, creepSteps, WString::emptyStr);
        }
    }

    // Folding: presentation direction and the order of folding and gathering.
    if (finishing.hasFoldMethod() && finishing.hasFoldPrintSide()) {
        int const method = static_cast<int>(finishing.getFoldMethod());
        // The catalogue folds F4-1 and F6-4 may fold the gathered set as a whole.
        bool const catalogueFold = method == static_cast<int>(ts::FoldMethod::FoldF4_1) ||
                                   method == static_cast<int>(ts::FoldMethod::FoldF6_4);
        bool const otherFold = method >= static_cast<int>(ts::FoldMethod::FoldF6_1) &&
                               method <= static_cast<int>(ts::FoldMethod::ZFold);
        ts::FoldScope scope = static_cast<ts::FoldScope>(0);
        if (catalogueFold && finishing.hasFoldScope()) scope = finishing.getFoldScope();
        if ((catalogueFold || otherFold) &&
            finishing.getFoldPrintSide() == ts::FoldPrintSide::Flipped && !determineIsBooklet()) {
            params.SetPresentationDirection("XyZ");
        }
        if (catalogueFold) {
            params.SetFinishingOrder(scope == ts::FoldScope::Set ? LPP::FinishingOrder_GatherFold
                                                                 : LPP::FinishingOrder_FoldGather);
        } else if (otherFold) {
            params.SetFinishingOrder(LPP::FinishingOrder_FoldGather);
        }
    }

    // Fit policy.
    if (misc.hasFitToPage()) {
        JDFFitPolicy fitPolicy = params.AppendFitPolicy();
        fitPolicy.SetSizePolicy(JDFFitPolicy::SizePolicy_ClipToMaxPage);
        if (SizePolicyRow const* row = lookup(kSizePolicies, misc.getFitToPage())) {
            fitPolicy.SetSizePolicy(row->sizePolicy);
        } else {
            JDFENC_TRACE("Unsupported fit to page value; fallback to default (ClipToMaxPage)");
        }
    }

    // Image shifts of front and back, in points; only when all four are given.
    JDFXYPair frontShift;
    JDFXYPair backShift;
    if (misc.hasXshiftFront() && misc.hasYshiftFront() && misc.hasXshiftBack() &&
        misc.hasYshiftBack()) {
        frontShift = JDFXYPair(static_cast<double>(misc.getXshiftFront()),
                               static_cast<double>(misc.getYshiftFront()));
        frontShift.Scale(kPointsPerTenthMillimetre);
        backShift = JDFXYPair(static_cast<double>(misc.getXshiftBack()),
                              static_cast<double>(misc.getYshiftBack()));
        backShift.Scale(kPointsPerTenthMillimetre);
    }

    // Position of the image in its page cell: tab media first, then booklet, then alignment.
    int positionX = JDFImageShift::PositionX_Center;
    int positionY = JDFImageShift::PositionY_Center;
    if (hasMedia) {
        ts::MediaType const mediaType = media.hasMediaType() ? media.getMediaType() : ts::MediaType(0);
        if (mediaType == kTabMediaType || mediaType == kTabMediaTypeWithPrint) {
            int const height = media.hasMediaSizeHeight() ? media.getMediaSizeHeight() : 0;
            if (height <= kTabMediaMaxSpineHeight) {
                positionX = JDFImageShift::PositionX_Spine;
            } else {
                positionY = JDFImageShift::PositionY_Spine;
            }
        } else if (determineIsBooklet()) {
            if (orientation == ts::Orientation::Portrait) {
                positionX = JDFImageShift::PositionX_Spine;
            } else {
                positionY = JDFImageShift::PositionY_Spine;
            }
        } else if (misc.hasXalignFront() && misc.hasYalignFront() && misc.hasXalignBack() &&
                   misc.hasYalignBack()) {
            if (PositionXRow const* row = lookup(kPositionsX, misc.getXalignFront())) {
                positionX = row->positionX;
            }
            if (PositionYRow const* row = lookup(kPositionsY, misc.getYalignFront())) {
                positionY = row->positionY;
            }
        }
    }
    JDFImageShift imageShift = params.AppendPageCell().AppendImageShift();
    imageShift.SetPositionX(positionX);
    imageShift.SetPositionY(positionY);
    if (frontShift.IsValid() && backShift.IsValid()) {
        imageShift.SetShiftFront(frontShift);
        imageShift.SetShiftBack(backShift);
    }

    // Partitions of the covers; front and back share one insert partition.
    if (misc.hasCover() && ticket.hasPageProgram()) {
        JDFLayoutPreparationParams insertPartition;
        switch (misc.getCover()) {
        case ts::Cover::Unspecified:
        case ts::Cover::None:
            break;
        case ts::Cover::Front:
            insertCoverLayoutPartitions(params, insertPartition, ticket.getPageProgram(),
                                        ts::Cover::Front, yFlip);
            break;
        case ts::Cover::Back:
            insertCoverLayoutPartitions(params, insertPartition, ticket.getPageProgram(),
                                        ts::Cover::Back, yFlip);
            break;
        case ts::Cover::FrontBack:
            insertCoverLayoutPartitions(params, insertPartition, ticket.getPageProgram(),
                                        ts::Cover::Front, yFlip);
            insertCoverLayoutPartitions(params, insertPartition, ticket.getPageProgram(),
                                        ts::Cover::Back, yFlip);
            break;
        default:
            JDFENC_TRACE("Unsupported ticketsettingsi::Cover");
            break;
        }
    }
}

// ---- multiple-up, same-up and booklet ----

namespace {

bool isSingleCell(GridSize const& grid) { return grid.X == 1 && grid.Y == 1; }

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

    int const mode = static_cast<int>(sameUpMode);
    if (mode < 0 || mode > static_cast<int>(ts::LayoutSameUp::FlippedEvenColumns)) {
        JDFENC_TRACE("Unsupported NUp Flipped value");
    } else if (TurnedColumnsRow const* row = lookup(kTurnedColumns, sameUpMode)) {
        insertStepRepeatRotate180(params, WString(row->columns));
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
        if (static_cast<unsigned>(leafingEdge) <= static_cast<unsigned>(ts::LeafingEdge::Right)) {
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

void JDFEncoder::determineNupGridSize(GridSize& grid, int imagesPerSheet,
                                      ts::Orientation& orientation)
{
    NupGridRow const* row = lookup(kNupGrids, imagesPerSheet);
    if (row == nullptr) {
        JDFENC_TRACE("Unsupported number of images per sheet");
        return;
    }
    grid = orientation == ts::Orientation::Portrait ? row->portrait : row->other;
    if (row->swapsOrientation) swapOrientation(orientation);
}

bool JDFEncoder::determineIsBooklet()
{
    if (!ticket.hasMisc()) return false;
    ts::UncategorizedSettings const& misc = ticket.getMisc();
    if (!misc.hasBooklet()) return false;
    int const booklet = static_cast<int>(misc.getBooklet());
    if (booklet == 2 || booklet == 3) return true;
    if (booklet < 0 || booklet > 3) JDFENC_TRACE("Unsupported booklet value");
    return false;
}

void JDFEncoder::insertStepRepeatRotate180(JDFLayoutPreparationParams& params,
                                           WString const& columns)
{
    JDFResource generalId(params.AppendElement(JDFStrings::elm_GeneralID, WString::emptyStr));
    generalId.SetAttribute(JDFStrings::atr_IDUsage, JDFStrings::ext_StepRepeatRotate180,
                           WString::emptyStr);
    generalId.SetAttribute(JDFStrings::atr_IDValue, columns, WString::emptyStr);
}

// ---- cover partitions and insert sheets ----

void JDFEncoder::insertCoverLayoutPartitions(JDFLayoutPreparationParams& params,
                                             JDFLayoutPreparationParams& insertPartition,
                                             std::vector<ts::PageRangeSettings> const& pageProgram,
                                             ts::Cover cover, bool yFlip)
{
    setRunIndexPartitionKeys(params);
    bool const front = cover == ts::Cover::Front;
    JDFMedia const& coverMedia = front ? frontCoverMedia : backCoverMedia;
    // The body that the insert partition spans is the same for every inserted range: the run
    // without the other cover's printed pages. Worked out once, when first needed.
    vWString bodyRun;
    bool bodyRunKnown = false;
    // The partitions of the other cover's call count as well.
    RunIndexTexts written;
    for (KElement const& partition :
         params.GetChildElements(JDFStrings::elm_LayoutPreparationParams)) {
        written.insert(partition.GetAttribute(JDFStrings::atr_RunIndex));
    }

    for (ts::PageRangeSettings const& range : pageProgram) {
        if (!range.hasMisc()) continue;
        ts::UncategorizedSettings const& misc = range.getMisc();
        if (!misc.hasCoverSubset() || misc.getCoverSubset() != cover) continue;

        if (range.getPageRangeType() == ts::SubsetFlag::Inserted && misc.hasInsertType()) {
            if (insertPartition.isNull()) {
                insertPartition = params.AppendElement(JDFStrings::elm_LayoutPreparationParams,
                                                       WString::emptyStr);
            }
            JDFResource sheet = insertInsertSheet(insertPartition, misc.getInsertType());
            JDFResource layout(sheet.AppendElement(JDFStrings::elm_Layout, WString::emptyStr));
            JDFResource mediaRef(layout.AppendElement(JDFStrings::elm_MediaRef, WString::emptyStr));
            // A cover range without media of its own has no Media to refer to: the reference
            // stays empty and is erased with the empty elements.
            if (!coverMedia.isNull()) {
                mediaRef.SetAttribute(JDFStrings::atr_rRef, coverMedia.GetID(), WString::emptyStr);
            }
            if (!bodyRunKnown) {
                bodyRun = getRunIndexWithoutCover(pageProgram,
                                                  front ? ts::Cover::Back : ts::Cover::Front);
                bodyRunKnown = true;
            }
            setRunIndex(insertPartition, bodyRun);
        } else {
            JDFLayoutPreparationParams partition(
                appendRunIndexPartition(params, getRunIndex(range), written));
            if (partition.isNull()) continue;
            bool const duplex = misc.getPlexity() == ts::Plexity::Duplex;
            bool const backSideOnly = range.getFinishing().getSide() == ts::Side::Back;
            partition.SetSides(determineSides(duplex, backSideOnly, yFlip));
        }
    }
}

JDFResource JDFEncoder::insertInsertSheet(KElement& parent, ts::InsertType insertType)
{
    JDFResource sheet(parent.AppendElement(JDFStrings::elm_InsertSheet, WString::emptyStr));
    sheet.SetAttribute(JDFStrings::atr_SheetFormat, "Blank", WString::emptyStr);
    sheet.SetAttribute(JDFStrings::atr_SheetType, "InsertSheet", WString::emptyStr);
    if (SheetUsageRow const* row = lookup(kSheetUsages, insertType)) {
        sheet.SetAttribute(JDFStrings::atr_SheetUsage, row->sheetUsage, WString::emptyStr);
    }
    return sheet;
}

int JDFEncoder::determineSides(bool duplex, bool backSideOnly, bool yFlip)
{
    if (duplex) return yFlip ? LPP::Sides_TwoSidedFlipY : LPP::Sides_TwoSidedFlipX;
    if (backSideOnly) return yFlip ? LPP::Sides_OneSidedBackFlipY : LPP::Sides_OneSidedBackFlipX;
    return LPP::Sides_OneSidedFront;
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

void appendGeneralID(KElement& parent, char const* idUsage, WString const& idValue)
{
    JDFResource generalId = appendChild(parent, JDFStrings::elm_GeneralID);
    generalId.SetAttribute(JDFStrings::atr_IDUsage, idUsage, WString::emptyStr);
    generalId.SetAttribute(JDFStrings::atr_IDValue, idValue, WString::emptyStr);
}

}  // namespace

void JDFEncoder::insertLayout()
{
    // The Layout resource is added with the first mark that asks for it.
    JDFResource layout;
    auto theLayout = [&]() -> JDFResource& {
        if (layout.isNull()) layout = addSharedResource(JDFStrings::elm_Layout);
        return layout;
    };
    bool const hasMisc = ticket.hasMisc();
    ts::UncategorizedSettings const& misc =
        hasMisc ? ticket.getMisc() : noRecord<ts::UncategorizedSettings>();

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
        appendGeneralID(field, "vyr:InfoBar", name);
        insertMarkObjectPositionAndAlignment(markObject, misc.getInformationBarEdgePosition(),
                                             misc.getInformationBarEdgeAlignment());
    }
}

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
    if (PageNumberLocationRow const* row = lookup(kPageNumberLocations, location)) {
        deviceMark.SetAttribute(JDFStrings::atr_MarkPosition, row->markPosition, WString::emptyStr);
        deviceMark.SetAttribute(JDFStrings::atr_MarkJustification, row->markJustification,
                                WString::emptyStr);
    } else {
        JDFENC_TRACE("Unsupported pagenumbers location value");
    }
}

void JDFEncoder::insertCutMark(JDFResource markObject, WString const& markType)
{
    JDFResource cutMark = appendChild(markObject, JDFStrings::elm_CutMark);
    cutMark.SetAttribute(JDFStrings::atr_MarkType, markType, WString::emptyStr);
}

}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr
