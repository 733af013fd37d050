// Layout preparation, multiple-up, same-up and booklet imposition, cover partitions and insert
// sheets, and the layout marks.
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "EncoderTestSupport.h"

using namespace testsupport;
namespace ts = vyr::iface::ticketsettingsi;

namespace {

// Most tests here turn a small JSON ticket into an encoded document, then look up elements by path
// and compare their attributes or outline, often along with the trace messages. Tables of
// attribute checks go through one shared runner, while structural checks compare indented outlines
// in which generated identifiers read as a hash sign. Some tests instead build an empty document
// and call the encoder's writers directly, which reaches values and intermediate states that a
// whole encoding would hide. The three paths below are the places looked up most, the second being
// the same-named elements nested in the first as partitions.
constexpr char kParams[] = "ResourcePool/LayoutPreparationParams";
constexpr char kPartitions[] = "ResourcePool/LayoutPreparationParams/LayoutPreparationParams";
constexpr char kImageShift[] = "ResourcePool/LayoutPreparationParams/PageCell/ImageShift";

// Attribute values that an element must have; "" stands for an absent attribute.
using Attributes = std::map<std::string, std::string>;

// One row of a table test. The attribute map is a partial list: the sides cases, for instance, say
// nothing of Rotate although the element carries it, so a new attribute doesn't disturb the
// existing rows.
struct AttributeCase {
    std::string json;
    Attributes expected;
    std::vector<std::string> traces;  // each expected exactly once
};

// Every row is looked up at the same path, so a table can't mix attributes of the params element
// with those of a child such as ImageShift. The row's JSON goes to runCases, which hands back the
// encoded result for the checks.
void runAttributeCases(std::vector<AttributeCase> const& cases, std::string const& path)
{
    runCases(cases, [&](AttributeCase const& c, Encoded const& e) {
        expectAttributes(e.xml, path, c.expected);
        // An exact count of one fails both when a fallback goes untraced and when the same
        // question is traced twice. A row with an empty trace list makes no statement about
        // traces: unexpected messages don't fail it.
        for (std::string const& trace : c.traces) EXPECT_EQ(countTrace(e, trace), 1u) << trace;
    });
}

// The DescriptiveName of the Media that each MediaRef of the layout preparation resource
// refers to, in order (other resources, such as the digital printing partitions, refer to the
// cover media too).
std::vector<std::string> mediaRefTargets(std::string const& xml)
{
    // The list keeps document order and duplicates, so a test can tell which cover's media comes
    // first.
    std::vector<std::string> names;
    // The space after the name keeps the search from stopping at LayoutPreparationParamsLink,
    // which starts with the same letters.
    std::size_t const begin = xml.find("<LayoutPreparationParams ");
    // Partitions are nested elements of the same name, so the search for the closing tag runs from
    // the back. The first closing tag could belong to a partition and would cut off the references
    // after it.
    std::size_t const end = xml.rfind("</LayoutPreparationParams>");
    // An element written without a separate closing tag has no children and therefore no
    // references, which gives the same empty list as a missing resource.
    if (begin == std::string::npos || end == std::string::npos) return names;
    // A named copy is needed because the regex iterators below point into this string for the
    // whole loop.
    std::string const layoutPreparation = xml.substr(begin, end - begin);
    static std::regex const ref("<MediaRef rRef=\"([^\"]*)\"");
    for (std::sregex_iterator i(layoutPreparation.begin(), layoutPreparation.end(), ref), last;
         i != last; ++i) {
        // The pattern needs DescriptiveName to stand right before ID within one Media tag; with
        // another attribute between them nothing would match. It is run over the whole document
        // because the Media are looked for outside the layout preparation text too.
        std::regex const media("<Media [^>]*DescriptiveName=\"([^\"]*)\" ID=\"" + (*i)[1].str() + "\"");
        std::smatch found;
        // An unresolved reference still takes a place in the list. A dangling identifier then
        // shows up as a question mark in the comparison instead of making the list shorter and
        // shifting the names after it.
        names.push_back(std::regex_search(xml, found, media) ? found[1].str() : "?");
    }
    return names;
}

}  // namespace

// ---- layout preparation ----

TEST(LayoutPreparation, TicketWithoutSettingsGetsOneSidedRotate0AndACentredPageCell)
{
    // An empty object sets nothing at all, so whatever appears in the outline is what the encoder
    // writes by default.
    Encoded const e = encodeJson("{}");
    ASSERT_TRUE(e.ok);
    // The whole outline is compared, so an extra attribute or child fails as well. This pins the
    // defaults that the attribute tables further down leave unmentioned.
    EXPECT_OUTLINE("LayoutPreparationParams Class=\"Parameter\" ID=\"#\" Rotate=\"Rotate0\" "
                   "Sides=\"OneSidedFront\" Status=\"Available\"\n"
                   "  PageCell\n"
                   "    ImageShift PositionX=\"Center\" PositionY=\"Center\"\n",
                   shape(e.xml, kParams));
    // The resource has to be linked exactly once, and the link must not be tied to a single step
    // of the combined process.
    EXPECT_EQ(count(e.xml, "ResourceLinkPool/LayoutPreparationParamsLink"), 1u);
    EXPECT_EQ(attribute(e.xml, "ResourceLinkPool/LayoutPreparationParamsLink",
                        "CombinedProcessIndex"), "");
    EXPECT_TRUE(hasTrace(e, "insertLayoutPreparationParams .. add resource"));
}

TEST(LayoutPreparation, SidesFollowPlexityAndBindingEdge)
{
    // Binding edge matters for duplex alone: Top gives FlipX, while Left, a missing edge and an
    // unsupported edge all give FlipY, and simplex with Top stays one-sided. Plexity 0 and 3 are
    // reported as unexpected and 9 as unsupported, two different messages, yet all three end in
    // OneSidedFront.
    runAttributeCases(
        {
            {R"({"misc": {"plexity": "Duplex"}, "finishing": {"bindingEdge": "Top"}})",
             {{"Sides", "TwoSidedFlipX"}}, {}},
            {R"({"misc": {"plexity": "Duplex"}, "finishing": {"bindingEdge": "Left"}})",
             {{"Sides", "TwoSidedFlipY"}}, {}},
            {R"({"misc": {"plexity": "Duplex"}, "finishing": {"bindingEdge": 7}})",
             {{"Sides", "TwoSidedFlipY"}}, {"Unsupported binding edge value"}},
            {R"({"misc": {"plexity": "Duplex"}})", {{"Sides", "TwoSidedFlipY"}}, {}},
            {R"({"misc": {"plexity": "Simplex"}, "finishing": {"bindingEdge": "Top"}})",
             {{"Sides", "OneSidedFront"}}, {}},
            {R"({"misc": {"plexity": 0}})", {{"Sides", "OneSidedFront"}},
             {"Unexpected plexity value"}},
            {R"({"misc": {"plexity": 3}})", {{"Sides", "OneSidedFront"}},
             {"Unexpected plexity value"}},
            {R"({"misc": {"plexity": 9}})", {{"Sides", "OneSidedFront"}},
             {"Unsupported plexity value"}},
        },
        kParams);
}

TEST(LayoutPreparation, RotateIsAlwaysWritten)
{
    // The unsupported value 5 falls back to Rotate0 with a trace, so a reader of the document
    // finds the attribute in that case too.
    runAttributeCases(
        {
            {R"({"misc": {"rotate180": "On"}})", {{"Rotate", "Rotate180"}}, {}},
            {R"({"misc": {"rotate180": "Off"}})", {{"Rotate", "Rotate0"}}, {}},
            {R"({"misc": {"rotate180": 5}})", {{"Rotate", "Rotate0"}},
             {"Unsupported rotate180 value"}},
        },
        kParams);
}

TEST(LayoutPreparation, BindingEdgeFollowsTheLeafingEdge)
{
    // TopRotated depends on the booklet setting: with booklet 2 it becomes Top plus a cell
    // rotation, without one it becomes Left and the rotation is left out. None is a known value
    // that writes no edge and so differs from the unknown value 9, which falls back to Left and is
    // traced.
    runAttributeCases(
        {
            {R"({"misc": {"leafingEdge": "Left"}})", {{"BindingEdge", "Left"}}, {}},
            {R"({"misc": {"leafingEdge": "Right"}})", {{"BindingEdge", "Right"}}, {}},
            {R"({"misc": {"leafingEdge": "Top"}})", {{"BindingEdge", "Top"}}, {}},
            {R"({"misc": {"leafingEdge": "Bottom"}})", {{"BindingEdge", "Bottom"}}, {}},
            {R"({"misc": {"leafingEdge": "TopRotated", "booklet": 2}})",
             {{"BindingEdge", "Top"}, {"vyr:CellRotate", "Rotate180 Rotate0"}}, {}},
            {R"({"misc": {"leafingEdge": "TopRotated"}})",
             {{"BindingEdge", "Left"}, {"vyr:CellRotate", ""}}, {}},
            {R"({"misc": {"leafingEdge": "None"}})", {{"BindingEdge", ""}}, {}},
            {R"({"misc": {"leafingEdge": 9}})", {{"BindingEdge", "Left"}},
             {"Unsupported document binding edge value"}},
            {R"({"misc": {}})", {{"BindingEdge", ""}}, {}},
        },
        kParams);
}

TEST(LayoutPreparation, CreepCompensation)
{
    // The direction shows in the sign of CreepValue alone; gutter and the two creep lists are the
    // same for Positive and Negative. The four attributes stand or fall together, so value 0 must
    // leave none of them behind.
    runAttributeCases(
        {
            {R"({"misc": {"creepCompensation": "Positive"}})",
             {{"Gutter", "0 0"},
              {"CreepValue", "INF INF"},
              {"VerticalCreep", "0 2 4 6"},
              {"HorizontalCreep", "0 2 4 6"}},
             {}},
            {R"({"misc": {"creepCompensation": "Negative"}})",
             {{"Gutter", "0 0"},
              {"CreepValue", "-INF -INF"},
              {"VerticalCreep", "0 2 4 6"},
              {"HorizontalCreep", "0 2 4 6"}},
             {}},
            {R"({"misc": {"creepCompensation": 0}})",
             {{"Gutter", ""}, {"CreepValue", ""}, {"VerticalCreep", ""}, {"HorizontalCreep", ""}},
             {}},
        },
        kParams);
}

TEST(LayoutPreparation, FoldingSetsFinishingOrderAndPresentationDirection)
{
    // Both fold method and print side are needed: method 2 with scope Set but no side writes
    // nothing, and methods 1 and 8 write nothing even with a side. Method 2 on side 0 gives
    // GatherFold for scope Set and FoldGather when the scope is missing. A flipped side adds the
    // direction XyZ, but a booklet replaces that with FoldCatalog, whatever the fold asks for.
    runAttributeCases(
        {
            {R"({"finishing": {"foldMethod": 2, "foldPrintSide": 0, "foldScope": "Set"}})",
             {{"FinishingOrder", "GatherFold"}, {"PresentationDirection", ""}}, {}},
            {R"({"finishing": {"foldMethod": 2, "foldPrintSide": 0}})",
             {{"FinishingOrder", "FoldGather"}}, {}},
            {R"({"finishing": {"foldMethod": 3, "foldPrintSide": 0, "foldScope": 1}})",
             {{"FinishingOrder", "FoldGather"}}, {}},
            // the fold scope counts for the catalogue folds F4-1 and F6-4 only
            {R"({"finishing": {"foldMethod": 6, "foldPrintSide": 0, "foldScope": "Set"}})",
             {{"FinishingOrder", "FoldGather"}}, {}},
            {R"({"finishing": {"foldMethod": 5, "foldPrintSide": 0}})",
             {{"FinishingOrder", "FoldGather"}}, {}},
            {R"({"finishing": {"foldMethod": 1, "foldPrintSide": 1}})",
             {{"FinishingOrder", ""}, {"PresentationDirection", ""}}, {}},
            {R"({"finishing": {"foldMethod": 8, "foldPrintSide": 1}})",
             {{"FinishingOrder", ""}, {"PresentationDirection", ""}}, {}},
            {R"({"finishing": {"foldMethod": 2, "foldScope": "Set"}})",
             {{"FinishingOrder", ""}, {"PresentationDirection", ""}}, {}},
            {R"({"finishing": {"foldMethod": 4, "foldPrintSide": "Flipped"}})",
             {{"FinishingOrder", "FoldGather"}, {"PresentationDirection", "XyZ"}}, {}},
            {R"({"misc": {"booklet": 2}, "finishing": {"foldMethod": 4, "foldPrintSide": "Flipped"}})",
             {{"FinishingOrder", "FoldGather"}, {"PresentationDirection", "FoldCatalog"}}, {}},
        },
        kParams);
}

TEST(LayoutPreparation, FitPolicy)
{
    // A separate case type is used because the result is a child element, whose presence or
    // absence is itself part of the check.
    struct Case {
        std::string json;
        std::string fitPolicy;  // outline, empty for none
        bool traced;
    };
    // The unsupported value 7 and the explicit ClipToMaxPage lead to the same element; the trace
    // tells them apart. Without the setting no FitPolicy is written, so the default applies to bad
    // values and not to missing ones.
    std::vector<Case> const cases = {
        {R"({"misc": {"fitToPage": "ReduceToFit"}})", "FitPolicy SizePolicy=\"ReduceToFit\"\n", false},
        {R"({"misc": {"fitToPage": "FitToPage"}})", "FitPolicy SizePolicy=\"FitToPage\"\n", false},
        {R"({"misc": {"fitToPage": "ClipToMaxPage"}})", "FitPolicy SizePolicy=\"ClipToMaxPage\"\n",
         false},
        {R"({"misc": {"fitToPage": 7}})", "FitPolicy SizePolicy=\"ClipToMaxPage\"\n", true},
        {R"({"misc": {}})", "", false},
    };
    runCases(cases, [&](Case const& c, Encoded const& e) {
        EXPECT_OUTLINE(c.fitPolicy, outline(e.xml, "ResourcePool/LayoutPreparationParams/FitPolicy"));
        // The count is checked for zero as well as one, so a supported value that wrongly took the
        // fallback path would be noticed even though its element looks right.
        EXPECT_EQ(countTrace(e, "Unsupported fit to page value; fallback to default (ClipToMaxPage)"),
                  c.traced ? 1u : 0u);
    });
}

TEST(LayoutPreparation, ImageShiftsInPointsOnlyWithAllFour)
{
    // Shifts are converted by 72/254, which takes tenths of a millimetre to points: 254 becomes
    // 72, 508 becomes 144 and 100 becomes 28.346456692913385. Zero is a real shift and is written
    // as 0. In the last case the front pair is complete, but the missing back value suppresses
    // both attributes.
    runAttributeCases(
        {
            {R"({"misc": {"xshiftFront": 100, "yshiftFront": 0, "xshiftBack": 0, "yshiftBack": 0}})",
             {{"ShiftFront", "28.346456692913385 0"}, {"ShiftBack", "0 0"}}, {}},
            {R"({"misc": {"xshiftFront": -254, "yshiftFront": 508, "xshiftBack": 0,
                 "yshiftBack": 254}})",
             {{"ShiftFront", "-72 144"}, {"ShiftBack", "0 72"}}, {}},
            {R"({"misc": {"xshiftFront": 100, "yshiftFront": 100, "xshiftBack": 100}})",
             {{"ShiftFront", ""}, {"ShiftBack", ""}}, {}},
        },
        kImageShift);
}

TEST(LayoutPreparation, PageCellPositionByTabMediaBookletAndAlignment)
{
    // This is a fragment without braces, to be spliced into a misc object. Its back alignments
    // don't show in the resulting positions, but they must be present: the case that omits
    // xalignBack ends up centred although both front values are valid.
    std::string const allAlignments =
        R"("xalignFront": "Right", "yalignFront": "Bottom", "xalignBack": 1, "yalignBack": 1)";
    // The first rule that applies decides: tab media, then booklet, then the four alignments, then
    // the centre. Spine goes to one axis for tab media and booklets, with Center on the other; a
    // landscape booklet puts it in Y, one without an orientation in X. Among the tab cases, a
    // height of 3200 or none goes with Spine in X, while 3201 and 4200 go with Spine in Y. The
    // alignment values 9 and 0 yield Center.
    runAttributeCases(
        {
            {R"({"media": {"mediaType": 13, "mediaSizeHeight": 3200}})",
             {{"PositionX", "Spine"}, {"PositionY", "Center"}}, {}},
            {R"({"media": {"mediaType": 14, "mediaSizeHeight": 3201}})",
             {{"PositionX", "Center"}, {"PositionY", "Spine"}}, {}},
            {R"({"media": {"mediaType": 13}})", {{"PositionX", "Spine"}, {"PositionY", "Center"}},
             {}},
            // tab media decide before booklet and alignment
            {R"({"media": {"mediaType": 14, "mediaSizeHeight": 4200},
                 "misc": {"booklet": 2, )" + allAlignments + "}}",
             {{"PositionX", "Center"}, {"PositionY", "Spine"}}, {}},
            {R"({"media": {"mediaType": 2, "mediaOrientation": "Landscape"}, "misc": {"booklet": 3}})",
             {{"PositionX", "Center"}, {"PositionY", "Spine"}}, {}},
            {R"({"media": {}, "misc": {"booklet": 2, )" + allAlignments + "}}",
             {{"PositionX", "Spine"}, {"PositionY", "Center"}}, {}},
            {R"({"media": {}, "misc": {)" + allAlignments + "}}",
             {{"PositionX", "Right"}, {"PositionY", "Bottom"}}, {}},
            {R"({"media": {}, "misc": {"xalignFront": "Left", "yalignFront": "Top",
                 "xalignBack": 1, "yalignBack": 1}})",
             {{"PositionX", "Left"}, {"PositionY", "Top"}}, {}},
            {R"({"media": {}, "misc": {"xalignFront": "Spine", "yalignFront": "Spine",
                 "xalignBack": 1, "yalignBack": 1}})",
             {{"PositionX", "Spine"}, {"PositionY", "Spine"}}, {}},
            {R"({"media": {}, "misc": {"xalignFront": 9, "yalignFront": 0,
                 "xalignBack": 1, "yalignBack": 1}})",
             {{"PositionX", "Center"}, {"PositionY", "Center"}}, {}},
            {R"({"media": {}, "misc": {"xalignFront": "Right", "yalignFront": "Bottom",
                 "yalignBack": 1}})",
             {{"PositionX", "Center"}, {"PositionY", "Center"}}, {}},
            // without media settings the cell stays centred
            {R"({"misc": {"booklet": 2, )" + allAlignments + "}}",
             {{"PositionX", "Center"}, {"PositionY", "Center"}}, {}},
        },
        kImageShift);
}

// ---- multiple-up, same-up and booklet ----

TEST(Imposition, GridsOfMultipleUpAndSameUp)
{
    // NumberUp is the multiple-up grid times the same-up grid, axis by axis, and StepRepeat is the
    // same-up grid followed by 1. Six by six on portrait: 3x2 for multiple-up, then the turned 2x3
    // for same-up, giving 6 6 and 2 3 1. Four-up is square and turns nothing, so a same-up of two
    // stays 2x1 and the product is 4 2. An unsupported count such as 3 writes no NumberUp at all.
    // An unknown same-up value is reported twice under different texts, once for the grid and once
    // for the turned columns.
    runAttributeCases(
        {
            {R"({"misc": {}})", {{"NumberUp", ""}, {"StepRepeat", ""}}, {}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 2}})",
             {{"NumberUp", "2 1"}, {"StepRepeat", ""}}, {"NUp value True"}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 2},
                 "media": {"mediaOrientation": "Landscape"}})",
             {{"NumberUp", "1 2"}}, {}},
            // the 2-up grid turns the sheet, so the same-up grid stands the other way
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 2, "layoutSameUp": "SameUp",
                 "numberSameUpImages": 2}})",
             {{"NumberUp", "2 2"}, {"StepRepeat", "1 2 1"}}, {}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 6}})", {{"NumberUp", "3 2"}}, {}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 6, "layoutSameUp": "SameUp",
                 "numberSameUpImages": 6}})",
             {{"NumberUp", "6 6"}, {"StepRepeat", "2 3 1"}}, {}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 4, "layoutSameUp": "SameUp",
                 "numberSameUpImages": 2}})",
             {{"NumberUp", "4 2"}, {"StepRepeat", "2 1 1"}}, {}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 9},
                 "media": {"mediaOrientation": "Landscape"}})",
             {{"NumberUp", "3 3"}}, {}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 16}})", {{"NumberUp", "4 4"}}, {}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 3}})", {{"NumberUp", ""}},
             {"Unsupported number of images per sheet"}},
            {R"({"misc": {"layoutNUp": "False", "numberNUpImages": 4}})", {{"NumberUp", ""}}, {}},
            {R"({"misc": {"layoutNUp": 7, "numberNUpImages": 4}})", {{"NumberUp", ""}},
             {"Unsupported NUp value"}},
            {R"({"misc": {"layoutSameUp": 1, "numberSameUpImages": 2}})",
             {{"NumberUp", ""}, {"StepRepeat", ""}}, {}},
            {R"({"misc": {"layoutSameUp": "SameUp", "numberSameUpImages": 2}})",
             {{"NumberUp", "2 1"}, {"StepRepeat", "2 1 1"}}, {}},
            {R"({"misc": {"layoutSameUp": 9, "numberSameUpImages": 2}})",
             {{"StepRepeat", ""}}, {"Unsupported NUp value", "Unsupported NUp Flipped value"}},
            // an orientation other than landscape counts as portrait, with one trace
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 2},
                 "media": {"mediaOrientation": "ReverseLandscape"}})",
             {{"NumberUp", "2 1"}}, {"Reverse Landscape Orientation : defaults to portrait"}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 2},
                 "media": {"mediaOrientation": "Unknown"}})",
             {{"NumberUp", "2 1"}}, {"Unknown Orientation : defaults to portrait"}},
            {R"({"misc": {"layoutNUp": "True", "numberNUpImages": 2},
                 "media": {"mediaOrientation": 8}})",
             {{"NumberUp", "2 1"}}, {"Unsupported Orientation value"}},
        },
        kParams);
}

TEST(Imposition, BookletAttributes)
{
    // The expected set for a ticket that names no duplex printing. NumberUp is 2 1 because the
    // booklet doubles the single page of the 1x1 grid across the spine.
    Attributes const simplexBooklet = {{"NumberUp", "2 1"},
                                       {"PresentationDirection", "FoldCatalog"},
                                       {"FoldCatalog", "F4-1"},
                                       {"PageDistributionScheme", "Saddle"},
                                       {"PageOrder", "Reader"},
                                       {"vyr:SidesAfterFolding", "OneSidedFront"}};
    // Duplex differs from the simplex set in one attribute, so the copy blanks that one and keeps
    // the rest in step with the set above.
    Attributes duplexBooklet = simplexBooklet;
    duplexBooklet["vyr:SidesAfterFolding"] = "";
    // All six attributes are listed as absent, so a rejected booklet value can't leave part of a
    // booklet behind.
    Attributes const noBooklet = {{"NumberUp", ""},
                                  {"PresentationDirection", ""},
                                  {"FoldCatalog", ""},
                                  {"PageDistributionScheme", ""},
                                  {"PageOrder", ""},
                                  {"vyr:SidesAfterFolding", ""}};
    // The leafing edge picks the axis that is doubled: Left, Right or no edge doubles the columns,
    // Top doubles the rows and gives 1 2. The doubling comes on top of multiple-up, so the 2x1
    // grid of a 2-up ticket becomes 4 1. Booklet 1 and the unsupported 5 have the same result, but
    // 5 is traced.
    runAttributeCases(
        {
            {R"({"misc": {"booklet": 2, "leafingEdge": "Left"}})", simplexBooklet, {}},
            {R"({"misc": {"booklet": 3, "plexity": "Duplex"}})", duplexBooklet, {}},
            {R"({"misc": {"booklet": 2, "leafingEdge": "Top"}})", {{"NumberUp", "1 2"}}, {}},
            {R"({"misc": {"booklet": 2, "leafingEdge": "Right", "layoutNUp": "True",
                 "numberNUpImages": 2}})",
             {{"NumberUp", "4 1"}}, {}},
            {R"({"misc": {"booklet": 1}})", noBooklet, {}},
            {R"({"misc": {"booklet": 5}})", noBooklet, {"Unsupported booklet value"}},
        },
        kParams);
}

TEST(Imposition, BookletIsDeterminedAndTracedOncePerQuestion)
{
    // asked for the imposition, for the fold's presentation direction and for the page cell
    Encoded const e = encodeJson(
        R"({"misc": {"booklet": 5}, "media": {}, "finishing": {"foldMethod": 2, "foldPrintSide": 1}})");
    // The fold and the empty media object both matter here. A ticket with nothing but booklet 5
    // traces the message once; the fold settings and the page cell, which stays centred unasked
    // when media is missing, each add one more.
    EXPECT_EQ(countTrace(e, "Unsupported booklet value"), 3u);
    // An unsupported booklet counts as no booklet, so the direction of the fold survives and isn't
    // replaced by FoldCatalog.
    EXPECT_EQ(attribute(e.xml, kParams, "PresentationDirection"), "XyZ");
}

TEST(Imposition, TurnedColumnsOfSameUp)
{
    // The misc text doubles as the label of a failing case, since it is the part in which the
    // cases differ.
    struct Case {
        std::string misc;
        std::string generalId;  // outline, empty for none
    };
    // The turned columns are recorded independently of the grid: the third case gives no number of
    // images and still gets its GeneralID. Plain SameUp and the unknown value 7 get none.
    std::vector<Case> const cases = {
        {R"("layoutSameUp": "FlippedOddColumns", "numberSameUpImages": 2)",
         "GeneralID IDUsage=\"vyr:StepRepeatRotate180\" IDValue=\"OddColumns\"\n"},
        {R"("layoutSameUp": "FlippedEvenColumns", "numberSameUpImages": 2)",
         "GeneralID IDUsage=\"vyr:StepRepeatRotate180\" IDValue=\"EvenColumns\"\n"},
        {R"("layoutSameUp": "FlippedOddColumns")",
         "GeneralID IDUsage=\"vyr:StepRepeatRotate180\" IDValue=\"OddColumns\"\n"},
        {R"("layoutSameUp": "SameUp", "numberSameUpImages": 2)", ""},
        {R"("layoutSameUp": 7, "numberSameUpImages": 2)", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.misc);
        Encoded const e = encodeJson("{\"misc\": {" + c.misc + "}}");
        EXPECT_OUTLINE(c.generalId, outline(e.xml, "ResourcePool/LayoutPreparationParams/GeneralID"));
    }
    // The message comes from the turned-columns question, so it must appear even when no number of
    // images is given.
    Encoded const unsupported = encodeJson(R"({"misc": {"layoutSameUp": 7}})");
    EXPECT_EQ(countTrace(unsupported, "Unsupported NUp Flipped value"), 1u);
}

TEST(Imposition, BookletBoundAtNoListedEdgeStandsItsPagesAboveEachOther)
{
    runAttributeCases(
        {
            {R"({"misc": {"booklet": 2, "leafingEdge": -1}})",
             {{"NumberUp", "1 2"}, {"BindingEdge", "Left"}},
             {"Unsupported document binding edge value"}},
            {R"({"misc": {"booklet": 2, "leafingEdge": "Right"}})",
             {{"NumberUp", "2 1"}, {"BindingEdge", "Right"}}, {}},
        },
        kParams);
}

// ---- cover partitions and insert sheets ----

TEST(CoverPartitions, PrintedAndInsertedCovers)
{
    std::string const frontMedia = R"("media": {"mediaName": "Front"})";
    std::string const backMedia = R"("media": {"mediaName": "Back"})";
    auto printed = [](char const* cover, int first, int last, char const* extra = "") {
        return "{\"pageRangeStart\": " + std::to_string(first) + ", \"pageRangeEnd\": " +
               std::to_string(last) + ", \"pageCount\": " + std::to_string(last - first + 1) +
               ", \"pageRangeType\": \"Printed\", \"misc\": {\"coverSubset\": \"" + cover + "\"" +
               extra + "}}";
    };
    auto inserted = [](char const* cover, char const* insertType, std::string const& media) {
        return std::string("{\"pageRangeType\": \"Inserted\", \"misc\": {\"coverSubset\": \"") +
               cover + "\", \"insertType\": \"" + insertType + "\"}" +
               (media.empty() ? "" : ", " + media) + "}";
    };
    auto ticket = [](char const* cover, std::string const& ranges, char const* bindingEdge = "Left") {
        return std::string("{\"misc\": {\"cover\": \"") + cover +
               "\"}, \"finishing\": {\"bindingEdge\": \"" + bindingEdge +
               "\"}, \"pageProgram\": [" + ranges + "]}";
    };
    std::string const header =
        "InsertSheet SheetFormat=\"Blank\" SheetType=\"InsertSheet\" SheetUsage=\"Header\"\n";
    std::string const trailer =
        "InsertSheet SheetFormat=\"Blank\" SheetType=\"InsertSheet\" SheetUsage=\"Trailer\"\n";
    std::string const mediaRef = "    Layout\n      MediaRef rRef=\"#\"\n";

    struct Case {
        std::string name;
        std::string json;
        std::string partitions;
        std::vector<std::string> mediaRefTargets;
    };
    std::vector<Case> const cases = {
        {"no range of the cover", ticket("Front", printed("Back", 20, 21)), "", {}},
        {"printed duplex front, Y flip",
         ticket("Front", printed("Front", 0, 1, ", \"plexity\": \"Duplex\"")),
         "LayoutPreparationParams RunIndex=\"0 ~ 1\" Sides=\"TwoSidedFlipY\"\n", {}},
        {"printed duplex front, X flip",
         ticket("Front", printed("Front", 0, 1, ", \"plexity\": \"Duplex\""), "Top"),
         "LayoutPreparationParams RunIndex=\"0 ~ 1\" Sides=\"TwoSidedFlipX\"\n", {}},
        {"printed back, back side only",
         ticket("Back", "{\"pageRangeStart\": 20, \"pageRangeEnd\": 20, \"pageRangeType\": 1, "
                        "\"misc\": {\"coverSubset\": \"Back\"}, \"finishing\": {\"side\": 3}}"),
         "LayoutPreparationParams RunIndex=\"20 ~ 20\" Sides=\"OneSidedBackFlipY\"\n", {}},
        {"printed duplex back, back side only: two-sided wins",
         ticket("Back",
                "{\"pageRangeStart\": 20, \"pageRangeEnd\": 20, \"pageRangeType\": 1, "
                "\"misc\": {\"coverSubset\": \"Back\", \"plexity\": \"Duplex\"}, "
                "\"finishing\": {\"side\": 3}}",
                "Top"),
         "LayoutPreparationParams RunIndex=\"20 ~ 20\" Sides=\"TwoSidedFlipX\"\n", {}},
        {"inserted front of an unlisted insert type: a sheet without usage",
         ticket("Front", "{\"pageRangeType\": \"Inserted\", \"misc\": {\"coverSubset\": "
                         "\"Front\", \"insertType\": 5}, " + frontMedia + "}"),
         "LayoutPreparationParams RunIndex=\"0 ~ -1\"\n"
         "  InsertSheet SheetFormat=\"Blank\" SheetType=\"InsertSheet\"\n" + mediaRef,
         {"Front"}},
        {"printed back, back side only, X flip",
         ticket("Back",
                "{\"pageRangeStart\": 20, \"pageRangeEnd\": 20, \"pageRangeType\": 1, "
                "\"misc\": {\"coverSubset\": \"Back\"}, \"finishing\": {\"side\": 3}}",
                "Top"),
         "LayoutPreparationParams RunIndex=\"20 ~ 20\" Sides=\"OneSidedBackFlipX\"\n", {}},
        {"two printed fronts in list order",
         ticket("Front", printed("Front", 0, 1) + ", " + printed("Front", 4, 4)),
         "LayoutPreparationParams RunIndex=\"0 ~ 1\" Sides=\"OneSidedFront\"\n"
         "LayoutPreparationParams RunIndex=\"4 ~ 4\" Sides=\"OneSidedFront\"\n",
         {}},
        {"two printed fronts of the same pages: the first keeps them",
         ticket("Front", printed("Front", 0, 1) + ", " +
                             printed("Front", 0, 1, ", \"plexity\": \"Duplex\"")),
         "LayoutPreparationParams RunIndex=\"0 ~ 1\" Sides=\"OneSidedFront\"\n", {}},
        {"printed front and back of the same pages: the front keeps them",
         ticket("FrontBack", printed("Front", 3, 4) + ", " + printed("Back", 3, 4)),
         "LayoutPreparationParams RunIndex=\"3 ~ 4\" Sides=\"OneSidedFront\"\n", {}},
        {"inserted front, no printed back",
         ticket("Front", inserted("Front", "Header", frontMedia)),
         "LayoutPreparationParams RunIndex=\"0 ~ -1\"\n  " + header + mediaRef, {"Front"}},
        {"inserted front before a printed back",
         ticket("FrontBack", inserted("Front", "Header", frontMedia) + ", " + printed("Back", 20, 21)),
         "LayoutPreparationParams RunIndex=\"0 ~ 19\"\n  " + header + mediaRef +
             "LayoutPreparationParams RunIndex=\"20 ~ 21\" Sides=\"OneSidedFront\"\n",
         {"Front"}},
        {"printed front before an inserted back",
         ticket("FrontBack", printed("Front", 0, 1) + ", " + inserted("Back", "Trailer", backMedia)),
         "LayoutPreparationParams RunIndex=\"0 ~ 1\" Sides=\"OneSidedFront\"\n"
         "LayoutPreparationParams RunIndex=\"2 ~ -1\"\n  " + trailer + mediaRef,
         {"Back"}},
        {"both inserted share one partition, front first",
         ticket("FrontBack",
                inserted("Back", "Trailer", backMedia) + ", " +
                    inserted("Front", "Header", frontMedia)),
         "LayoutPreparationParams RunIndex=\"0 ~ -1\"\n  " + header + mediaRef + "  " + trailer +
             mediaRef,
         {"Front", "Back"}},
        // the back cover's call writes the shared partition's RunIndex last
        {"both inserted beside a printed front",
         ticket("FrontBack", inserted("Front", "Header", frontMedia) + ", " +
                                 printed("Front", 0, 1) + ", " +
                                 inserted("Back", "Trailer", backMedia)),
         "LayoutPreparationParams RunIndex=\"2 ~ -1\"\n  " + header + mediaRef + "  " + trailer +
             mediaRef + "LayoutPreparationParams RunIndex=\"0 ~ 1\" Sides=\"OneSidedFront\"\n",
         {"Front", "Back"}},
        {"inserted without insert type counts as printed",
         ticket("Front", "{\"pageRangeStart\": 0, \"pageRangeEnd\": 0, \"pageRangeType\": "
                         "\"Inserted\", \"misc\": {\"coverSubset\": \"Front\"}}"),
         "LayoutPreparationParams RunIndex=\"0 ~ 0\" Sides=\"OneSidedFront\"\n", {}},
        // no Media of its own: no reference, and the empty Layout is erased with it
        {"inserted front without media", ticket("Front", inserted("Front", "Header", "")),
         "LayoutPreparationParams RunIndex=\"0 ~ -1\"\n  " + header, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Encoded const e = encodeJson(c.json);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(attribute(e.xml, kParams, "PartIDKeys"), "RunIndex");
        EXPECT_OUTLINE(c.partitions, shape(e.xml, kPartitions));
        EXPECT_EQ(mediaRefTargets(e.xml), c.mediaRefTargets);
    }
}

TEST(CoverPartitions, WithoutPageProgramOrWithUnsupportedCoverNothingIsPartitioned)
{
    // A cover setting alone isn't enough: without a page program there are no ranges to partition,
    // so not even the key is written.
    Encoded const noProgram = encodeJson(R"({"misc": {"cover": "FrontBack"}})");
    EXPECT_EQ(attribute(noProgram.xml, kParams, "PartIDKeys"), "");
    // The page program does hold a front cover range, which shows that the value None keeps the
    // encoder from looking at it.
    Encoded const none = encodeJson(
        R"({"misc": {"cover": "None"}, "pageProgram": [{"misc": {"coverSubset": "Front"}}]})");
    EXPECT_EQ(attribute(none.xml, kParams, "PartIDKeys"), "");
    // An unsupported cover value behaves like None in the document but leaves one trace.
    Encoded const unsupported = encodeJson(
        R"({"misc": {"cover": 6}, "pageProgram": [{"misc": {"coverSubset": "Front"}}]})");
    EXPECT_EQ(attribute(unsupported.xml, kParams, "PartIDKeys"), "");
    EXPECT_EQ(countTrace(unsupported, "Unsupported ticketsettingsi::Cover"), 1u);
}

TEST(CoverPartitions, ManyInsertedRangesStayLinear)
{
    // Every inserted range writes the insert partition's RunIndex; the body run it spans must
    // not be worked out again for each of them.
    constexpr int kRanges = 20000;
    std::vector<ts::PageRangeSettings> program;
    for (int i = 0; i < kRanges; ++i) {
        ts::PageRangeSettings range;
        range.setPageRangeType(ts::SubsetFlag::Inserted);
        ts::UncategorizedSettings misc;
        misc.setCoverSubset(ts::Cover::Front);
        misc.setInsertType(ts::InsertType::Header);
        misc.setOperatorNotes(std::string(200, 'n'));
        range.setMisc(misc);
        program.push_back(range);
    }
    ts::PageRangeSettings back;
    back.setPageRangeStart(40000);
    back.setPageRangeType(ts::SubsetFlag::Printed);
    ts::UncategorizedSettings backMisc;
    backMisc.setCoverSubset(ts::Cover::Back);
    back.setMisc(backMisc);
    program.push_back(back);

    ts::TicketSettings ticket;
    ts::UncategorizedSettings misc;
    misc.setCover(ts::Cover::Front);
    ticket.setMisc(misc);
    ticket.setPageProgram(program);
    auto const start = std::chrono::steady_clock::now();
    Encoded const e = encodeTicket(ticket);
    auto const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ASSERT_TRUE(e.ok);
    ASSERT_EQ(count(e.xml, kPartitions), 1u);
    EXPECT_EQ(attribute(e.xml, kPartitions, "RunIndex"), "0 ~ 39999");
    EXPECT_EQ(count(e.xml, std::string(kPartitions) + "/InsertSheet"), std::size_t(kRanges));
    EXPECT_LT(seconds, 60.0);  // linear: a few seconds with the schema's; once per range: hours
}

// ---- layout marks ----

TEST(LayoutMarks, EachMarkInItsOwnMarkObject)
{
    // These settings are fragments without braces, so the same text can serve a single-mark case
    // and the case that combines all marks.
    std::string const colourBar = R"("colorBarActive": true, "colorBarEdgePosition": "Left",
        "colorBarEdgeAlignment": "Center", "colorBarName": "Strip")";
    // A page number's location is one value that has to be split into two: BottomCenter becomes
    // position Bottom and justification Center.
    std::string const pageNumbers = R"("pageNumbers": {"startingNumber": 1, "prefix": "p-",
        "suffix": "", "location": "BottomCenter"})";
    // The ampersand checks that a name with a special XML character comes back unchanged after
    // being written and read.
    std::string const infoBar = R"("informationBarActive": true, "informationBarEdgePosition": "Bottom",
        "informationBarEdgeAlignment": "Right", "informationBarName": "Job & info")";
    std::string const layout = "Layout Class=\"Parameter\" ID=\"#\" Status=\"Available\"\n";
    std::string const colourBarMark =
        "  MarkObject\n"
        "    ColorControlStrip DescriptiveName=\"Strip\"\n"
        "    DeviceMark MarkJustification=\"Center\" MarkPosition=\"Left\"\n";
    // Prefix and suffix are written even when empty, so a page number has three GeneralID elements
    // in every case here.
    std::string const pageNumberMark =
        "  MarkObject\n"
        "    JobField\n"
        "      GeneralID IDUsage=\"vyr:PageNumber\" IDValue=\"1\"\n"
        "      GeneralID IDUsage=\"vyr:Prefix\" IDValue=\"p-\"\n"
        "      GeneralID IDUsage=\"vyr:Suffix\" IDValue=\"\"\n"
        "    DeviceMark MarkJustification=\"Center\" MarkPosition=\"Bottom\"\n";
    // The four corners share one MarkObject and have no DeviceMark, unlike the other marks, as no
    // edge is chosen for them.
    std::string const cutMarks = "  MarkObject\n"
                                 "    CutMark MarkType=\"LowerLeftCutMark\"\n"
                                 "    CutMark MarkType=\"UpperLeftCutMark\"\n"
                                 "    CutMark MarkType=\"LowerRightCutMark\"\n"
                                 "    CutMark MarkType=\"UpperRightCutMark\"\n";
    std::string const infoBarMark =
        "  MarkObject\n"
        "    JobField DescriptiveName=\"Job & info\"\n"
        "      GeneralID IDUsage=\"vyr:InfoBar\" IDValue=\"Job & info\"\n"
        "    DeviceMark MarkJustification=\"Right\" MarkPosition=\"Bottom\"\n";

    struct Case {
        std::string json;
        std::string layout;  // outline, empty for no Layout resource
    };
    // A colour bar needs the active flag, an edge, an alignment and a name other than None; each
    // of the failing cases drops one of these and gets no Layout at all. Trim workflows BestEffort
    // and NoOp ask for cut marks, MustHonor doesn't. The last case fixes the order when all four
    // are on: colour bar, page number, cut marks, information bar.
    std::vector<Case> const cases = {
        {"{}", ""},
        {R"({"misc": {)" + colourBar + "}}", layout + colourBarMark},
        {R"({"misc": {"colorBarActive": true, "colorBarEdgePosition": "Left",
             "colorBarEdgeAlignment": "Center", "colorBarName": "None"}})", ""},
        {R"({"misc": {"colorBarActive": true, "colorBarEdgePosition": "Left",
             "colorBarName": "Strip"}})", ""},
        {R"({"misc": {"colorBarActive": false, "colorBarEdgePosition": "Left",
             "colorBarEdgeAlignment": "Center", "colorBarName": "Strip"}})", ""},
        // the name that switches the bar off is matched exactly
        {R"({"misc": {"colorBarActive": true, "colorBarEdgePosition": "Top",
             "colorBarEdgeAlignment": "Left", "colorBarName": "none"}})",
         layout + "  MarkObject\n    ColorControlStrip DescriptiveName=\"none\"\n"
                  "    DeviceMark MarkJustification=\"Left\" MarkPosition=\"Top\"\n"},
        {R"({"misc": {)" + pageNumbers + "}}", layout + pageNumberMark},
        {R"({"misc": {"pageNumbers": {"startingNumber": -5, "location": "TopRight"}}})",
         layout + "  MarkObject\n"
                  "    JobField\n"
                  "      GeneralID IDUsage=\"vyr:PageNumber\" IDValue=\"-5\"\n"
                  "      GeneralID IDUsage=\"vyr:Prefix\" IDValue=\"\"\n"
                  "      GeneralID IDUsage=\"vyr:Suffix\" IDValue=\"\"\n"
                  "    DeviceMark MarkJustification=\"Right\" MarkPosition=\"Top\"\n"},
        {R"({"finishing": {"trimWorkflow": "BestEffort"}})", layout + cutMarks},
        {R"({"finishing": {"trimWorkflow": "NoOp"}})", layout + cutMarks},
        {R"({"finishing": {"trimWorkflow": "MustHonor"}})", ""},
        {R"({"misc": {)" + infoBar + "}}", layout + infoBarMark},
        {R"({"misc": {"informationBarActive": true, "informationBarEdgePosition": "Bottom",
             "informationBarEdgeAlignment": "Right", "informationBarName": "None"}})", ""},
        {R"({"misc": {)" + colourBar + ", " + pageNumbers + ", " + infoBar +
             R"(}, "finishing": {"trimWorkflow": 1}})",
         layout + colourBarMark + pageNumberMark + cutMarks + infoBarMark},
    };
    runCases(cases, [&](Case const& c, Encoded const& e) {
        EXPECT_OUTLINE(c.layout, shape(e.xml, "ResourcePool/Layout"));
        // Link and resource must come and go together: a link without a Layout would refer to
        // nothing, and a Layout without a link would not be used by the node.
        EXPECT_EQ(count(e.xml, "ResourceLinkPool/LayoutLink"), c.layout.empty() ? 0u : 1u);
        EXPECT_EQ(attribute(e.xml, "ResourceLinkPool/LayoutLink", "CombinedProcessIndex"), "");
    });
}

TEST(LayoutMarks, UnsupportedPositionsAreTracedAndLeftOut)
{
    Encoded const e = encodeJson(R"({"misc": {"colorBarActive": true, "colorBarEdgePosition": 4,
        "colorBarEdgeAlignment": "Left", "colorBarName": "Strip", "informationBarActive": true,
        "informationBarEdgePosition": "Right", "informationBarEdgeAlignment": 3,
        "informationBarName": "Info"}})");
    ASSERT_TRUE(e.ok);
    EXPECT_OUTLINE("MarkObject\n"
                   "  ColorControlStrip DescriptiveName=\"Strip\"\n"
                   "  DeviceMark MarkJustification=\"Left\"\n"
                   "MarkObject\n"
                   "  JobField DescriptiveName=\"Info\"\n"
                   "    GeneralID IDUsage=\"vyr:InfoBar\" IDValue=\"Info\"\n"
                   "  DeviceMark MarkPosition=\"Right\"\n",
                   shape(e.xml, "ResourcePool/Layout/MarkObject"));
    EXPECT_EQ(countTrace(e, "Unsupported markobject position value"), 1u);
    EXPECT_EQ(countTrace(e, "Unsupported markobject alignment value"), 1u);
}

TEST(LayoutMarks, DeviceMarkWithoutAttributesIsErasedFromTheDocument)
{
    // Called directly, the writer leaves a DeviceMark with no attributes behind, as the test above
    // shows. A complete encoding removes such an empty element before the document is delivered.
    Encoded const e = encodeJson(R"({"misc": {"pageNumbers": {"startingNumber": 3, "location": 6}}})");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(countTrace(e, "Unsupported pagenumbers location value"), 1u);
    // The unusable location costs the mark its placement but not its content: number, prefix and
    // suffix are still there.
    EXPECT_EQ(count(e.xml, "ResourcePool/Layout/MarkObject/JobField/GeneralID"), 3u);
    EXPECT_EQ(count(e.xml, "ResourcePool/Layout/MarkObject/DeviceMark"), 0u);
}

// ---- example tickets ----

TEST(LayoutExamples, EncodeAndValidate)
{
    // The last two fields count elements instead of comparing outlines, which keeps the cases
    // readable for full-size tickets.
    struct Case {
        std::string file;
        Attributes params;
        std::size_t partitions;
        std::size_t insertSheets;
    };
    // The multiple-up ticket repeats the turned grid on a realistic input: 2x1 times 1x2 gives 2
    // 2, with the same-up part as 1 2 1. The cover ticket yields two partitions but one insert
    // sheet, so just one of its partitions holds an inserted cover.
    std::vector<Case> const cases = {
        {"layout-booklet.json",
         {{"NumberUp", "2 1"}, {"PresentationDirection", "FoldCatalog"}, {"FoldCatalog", "F4-1"},
          {"Sides", "TwoSidedFlipY"}, {"BindingEdge", "Left"}},
         0, 0},
        {"layout-2up-sameup.json",
         {{"NumberUp", "2 2"}, {"StepRepeat", "1 2 1"}, {"Sides", "TwoSidedFlipX"}}, 0, 0},
        {"layout-covers.json", {{"PartIDKeys", "RunIndex"}, {"Sides", "TwoSidedFlipY"}}, 2, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        std::string const json = readFile(std::string(EXAMPLES_DIR) + "/" + c.file);
        // A file that reads as empty ends the test here, so a wrong examples directory is reported
        // as such and not as a puzzling encoding failure.
        ASSERT_FALSE(json.empty());
        Encoded const e = encodeJson(json);
        ASSERT_TRUE(e.ok);
        for (auto const& [name, value] : c.params) {
            EXPECT_EQ(attribute(e.xml, kParams, name), value) << name;
        }
        // Zero is checked too, so a ticket without covers must not gain a partition.
        EXPECT_EQ(count(e.xml, kPartitions), c.partitions);
        EXPECT_EQ(count(e.xml, std::string(kPartitions) + "/InsertSheet"), c.insertSheets);
    }
}
