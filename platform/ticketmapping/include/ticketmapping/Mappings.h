// The value mappings between ticket settings and the JDF that the encoder writes, defined once
// and read in both directions: the encoder looks a row up by its ticket value (the key) and
// writes the row's text; the reader of documents looks the row up by that text and gives back
// the key. Rows are in the order in which the ticket values are listed; where several ticket
// values write the same text, the first row is the one read back.
//
//   lookup(kFeedEdges, ts::FeedEdge::LongEdge)->idValue            // "LongEdgeFeed"
//   lookupBy(kFeedEdges, &FeedEdgeID::idValue, "LongEdgeFeed")->key  // ts::FeedEdge::LongEdge
//
// Where the JDF side is an enumerated attribute, a row holds the document layer's enumerator,
// and the reader turns the text read into it by the layer's names (JDFMedia::HoleTypeOf, ...)
// before it looks the row up.
//
// The mappings that the encoder writes by code rather than by a table have their inverse beside
// that code's reader.
#pragma once

#include "jdf/Element.h"
#include "jdf/JobResources.h"
#include "jdf/LayoutResources.h"
#include "ticketsettingsi/TicketSettings.h"

namespace vyr {
namespace iface {
namespace ticketmapping {

namespace ts = ticketsettingsi;
namespace pq = printqualitysettings;

// ---- tab media ----

// The media types of pre-cut tab stock, plain and with print.
constexpr ts::MediaType kTabMediaType = ts::MediaType(13);
constexpr ts::MediaType kTabMediaTypeWithPrint = ts::MediaType(14);
// Tab media up to this height (tenths of a millimetre) place the image at the spine across the
// width; taller tab media along the height.
constexpr int kTabMediaMaxSpineHeight = 3200;

// ---- link orientations ----

// The Orientation of component links (the document layer's enumerators); none leaves a link
// without.
constexpr int kNoOrientation = JDF::JDFElement::Orientation_Unknown;
constexpr int kRotate0 = JDF::JDFElement::Orientation_Rotate0;
constexpr int kRotate90 = JDF::JDFElement::Orientation_Rotate90;
constexpr int kRotate180 = JDF::JDFElement::Orientation_Rotate180;
constexpr int kRotate270 = JDF::JDFElement::Orientation_Rotate270;
constexpr int kFlip0 = JDF::JDFElement::Orientation_Flip0;
constexpr int kFlip90 = JDF::JDFElement::Orientation_Flip90;
constexpr int kFlip180 = JDF::JDFElement::Orientation_Flip180;
constexpr int kFlip270 = JDF::JDFElement::Orientation_Flip270;

// ---- multiple-up and same-up ----

// Columns (X) and rows (Y) of an imposition grid.
struct GridSize {
    int X = 1;
    int Y = 1;
};

// Grid of one image count: columns by rows on portrait, and on any other orientation.
struct NupGridRow {
    int key;
    GridSize portrait;
    GridSize other;
    bool swapsOrientation;  // an odd split turns the sheet's orientation
};
constexpr NupGridRow kNupGrids[] = {
    {2, {2, 1}, {1, 2}, true},
    {4, {2, 2}, {2, 2}, false},
    {6, {3, 2}, {2, 3}, true},
    {9, {3, 3}, {3, 3}, false},
    {16, {4, 4}, {4, 4}, false},
};

// ---- comments of the node ----

struct CoverComment {
    ts::Cover key;
    char const* text;
};

constexpr CoverComment kCoverComments[] = {
    {ts::Cover::Front, "Front"},
    {ts::Cover::Back, "Back"},
    {ts::Cover::FrontBack, "FrontBack"},
};

// ---- layout element ----

struct EmulationMimeType {
    ts::Emulation key;
    char const* mimeType;
    char const* mimeTypeVersion;  // null: not written
};

constexpr EmulationMimeType kEmulationMimeTypes[] = {
    {ts::Emulation::PostScript, "application/postscript", nullptr},
    {ts::Emulation::PDF, "application/pdf", nullptr},
    {ts::Emulation::PCL, "application/vnd.hp-PCL", "PCL/6"},
    {ts::Emulation::XPS, "application/vnd.ms-xpsdocument", nullptr},
};

// ---- media ----

struct FeedEdgeID {
    ts::FeedEdge key;
    char const* idValue;
};

constexpr FeedEdgeID kFeedEdges[] = {
    {ts::FeedEdge::LongEdge, "LongEdgeFeed"},
    {ts::FeedEdge::ShortEdge, "ShortEdgeFeed"},
};

// Hole type by the media's punch count; any other count is an explicit number of holes
// (HoleCount, HoleType Explicit).
struct PunchCountHoleType {
    int key;  // number of holes
    int holeType;
};

constexpr PunchCountHoleType kPunchCountHoleTypes[] = {
    {0, JDF::JDFMedia::HoleType_None},
    {2, JDF::JDFMedia::HoleType_R2_generic},
    {3, JDF::JDFMedia::HoleType_R3_generic},
    {4, JDF::JDFMedia::HoleType_R4_generic},
    {5, JDF::JDFMedia::HoleType_R5_generic},
};

// The media types that write attributes of the Media; any other writes none.
struct MediaTypeAttributes {
    ts::MediaType key;
    int mediaType;                 // 0: not written
    char const* mediaTypeDetails;  // null: not written
    int frontCoatings;             // 0: not written
};

constexpr MediaTypeAttributes kMediaTypes[] = {
    {ts::MediaType(2), 0, nullptr, JDF::JDFMedia::Coatings_HighGloss},
    {kTabMediaType, JDF::JDFMedia::MediaType_Paper, "PreCutTabs", 0},
    {kTabMediaTypeWithPrint, JDF::JDFMedia::MediaType_Paper, "PreCutTabs",
     JDF::JDFMedia::Coatings_HighGloss},
};

// ---- layout preparation ----

// The document's binding edge by leafing edge; a TopRotated booklet also turns every other cell.
struct BindingEdgeRow {
    ts::LeafingEdge key;
    int bindingEdge;         // 0: none written
    int bookletBindingEdge;  // the same on a booklet
    bool bookletCellRotate;
};

constexpr BindingEdgeRow kBindingEdges[] = {
    {ts::LeafingEdge::Left, JDF::JDFLayoutPreparationParams::BindingEdge_Left,
     JDF::JDFLayoutPreparationParams::BindingEdge_Left, false},
    {ts::LeafingEdge::Right, JDF::JDFLayoutPreparationParams::BindingEdge_Right,
     JDF::JDFLayoutPreparationParams::BindingEdge_Right, false},
    {ts::LeafingEdge::Top, JDF::JDFLayoutPreparationParams::BindingEdge_Top,
     JDF::JDFLayoutPreparationParams::BindingEdge_Top, false},
    {ts::LeafingEdge::Bottom, JDF::JDFLayoutPreparationParams::BindingEdge_Bottom,
     JDF::JDFLayoutPreparationParams::BindingEdge_Bottom, false},
    {ts::LeafingEdge::TopRotated, JDF::JDFLayoutPreparationParams::BindingEdge_Left,
     JDF::JDFLayoutPreparationParams::BindingEdge_Top, true},
    {ts::LeafingEdge::None, JDF::JDFLayoutPreparationParams::BindingEdge_Unknown,
     JDF::JDFLayoutPreparationParams::BindingEdge_Unknown, false},
};

// What the turned cells of a TopRotated booklet write as the extension's CellRotate.
constexpr char const* kBookletCellRotate = "Rotate180 Rotate0";

struct SizePolicyRow {
    ts::FitToPage key;
    int sizePolicy;
};

constexpr SizePolicyRow kSizePolicies[] = {
    {ts::FitToPage::ReduceToFit, JDF::JDFFitPolicy::SizePolicy_ReduceToFit},
    {ts::FitToPage::FitToPage, JDF::JDFFitPolicy::SizePolicy_FitToPage},
    {ts::FitToPage::ClipToMaxPage, JDF::JDFFitPolicy::SizePolicy_ClipToMaxPage},
};

// The image's position in its page cell by the front's alignment.
struct PositionXRow {
    ts::Xalignment key;
    int positionX;
};

constexpr PositionXRow kPositionsX[] = {
    {ts::Xalignment::Center, JDF::JDFImageShift::PositionX_Center},
    {ts::Xalignment::Left, JDF::JDFImageShift::PositionX_Left},
    {ts::Xalignment::Right, JDF::JDFImageShift::PositionX_Right},
    {ts::Xalignment::Spine, JDF::JDFImageShift::PositionX_Spine},
};

struct PositionYRow {
    ts::Yalignment key;
    int positionY;
};

constexpr PositionYRow kPositionsY[] = {
    {ts::Yalignment::Center, JDF::JDFImageShift::PositionY_Center},
    {ts::Yalignment::Top, JDF::JDFImageShift::PositionY_Top},
    {ts::Yalignment::Bottom, JDF::JDFImageShift::PositionY_Bottom},
    {ts::Yalignment::Spine, JDF::JDFImageShift::PositionY_Spine},
};

// ---- interpreting ----

struct MinLineWidthAdjustment {
    ts::MinLineWidth key;
    char const* text;
};

constexpr MinLineWidthAdjustment kMinLineWidthAdjustments[] = {
    {ts::MinLineWidth::Off, "Off"},
    {ts::MinLineWidth::Light, "Light"},
    {ts::MinLineWidth::Normal, "Normal"},
};

// ---- rendering ----

struct FatteningAdjustment {
    ts::FatteningEnable key;
    char const* text;
};

constexpr FatteningAdjustment kFatteningAdjustments[] = {
    {ts::FatteningEnable::On, "On"},
    {ts::FatteningEnable::Off, "Off"},
};

// ---- colorant control ----

struct ProcessColorModel {
    ts::ColorMode key;
    char const* model;
};

// Every colour mode not listed prints in grey.
constexpr ProcessColorModel kProcessColorModels[] = {
    {ts::ColorMode::Color, "DeviceCMYK"},
};

// ---- colour correction ----

struct Adjustment {
    int key;
    char const* text;
};

// The last row of each table also stands for every value not listed.
constexpr Adjustment kLightnessAdjustments[] = {
    {-3, "-30"}, {-2, "-20"}, {-1, "-10"}, {0, "0"}, {1, "10"}, {2, "20"}, {3, "30"},
};

constexpr Adjustment kContrastAdjustments[] = {
    {0, "0"}, {1, "10"}, {2, "20"}, {3, "30"}, {4, "40"},
};

// ---- colour space conversion ----

struct EnhancedColorRendering {
    ts::ColorManagementType key;
    char const* idValue;
};

constexpr EnhancedColorRendering kEnhancedColorRendering[] = {
    {ts::ColorManagementType::Standard, "Off"},
    {ts::ColorManagementType::Enhanced, "On"},
};

struct RenderingIntentName {
    pq::RenderingIntent key;
    char const* name;
};

// Every intent not listed is perceptual.
constexpr RenderingIntentName kRenderingIntents[] = {
    {pq::RenderingIntent::Perceptual, "Perceptual"},
    {pq::RenderingIntent::RelativeColorimetric, "RelativeColorimetric"},
    {pq::RenderingIntent::Saturation, "Saturation"},
    {pq::RenderingIntent::AbsoluteColorimetric, "AbsoluteColorimetric"},
};

// ---- screening ----

struct ScreeningFamily {
    char const* key;  // the whole halftone name
    char const* family;
};

constexpr ScreeningFamily kScreeningFamilies[] = {
    {"gradation", "Gradation"},
    {"error_diffusion", "ErrorDiffusion"},
    {"resolution", "Resolution"},
};

// ---- digital printing ----

// Page delivery by deposit order (rows) and deposit (columns: face up, face down, 3 = face
// down where the order allows it, any other or none). An empty text delivers nothing without
// a word; a null text is a deposit that the order cannot handle.
struct PageDelivery {
    ts::DepositOrder key;
    char const* byDeposit[4];
};

constexpr PageDelivery kPageDeliveries[] = {
    {static_cast<ts::DepositOrder>(0), {"", "", "", ""}},
    {static_cast<ts::DepositOrder>(1), {"SameOrderFaceUp", "SameOrderFaceDown", nullptr, nullptr}},
    {static_cast<ts::DepositOrder>(2),
     {"SameOrderFaceUp", "SameOrderFaceDown", "SameOrderFaceDown", nullptr}},
    {ts::DepositOrder::ReverseOrder,
     {"ReverseOrderFaceUp", "ReverseOrderFaceDown", "ReverseOrderFaceDown", nullptr}},
};

// Column of a deposit in kPageDeliveries.
constexpr int pageDeliveryColumn(int deposit) { return (deposit >= 1 && deposit <= 3) ? deposit - 1 : 3; }

// The orientation of the printed sheets' component link by header orientation; the last row
// also stands for every value not listed.
struct HeaderOrientationRow {
    ts::HeaderOrientation key;
    int orientation;
};

constexpr HeaderOrientationRow kHeaderOrientations[] = {
    {ts::HeaderOrientation(0), kFlip0},
    {ts::HeaderOrientation(1), kFlip180},
};

// ---- screening ----

// AM screens by a part of the halftone name; the encoder tries the rows in this order and the
// first whose key the name holds wins.
struct AmScreen {
    char const* key;
    char const* frequency;
    char const* screeningType;
    char const* spotFunction;  // null: not written
};

constexpr AmScreen kAmScreens[] = {
    {"dot_200lpi", "200", "AM", "SimpleDot"},
    {"line_200lpi", "200", "AM", "Line"},
    {"dot_125lpi", "125", "AM", "SimpleDot"},
    {"dot_85lpi", "85", "AM", nullptr},
    {"dot_106lpi", "106", "AM", nullptr},
    {"dot_141lpi", "141", "AM", nullptr},
    {"dot_180lpi", "180", "AM", nullptr},
};

// The objects that a screen selector serves.
constexpr char const* kTextObjects = "Text";
constexpr char const* kLineArtObjects = "LineArt";
constexpr char const* kImageObjects = "ImagePhotographic ImageScreenShot SmoothShades";
constexpr char const* kImageAndLineArtObjects =
    "ImagePhotographic ImageScreenShot LineArt SmoothShades";

// ---- hole making ----

struct HoleType {
    ts::Punch key;
    char const* holeType;
};

constexpr HoleType kHoleTypes[] = {
    {ts::Punch::SGeneric, "S-generic"},
    {ts::Punch::R2Generic, "R2-generic"},
    {ts::Punch::R3Generic, "R3-generic"},
    {ts::Punch::R4Generic, "R4-generic"},
};

// Orientations of the hole making input and output links by punch position, on a portrait
// document and on any other.
struct PunchLinkOrientation {
    ts::PunchPosition key;
    int portraitInput;
    int portraitOutput;
    int otherInput;
    int otherOutput;
};

constexpr PunchLinkOrientation kPunchLinkOrientations[] = {
    {ts::PunchPosition(1), kFlip180, kFlip180, kFlip90, kFlip270},
    {ts::PunchPosition(2), kNoOrientation, kNoOrientation, kFlip270, kFlip90},
    {ts::PunchPosition(3), kFlip90, kFlip270, kNoOrientation, kNoOrientation},
    {ts::PunchPosition(4), kFlip270, kFlip90, kFlip180, kFlip180},
};

// ---- creasing ----

struct CreaseCondition {
    ts::Creasing key;
    char const* condition;
};

constexpr CreaseCondition kCreaseConditions[] = {
    {ts::Creasing::All, "All"},
    {ts::Creasing::FirstOfSubset, "FirstOfSubset"},
    {ts::Creasing::LastOfSubset, "LastOfSubset"},
    {ts::Creasing::FirstAndLastOfSubset, "FirstAndLastOfSubset"},
};

// ---- folding ----

struct Folding {
    ts::FoldMethod key;
    char const* foldCatalog;  // null: no fold is made (NoOp)
};

constexpr Folding kFoldings[] = {
    {ts::FoldMethod::NoFold, nullptr},
    {ts::FoldMethod::FoldF4_1, "F4-1"},
    {ts::FoldMethod::FoldF6_4, "F6-4"},
    {ts::FoldMethod::FoldF6_1, "F6-1"},
    {ts::FoldMethod::FoldF8_4, "F8-4"},
    {ts::FoldMethod::FoldF8_2, "F8-2"},
    {ts::FoldMethod::ZFold, "F6-7"},
};

// ---- stitching ----

// Stitch kind and count by staple details, with the orientation of both stitching links when
// the pages lie portrait on the sheet and when they lie otherwise.
struct Stitching {
    ts::StapleDetails key;
    char const* stitchType;
    int numberOfStitches;
    bool saddle;
    int portrait;
    int other;
};

constexpr Stitching kStitchings[] = {
    {ts::StapleDetails::NoStitch, "Side", 0, false, kRotate0, kRotate0},
    {ts::StapleDetails::SaddleA, "Saddle", 2, true, kRotate0, kRotate0},
    {ts::StapleDetails::SaddleB, "Saddle", 2, true, kRotate0, kRotate0},
    {ts::StapleDetails::Corner90A, "Corner", 1, false, kRotate90, kRotate0},
    {ts::StapleDetails::Corner90B, "Corner", 1, false, kRotate90, kRotate0},
    {ts::StapleDetails::Corner180A, "Corner", 1, false, kRotate180, kRotate90},
    {ts::StapleDetails::Corner180B, "Corner", 1, false, kRotate180, kRotate90},
    {ts::StapleDetails::Corner0A, "Corner", 1, false, kRotate0, kRotate270},
    {ts::StapleDetails::Corner0B, "Corner", 1, false, kRotate0, kRotate270},
    {ts::StapleDetails::Corner270A, "Corner", 1, false, kRotate270, kRotate180},
    {ts::StapleDetails::Corner270B, "Corner", 1, false, kRotate270, kRotate180},
    {ts::StapleDetails::Side0, "Side", 2, false, kRotate0, kRotate270},
    {ts::StapleDetails::Side180, "Side", 2, false, kRotate180, kRotate90},
    {ts::StapleDetails::Side90, "Side", 2, false, kRotate90, kRotate0},
    {ts::StapleDetails::Side270, "Side", 2, false, kRotate270, kRotate180},
};

// ---- trimming ----

// What a trimming kind writes: the size as the trimmed product's Width (and Height), or as the
// printer's cut sizes in GeneralIDs; with or without the height.
struct Trimming {
    ts::TrimType key;
    bool cut;
    bool withHeight;
};

constexpr Trimming kTrimmings[] = {
    {ts::TrimType::TrimWidth, false, false},
    {ts::TrimType::CutWidth, true, false},
    {ts::TrimType::TrimWidthHeight, false, true},
    {ts::TrimType::CutWidthHeight, true, true},
};

struct TrimWorkflow {
    ts::TrimWorkflow key;
    char const* settingsPolicy;  // null: the trimmer does nothing (NoOp)
};

constexpr TrimWorkflow kTrimWorkflows[] = {
    {ts::TrimWorkflow::BestEffort, "BestEffort"},
    {ts::TrimWorkflow::MustHonor, "MustHonor"},
    {ts::TrimWorkflow::NoOp, nullptr},
};

// ---- cover application ----

// The orientation of the component that goes into cover application, by glue binding; other
// values orient nothing.
struct GlueBindingOrientation {
    ts::GlueBinding key;
    int orientation;
};

constexpr GlueBindingOrientation kGlueBindingOrientations[] = {
    {ts::GlueBinding(2), kFlip180},
    {ts::GlueBinding(3), kFlip0},
    {ts::GlueBinding(4), kFlip90},
    {ts::GlueBinding(5), kFlip270},
};

// ---- same-up ----

struct TurnedColumnsRow {
    ts::LayoutSameUp key;
    char const* columns;
};

constexpr TurnedColumnsRow kTurnedColumns[] = {
    {ts::LayoutSameUp::FlippedOddColumns, "OddColumns"},
    {ts::LayoutSameUp::FlippedEvenColumns, "EvenColumns"},
};

// ---- insert sheets ----

struct SheetUsageRow {
    ts::InsertType key;
    char const* sheetUsage;
};

constexpr SheetUsageRow kSheetUsages[] = {
    {ts::InsertType::Header, "Header"},
    {ts::InsertType::Trailer, "Trailer"},
};

// ---- marks ----

struct MarkPositionRow {
    ts::EdgePosition key;
    char const* markPosition;
};

constexpr MarkPositionRow kMarkPositions[] = {
    {ts::EdgePosition::Top, "Top"},
    {ts::EdgePosition::Left, "Left"},
    {ts::EdgePosition::Right, "Right"},
    {ts::EdgePosition::Bottom, "Bottom"},
};

struct MarkJustificationRow {
    ts::EdgeAlignment key;
    char const* markJustification;
};

constexpr MarkJustificationRow kMarkJustifications[] = {
    {ts::EdgeAlignment::Left, "Left"},
    {ts::EdgeAlignment::Right, "Right"},
    {ts::EdgeAlignment::Center, "Center"},
};

struct PageNumberLocationRow {
    renderobjects::PageNumberLocation key;
    char const* markPosition;
    char const* markJustification;
};

constexpr PageNumberLocationRow kPageNumberLocations[] = {
    {renderobjects::PageNumberLocation::TopLeft, "Top", "Left"},
    {renderobjects::PageNumberLocation::TopCenter, "Top", "Center"},
    {renderobjects::PageNumberLocation::TopRight, "Top", "Right"},
    {renderobjects::PageNumberLocation::BottomLeft, "Bottom", "Left"},
    {renderobjects::PageNumberLocation::BottomCenter, "Bottom", "Center"},
    {renderobjects::PageNumberLocation::BottomRight, "Bottom", "Right"},
};

}  // namespace ticketmapping
}  // namespace iface
}  // namespace vyr
