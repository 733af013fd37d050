// JDF in: documents read back into tickets. The encoder's own documents round trip byte for
// byte; other systems' shapes are read as far as a ticket has a place for them, and reported.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../fuzz/JdfInChecks.h"
#include "EncoderTestSupport.h"
#include "HostileDocuments.h"
#include "RandomTickets.h"
#include "jdfcheck/Check.h"
#include "jdfin/TicketReader.h"
#include "ticketjson/TicketJson.h"

namespace {

namespace fs = std::filesystem;
namespace jdfin = vyr::ctlrsvc::jdfin;
using testsupport::Encoded;

// Documents encoded in one test carry the same time stamp.
class FixedTimeStamp : public ::testing::Environment {
public:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
};
::testing::Environment* const fixedTimeStamp =
    ::testing::AddGlobalTestEnvironment(new FixedTimeStamp);

// The notes of a reading, one per line, for failure messages.
std::string listed(jdfin::TicketReading const& reading)
{
    std::string text;
    for (jdfin::Note const& note : reading.notes) {
        text += std::to_string(note.line) + " " + note.path + ": " +
                jdfin::noteKindName(note.kind) + ": " + note.what + "\n";
    }
    return text;
}

// Reads the document back, writes and reads its JSON ticket, and encodes that: the same
// document, with nothing left out.
void expectRoundTrip(std::string const& document)
{
    jdfin::TicketReading const reading = jdfin::readTicket(document);
    ASSERT_EQ(reading.status, jdfin::ReadStatus::Read) << reading.problem;
    for (jdfin::Note const& note : reading.notes) {
        EXPECT_NE(note.kind, jdfin::NoteKind::LeftOut) << listed(reading);
    }
    std::string const json = vyr::tools::writeTicketJson(reading.ticket);
    Encoded const again = testsupport::encodeTicket(testsupport::ticketFromJson(json));
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.xml, document) << testsupport::firstDifference(document, again.xml) << "\n"
                                   << json;
}

}  // namespace

TEST(JdfIn, EveryReferenceDocumentRoundTrips)
{
    for (fs::directory_entry const& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "tests" / "reference")) {
        SCOPED_TRACE(entry.path().filename().string());
        expectRoundTrip(testsupport::readFile(entry.path()));
    }
}

TEST(JdfIn, EveryExampleRoundTrips)
{
    for (fs::directory_entry const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        Encoded const e = testsupport::encodeJson(testsupport::readFile(entry.path()));
        ASSERT_TRUE(e.ok);
        expectRoundTrip(e.xml);
    }
}

// Settings whose values the random tickets seldom reach: AM screens named within a halftone
// text, the Z-fold's large sheet, landscape documents that only their folds and holes show.
TEST(JdfIn, TicketsOfRareShapesRoundTrip)
{
    char const* const tickets[] = {
        R"({"misc": {"halftone": "fine dot_85lpi", "halftoneText": "gradation"}})",
        R"({"misc": {"halftone": "line_200lpi"}})",
        R"({"finishing": {"foldMethod": "ZFold", "foldFormatSizeWidth": 3622, "foldFormatSizeLength": 3622}})",
        R"({"misc": {"documentOrientation": "Landscape", "documentWidth": 2970, "documentHeight": 2100},
            "finishing": {"foldMethod": "FoldF6_1", "punch": "R4Generic", "punchPosition": 2, "punchOrientation": "Portrait"}})",
        R"({"misc": {"depositOrder": 2, "deposit": 3, "booklet": 3, "leafingEdge": "TopRotated"},
            "media": {"mediaType": 14, "mediaSizeHeight": 3300}})",
    };
    for (char const* ticket : tickets) {
        SCOPED_TRACE(ticket);
        Encoded const e = testsupport::encodeJson(ticket);
        ASSERT_TRUE(e.ok);
        expectRoundTrip(e.xml);
    }
}

TEST(JdfIn, RandomValidTicketsRoundTrip)
{
    fs::path const schema = fs::path(SOURCE_DIR) / "schema" / "ticket.schema.json";
    testsupport::RandomTickets tickets(nlohmann::json::parse(testsupport::readFile(schema)), 20270102);
    for (int i = 0; i < 500; ++i) {
        std::string const ticket = tickets.next().dump();
        SCOPED_TRACE(ticket);
        Encoded const e = testsupport::encodeJson(ticket);
        ASSERT_TRUE(e.ok);
        expectRoundTrip(e.xml);
    }
}

// Page programs of covers in the shapes that random tickets seldom reach: the document read
// back into a ticket that encodes to it again.
TEST(JdfIn, CoverProgramsOfRareShapesRoundTripOnTheDocumentSide)
{
    char const* const programs[] = {
        // An inserted front sheet before ranges without pages; the body run's end from the back.
        R"({"misc": {"cover": "Front"}, "pageProgram": [
            {"pageRangeType": "Inserted", "misc": {"coverSubset": "Front", "insertType": "Header"}},
            {"pageRangeType": "Printed", "misc": {"coverSubset": "Front"}},
            {"pageRangeStart": 5, "pageRangeType": "Printed", "misc": {"coverSubset": "Back"}}]})",
        // Negative ranges; a printed sheet whose pages a later range lays out.
        R"({"misc": {"cover": "Back"}, "pageProgram": [
            {"pageRangeStart": -3, "pageRangeEnd": -1, "pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": "Trailer", "plexity": "Simplex"}},
            {"pageRangeStart": -3, "pageRangeEnd": -1, "pageRangeType": "Printed", "misc": {"coverSubset": "Back", "plexity": "Duplex"}},
            {"pageRangeEnd": -2, "pageRangeType": "Printed", "misc": {"coverSubset": "Back", "plexity": 3}}]})",
        // Ranges that repeat pages laid out before, printed or not; the body run from the front.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeStart": 0, "pageRangeEnd": 1, "pageCount": 2, "pageRangeType": "Printed", "misc": {"coverSubset": "Front", "plexity": 3}},
            {"pageRangeStart": 0, "pageRangeEnd": 1, "pageRangeType": "Printed", "misc": {"coverSubset": "Front"}},
            {"pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": "Trailer"}, "media": {"mediaName": "Tab"}}]})",
        // The covers' media in the other order than their ranges; media of no cover.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeStart": 5, "pageRangeEnd": -1, "misc": {"coverSubset": "Front", "insertType": "Header"}, "media": {"mediaName": "U"}},
            {"pageRangeStart": 0, "pageRangeType": "Printed", "misc": {"coverSubset": "Back", "mediaPrintModeName": "Draft", "plexity": "Simplex"}, "media": {"mediaName": "A"}},
            {"misc": {"coverSubset": "None"}, "media": {"mediaName": "N"}}]})",
        // A single page as the range's end, which the body run counts from page 0.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeType": "Inserted", "misc": {"coverSubset": "Front", "insertType": "Header"}, "media": {"mediaName": "F"}},
            {"pageRangeEnd": 5, "pageRangeType": "Printed", "misc": {"coverSubset": "Back"}, "media": {"mediaName": "B"}}]})",
        // Front and back covers without media: the split of the printing partitions that reads
        // each back from a range.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeStart": 1, "pageRangeEnd": -3, "pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": 0, "plexity": 3}},
            {"pageRangeStart": 0, "pageCount": 2, "pageRangeType": "Printed", "misc": {"coverSubset": "Front"}},
            {"pageRangeEnd": 1, "misc": {"coverSubset": "Back", "mediaPrintModeName": "Draft"}}]})",
        // The front's media before the back's, whose range a print mode puts first.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeEnd": 2, "pageRangeType": "Printed", "misc": {"coverSubset": "Front", "insertType": "Header"}, "media": {"mediaName": "F"}},
            {"pageRangeStart": -3, "pageRangeType": "Printed", "misc": {"coverSubset": "Back", "mediaPrintModeName": "Photo"}, "media": {"mediaName": "B"}},
            {"pageRangeType": "Printed", "misc": {"coverSubset": "Front", "plexity": "Simplex"}},
            {"pageRangeType": "Inserted", "misc": {"coverSubset": "Front", "mediaPrintModeName": "Photo", "plexity": "Duplex"}}]})",
        // One cover's partitions and sheets on one media: the back's, as the body run shows.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeEnd": 3, "pageCount": 3, "pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": 0, "plexity": "Simplex"}},
            {"pageRangeEnd": 1, "pageRangeType": "Inserted", "misc": {"coverSubset": "Back"}, "finishing": {"side": "Back"}, "media": {"mediaName": "m"}},
            {"pageRangeStart": 2, "pageCount": -1, "pageRangeType": "Printed", "misc": {"coverSubset": "Front", "insertType": "Trailer", "plexity": 3}}]})",
        // Sheets of both covers, the front's without media: the order of the sheets' media.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeStart": -1, "pageRangeEnd": -2, "misc": {"coverSubset": "Front", "plexity": 3}},
            {"pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": "Trailer", "plexity": 3}, "media": {"mediaName": "B"}},
            {"pageRangeStart": 6, "misc": {"coverSubset": "Back", "plexity": "Duplex"}},
            {"pageRangeStart": 5, "pageRangeType": "Inserted", "misc": {"coverSubset": "Front", "insertType": "Trailer", "plexity": 3}}]})",
        // The printing partitions without media, the sheets with: the sheets the back's.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeStart": 1, "misc": {"coverSubset": "Front", "plexity": "Duplex"}},
            {"pageRangeEnd": 0, "pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": 0, "plexity": 3}, "media": {"mediaName": "B"}}]})",
        // The back's media first, the front's range held after it by a print mode.
        R"({"misc": {"cover": "FrontBack"}, "pageProgram": [
            {"pageRangeEnd": 5, "misc": {"coverSubset": "None", "mediaPrintModeName": "Photo"}},
            {"pageRangeType": "Printed", "misc": {"coverSubset": "Back", "mediaPrintModeName": "Draft"}, "media": {"mediaName": "B"}},
            {"pageRangeStart": 3, "pageRangeEnd": -2, "pageRangeType": "Inserted", "misc": {"coverSubset": "Front"}, "media": {"mediaName": "F"}},
            {"pageRangeEnd": 5, "pageRangeType": "Inserted", "misc": {"coverSubset": "Front", "insertType": 0, "plexity": "Duplex"}}]})",
    };
    for (char const* program : programs) {
        SCOPED_TRACE(program);
        Encoded const e = testsupport::encodeJson(program);
        ASSERT_TRUE(e.ok);
        expectRoundTrip(e.xml);
    }
}

// Page programs of covers in every shape the schema allows: the ticket read back from the
// document encodes to the same document. (Of front and back covers, the few shapes whose
// document leaves the covers' split open are not among these: docs/reading.md.)
TEST(JdfIn, RandomCoverProgramsRoundTripOnTheDocumentSide)
{
    fs::path const schema = fs::path(SOURCE_DIR) / "schema" / "ticket.schema.json";
    testsupport::RandomTickets tickets(nlohmann::json::parse(testsupport::readFile(schema)), 20270103);
    for (int i = 0; i < 600; ++i) {
        nlohmann::json const ticket = tickets.nextWithCovers();
        SCOPED_TRACE(ticket.dump());
        Encoded const e = testsupport::encodeJson(ticket.dump());
        if (!e.ok) continue;
        expectRoundTrip(e.xml);
    }
}

// The JSON writer gives back what the settings hold: texts of every kind escaped, values
// without a name as integers, the page program's ranges on lines of their own.
TEST(JdfIn, TheJsonTicketReadsBackAsTheSameSettings)
{
    vyr::iface::ticketsettingsi::TicketSettings ticket;
    ticket.setJobName("quote \" backslash \\ tab \t line\nbreak \x01 \xC3\x9C\xE2\x82\xAC");
    ticket.setDestination(static_cast<vyr::iface::ticketsettingsi::Destination>(-7));
    vyr::iface::ticketsettingsi::UncategorizedSettings misc;
    misc.setPlexity(vyr::iface::ticketsettingsi::Plexity::Duplex);
    misc.setPageNumbers(vyr::iface::renderobjects::PageNumberSettings());
    ticket.setMisc(misc);
    vyr::iface::ticketsettingsi::PageRangeSettings range;
    range.setPageRangeStart(-1);
    range.setMisc(misc);
    ticket.setPageProgram({range, range});
    std::string const json = vyr::tools::writeTicketJson(ticket);
    EXPECT_EQ(vyr::tools::testing::describeTicket(vyr::tools::readTicketJson(json)),
              vyr::tools::testing::describeTicket(ticket));
    EXPECT_NE(json.find("\"plexity\": \"Duplex\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"destination\": -7"), std::string::npos) << json;
    EXPECT_NE(json.find("\n    {\"pageRangeStart\": -1, \"misc\": {"), std::string::npos) << json;
}

// ---- other systems' documents ----

namespace {

// A document of another system, what its ticket holds (a part of its JSON ticket) and notes that
// the reading gives (kind and a piece of "path: what").
struct Shape {
    char const* name;
    char const* document;
    char const* ticket;
    std::vector<std::pair<jdfin::NoteKind, std::string>> notes;
    std::vector<std::string> nodes = {};  // what the report says of each node, in document order
};

// A print MIS's product: intents only, in a prefixed JDF 1.3 document.
constexpr char kIntentsOnly[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<jdf:JDF xmlns:jdf="http://www.CIP4.org/JDFSchema_1_1" ID="mis1" Type="Product" Version="1.3" Status="Waiting" DescriptiveName="Flyer">
  <jdf:ResourcePool>
    <jdf:MediaIntent ID="m1" Class="Intent" Status="Available" DescriptiveName="Offset 120">
      <jdf:Weight Actual="120" DataType="NumberSpan"/>
      <jdf:Dimensions Preferred="595.27559055 841.88976378" DataType="XYPairSpan"/>
    </jdf:MediaIntent>
    <jdf:LayoutIntent ID="l1" Class="Intent" Status="Available" Sides="TwoSidedHeadToFoot">
      <jdf:NumberUp Actual="2 1"/>
    </jdf:LayoutIntent>
    <jdf:FoldingIntent ID="f1" Class="Intent" Status="Available">
      <jdf:FoldingCatalog Actual="F6-1"/>
    </jdf:FoldingIntent>
    <jdf:BindingIntent ID="b1" Class="Intent" Status="Available">
      <jdf:BindingType Actual="SaddleStitch"/>
    </jdf:BindingIntent>
    <jdf:Component ID="c1" Class="Quantity" Status="Unavailable" ComponentType="FinalProduct"/>
  </jdf:ResourcePool>
  <jdf:ResourceLinkPool>
    <jdf:MediaIntentLink rRef="m1" Usage="Input"/>
    <jdf:LayoutIntentLink rRef="l1" Usage="Input"/>
    <jdf:FoldingIntentLink rRef="f1" Usage="Input"/>
    <jdf:BindingIntentLink rRef="b1" Usage="Input"/>
    <jdf:ComponentLink rRef="c1" Usage="Output" Amount="500"/>
  </jdf:ResourceLinkPool>
</jdf:JDF>)";

// A prepress workflow's process group: the resources in the nodes that carry them, a foreign
// element and attribute, a partitioned resource, an audit of its own.
constexpr char kNested[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:x="urn:example:workflow" ID="g1" Type="ProcessGroup" Version="1.7" Status="Waiting" JobID="J-7">
  <AuditPool><Created TimeStamp="2026-01-01T00:00:00+00:00"/><Modified TimeStamp="2026-01-02T00:00:00+00:00"/></AuditPool>
  <x:Routing step="7"/>
  <JDF ID="g2" Type="Combined" Types="Interpreting Rendering" Status="Waiting">
    <ResourcePool>
      <RenderingParams ID="rp" Class="Parameter" Status="Available"><ObjectResolution Resolution="1200 1200"/></RenderingParams>
    </ResourcePool>
    <ResourceLinkPool><RenderingParamsLink rRef="rp" Usage="Input"/></ResourceLinkPool>
  </JDF>
  <JDF ID="g3" Type="DigitalPrinting" Status="Waiting">
    <ResourcePool>
      <Media ID="med" Class="Consumable" Status="Available" Weight="90" Dimension="595.27559055 841.88976378" x:stock="B12"/>
      <DigitalPrintingParams ID="dp" Class="Parameter" Status="Available" Collate="Sheet" PartIDKeys="RunIndex">
        <MediaRef rRef="med"/>
        <DigitalPrintingParams RunIndex="0 ~ 3"/>
      </DigitalPrintingParams>
    </ResourcePool>
    <ResourceLinkPool><DigitalPrintingParamsLink rRef="dp" Usage="Input"/><MediaLink rRef="med" Usage="Input"/></ResourceLinkPool>
  </JDF>
</JDF>)";

// A process group of combined nodes: each node's links point into its own Types, a resource
// of the root is referred to from a child's, the hole making in a node of its own.
constexpr char kProcessGroup[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="pg" Type="ProcessGroup" Types="Imposition DigitalPrinting" Version="1.4" Status="Waiting">
  <ResourcePool>
    <Media ID="paper" Class="Consumable" Status="Available" Weight="100"/>
  </ResourcePool>
  <JDF ID="print" Type="Combined" Types="CoverApplication DigitalPrinting" Status="Waiting">
    <ResourcePool>
      <DigitalPrintingParams ID="dp" Class="Parameter" Status="Available"><MediaRef rRef="paper"/></DigitalPrintingParams>
      <CoverApplicationParams ID="ca" Class="Parameter" Status="Available"/>
      <Component ID="book" Class="Quantity" Status="Unavailable" ComponentType="PartialProduct"/>
      <Component ID="sheets" Class="Quantity" Status="Unavailable" ComponentType="PartialProduct"/>
    </ResourcePool>
    <ResourceLinkPool>
      <DigitalPrintingParamsLink rRef="dp" Usage="Input"/>
      <CoverApplicationParamsLink rRef="ca" Usage="Input"/>
      <ComponentLink rRef="sheets" Usage="Output" CombinedProcessIndex="1" Orientation="Flip180"/>
      <ComponentLink rRef="book" Usage="Input" CombinedProcessIndex="0" Orientation="Flip90"/>
    </ResourceLinkPool>
  </JDF>
  <JDF ID="punch" Type="HoleMaking" Status="Waiting">
    <ResourcePool>
      <HoleMakingParams ID="hm" Class="Parameter" Status="Available" HoleType="R2-generic"/>
      <Component ID="punched" Class="Quantity" Status="Unavailable" ComponentType="PartialProduct"/>
    </ResourcePool>
    <ResourceLinkPool>
      <HoleMakingParamsLink rRef="hm" Usage="Input"/>
      <ComponentLink rRef="punched" Usage="Output"/>
    </ResourceLinkPool>
  </JDF>
</JDF>)";

// Covers as another system writes them: printing partitions of the first and the last pages on
// a stock of their own, the layout partitions of the same pages giving their sides.
constexpr char kCovers[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="b1" Type="Combined" Types="LayoutPreparation DigitalPrinting" Version="1.6" Status="Waiting">
  <ResourcePool>
    <Media ID="body" Class="Consumable" Status="Available" Weight="90"/>
    <Media ID="stock" Class="Consumable" Status="Available" Weight="250" DescriptiveName="Cover 250"/>
    <LayoutPreparationParams ID="lp" Class="Parameter" Status="Available" PartIDKeys="RunIndex" Sides="TwoSidedFlipY">
      <LayoutPreparationParams RunIndex="0" Sides="OneSidedFront"/>
      <LayoutPreparationParams RunIndex="-2 ~ -1" Sides="TwoSidedFlipY"/>
    </LayoutPreparationParams>
    <DigitalPrintingParams ID="dp" Class="Parameter" Status="Available" PartIDKeys="RunIndex">
      <MediaRef rRef="body"/>
      <DigitalPrintingParams RunIndex="0"><MediaRef rRef="stock"/></DigitalPrintingParams>
      <DigitalPrintingParams RunIndex="1 ~ -3"><MediaRef rRef="body"/></DigitalPrintingParams>
      <DigitalPrintingParams RunIndex="-2 ~ -1"><MediaRef rRef="stock"/></DigitalPrintingParams>
    </DigitalPrintingParams>
  </ResourcePool>
  <ResourceLinkPool>
    <LayoutPreparationParamsLink rRef="lp" Usage="Input" CombinedProcessIndex="0"/>
    <DigitalPrintingParamsLink rRef="dp" Usage="Input" CombinedProcessIndex="1"/>
  </ResourceLinkPool>
</JDF>)";

// Values of no ticket setting in the resources of a print workflow.
constexpr char kValuesOfNoSetting[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="v1" Type="Combined" Types="LayoutPreparation Screening DigitalPrinting Folding Stitching" Version="1.6" Status="Waiting">
  <ResourcePool>
    <Media ID="m" Class="Consumable" Status="Available" DescriptiveName="Bond" Weight="80.5" MediaSetCount="3"/>
    <LayoutPreparationParams ID="l" Class="Parameter" Status="Available" Sides="TwoSidedFlipY" Rotate="Rotate90">
      <FitPolicy SizePolicy="Tile"/>
    </LayoutPreparationParams>
    <ScreeningParams ID="s" Class="Parameter" Status="Available"><ScreenSelector ScreeningFamily="Moire"/></ScreeningParams>
    <DigitalPrintingParams ID="d" Class="Parameter" Status="Available" Collate="SheetAndSet"><MediaRef rRef="m"/></DigitalPrintingParams>
    <FoldingParams ID="f" Class="Parameter" Status="Available" FoldCatalog="F99-9"/>
    <StitchingParams ID="st" Class="Parameter" Status="Available" StitchType="Sideways" NumberOfStitches="2"/>
    <Component ID="c" Class="Quantity" Status="Unavailable" ComponentType="FinalProduct"/>
  </ResourcePool>
  <ResourceLinkPool>
    <ComponentLink rRef="c" Usage="Output" Amount="3000000000"/>
  </ResourceLinkPool>
</JDF>)";

// The same in the intents of a print MIS.
constexpr char kIntentValuesOfNoSetting[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="v2" Type="Product" Version="1.4" Status="Waiting">
  <ResourcePool>
    <LayoutIntent ID="l" Class="Intent" Status="Available"><NumberUp Actual="3 1"/></LayoutIntent>
    <FoldingIntent ID="f" Class="Intent" Status="Available"><FoldingCatalog Actual="F99-9"/></FoldingIntent>
    <BindingIntent ID="b" Class="Intent" Status="Available">
      <BindingType Actual="HardCover"/>
      <BindingSide Preferred="Spine"/>
    </BindingIntent>
  </ResourcePool>
</JDF>)";

nlohmann::json jsonTicket(jdfin::TicketReading const& reading)
{
    return nlohmann::json::parse(vyr::tools::writeTicketJson(reading.ticket));
}

}  // namespace

TEST(JdfIn, OtherSystemsDocumentsAreReadAsFarAsATicketHasAPlace)
{
    Shape const shapes[] = {
        {"intents only", kIntentsOnly,
         R"({"jobName": "Flyer", "runLength": 500,
             "media": {"mediaName": "Offset 120", "mediaWeight": 120, "mediaSizeWidth": 2100, "mediaSizeHeight": 2970},
             "finishing": {"foldMethod": "FoldF6_1", "stapleDetails": "SaddleA", "bindingEdge": "Top"},
             "misc": {"plexity": "Duplex", "layoutNUp": "True", "numberNUpImages": 2}})",
         {{jdfin::NoteKind::FromIntent, "media.mediaWeight"},
          {jdfin::NoteKind::FromIntent, "finishing.foldMethod"},
          {jdfin::NoteKind::FromIntent, "misc.plexity"}}},
        {"nested nodes", kNested,
         R"({"media": {"mediaWeight": 90, "mediaSizeWidth": 2100, "mediaSizeHeight": 2970},
             "finishing": {"collate": true},
             "misc": {"widthResolution": 1200, "heightResolution": 1200}})",
         {{jdfin::NoteKind::Node, "JDF/JDF"},
          {jdfin::NoteKind::LeftOut, "JDF/{urn:example:workflow}Routing"},
          {jdfin::NoteKind::LeftOut, "JDF/JDF/ResourcePool/Media/@{urn:example:workflow}stock"},
          {jdfin::NoteKind::LeftOut, "JDF/AuditPool/Modified"},
          {jdfin::NoteKind::LeftOut, "DigitalPrintingParams/DigitalPrintingParams"}}},
        // Names of enumerated values that the document layer does not know match no row, not
        // the rows of an absent attribute.
        {"names of no enumerator",
         R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="t" Type="Combined" Types="LayoutPreparation DigitalPrinting" Version="1.5"><ResourcePool><Media ID="m" Class="Consumable" Status="Available" MediaType="Cardboard" FrontCoatings="HighGloss" HoleType="R2-generic"/><LayoutPreparationParams ID="l" Class="Parameter" Status="Available" BindingEdge="Sideways"><PageCell><ImageShift PositionX="Middle" PositionY="Top"/></PageCell></LayoutPreparationParams><DigitalPrintingParams ID="d" Class="Parameter" Status="Available"><MediaRef rRef="m"/></DigitalPrintingParams></ResourcePool></JDF>)",
         R"({"media": {"mediaType": null, "mediaPunchCount": 2}, "misc": {"leafingEdge": null, "yalignFront": null}})",
         {{jdfin::NoteKind::LeftOut, "Media/@MediaType"},
          {jdfin::NoteKind::LeftOut, "Media/@FrontCoatings"},
          {jdfin::NoteKind::LeftOut, "/@BindingEdge: \"Sideways\": no ticket setting has that value"},
          {jdfin::NoteKind::LeftOut, "ImageShift/@PositionX: \"Middle\": no ticket setting has that value"}}},
        // Values that no ticket setting has: JDF values that no setting writes, texts that are
        // no JDF value, numbers that are no int; the rest of each resource is still read.
        {"values that no setting has", kValuesOfNoSetting,
         R"({"runLength": null,
             "media": {"mediaName": "Bond", "mediaWeight": null, "mediaCycleLength": 3},
             "misc": {"plexity": "Duplex", "rotate180": null, "fitToPage": null, "halftone": "Standard"},
             "finishing": {"collate": null, "foldMethod": 0, "stapleDetails": null}})",
         {{jdfin::NoteKind::LeftOut, "Media/@Weight: \"80.5\": no ticket setting has that value"},
          {jdfin::NoteKind::LeftOut, "LayoutPreparationParams/@Rotate: \"Rotate90\": no ticket"},
          {jdfin::NoteKind::LeftOut, "FitPolicy/@SizePolicy: \"Tile\": no ticket"},
          {jdfin::NoteKind::LeftOut, "DigitalPrintingParams/@Collate: \"SheetAndSet\": no ticket"},
          {jdfin::NoteKind::LeftOut, "FoldingParams/@FoldCatalog: \"F99-9\": no ticket"},
          {jdfin::NoteKind::LeftOut, "StitchingParams/@StitchType: \"Sideways\": no ticket"},
          {jdfin::NoteKind::LeftOut, "ScreenSelector/@ScreeningFamily: \"Moire\": no ticket"},
          {jdfin::NoteKind::LeftOut, "ComponentLink/@Amount: \"3000000000\": no ticket"},
          {jdfin::NoteKind::Defaulted, "misc.halftone"}}},
        {"intent values that no setting has", kIntentValuesOfNoSetting,
         R"({"finishing": {"foldMethod": null, "stapleDetails": null, "glueBinding": null},
             "misc": {"layoutNUp": null, "leafingEdge": null}})",
         {{jdfin::NoteKind::LeftOut, "FoldingIntent/FoldingCatalog/@Actual: \"F99-9\": no ticket"},
          {jdfin::NoteKind::LeftOut, "BindingIntent/BindingType/@Actual: \"HardCover\": no ticket"},
          {jdfin::NoteKind::LeftOut, "BindingIntent/BindingSide/@Preferred: \"Spine\": no ticket"},
          {jdfin::NoteKind::LeftOut, "LayoutIntent/NumberUp/@Actual: \"3 1\": no ticket"}}},
        {"a process group", kProcessGroup,
         R"({"media": {"mediaWeight": 100},
             "finishing": {"glueBinding": 4, "punch": "R2Generic", "punchOrientation": "Portrait"},
             "misc": {"headerOrientation": 1}})",
         {{jdfin::NoteKind::Node, "JDF"},
          {jdfin::NoteKind::Node, "JDF/JDF"},
          {jdfin::NoteKind::Defaulted, "finishing.punchOrientation"}},
         {"node ID \"pg\" Type \"ProcessGroup\" Types \"Imposition DigitalPrinting\": read Media",
          "node ID \"print\" Type \"Combined\" Types \"CoverApplication DigitalPrinting\": read "
          "DigitalPrintingParams, CoverApplicationParams, Component, Component",
          "node ID \"punch\" Type \"HoleMaking\": read HoleMakingParams, Component"}},
        {"covers by their pages", kCovers,
         R"({"media": {"mediaWeight": 90},
             "misc": {"cover": "FrontBack"},
             "pageProgram": [
               {"pageRangeStart": 0, "pageRangeType": "Printed", "misc": {"coverSubset": "Front", "plexity": "Simplex"},
                "media": {"mediaName": "Cover 250", "mediaWeight": 250}},
               {"pageRangeStart": -2, "pageRangeEnd": -1, "pageRangeType": "Printed", "misc": {"coverSubset": "Back", "plexity": "Duplex"},
                "media": {"mediaName": "Cover 250", "mediaWeight": 250}}]})",
         {{jdfin::NoteKind::Defaulted, "misc.cover"},
          {jdfin::NoteKind::LeftOut, "DigitalPrintingParams/DigitalPrintingParams"}}},
        {"a setting filled by default",
         R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="t" Type="Trapping" Version="1.8"><ResourcePool><TrappingDetails ID="td" Class="Parameter" Status="Available"/></ResourcePool></JDF>)",
         R"({"misc": {"trappingPresetName": "Standard"}})",
         {{jdfin::NoteKind::Defaulted, "misc.trappingPresetName"}}},
    };
    vyr::ctlrsvc::jdfcheck::Checker const rules("");
    for (Shape const& shape : shapes) {
        SCOPED_TRACE(shape.name);
        jdfin::TicketReading const reading = jdfin::readTicket(shape.document);
        ASSERT_EQ(reading.status, jdfin::ReadStatus::Read) << reading.problem;
        nlohmann::json const ticket = jsonTicket(reading);
        nlohmann::json const expected = nlohmann::json::parse(shape.ticket);
        for (auto const& [key, value] : expected.items()) {
            if (!value.is_object()) {
                EXPECT_EQ(ticket.value(key, nlohmann::json()), value) << key << "\n" << ticket.dump(2);
                continue;
            }
            for (auto const& [inner, innerValue] : value.items()) {
                EXPECT_EQ(ticket.value(key, nlohmann::json::object()).value(inner, nlohmann::json()), innerValue)
                    << key << "." << inner << "\n" << ticket.dump(2);
            }
        }
        for (auto const& [kind, path] : shape.notes) {
            bool found = false;
            for (jdfin::Note const& note : reading.notes) {
                found = found || (note.kind == kind && (note.path + ": " + note.what).find(path) != std::string::npos);
            }
            EXPECT_TRUE(found) << jdfin::noteKindName(kind) << " " << path << "\n" << listed(reading);
        }
        if (!shape.nodes.empty()) {
            std::vector<std::string> nodes;
            for (jdfin::Note const& note : reading.notes) {
                if (note.kind == jdfin::NoteKind::Node) nodes.push_back(note.what);
            }
            EXPECT_EQ(nodes, shape.nodes) << listed(reading);
        }
        // The ticket encodes to a document (the schema checked by the helper) that breaks no rule.
        Encoded const e = testsupport::encodeTicket(reading.ticket);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(rules.check(e.xml).errors, 0u);
    }
}

TEST(JdfIn, ProcessResourcesWinOverIntents)
{
    std::string document = kIntentsOnly;
    std::string const media = R"(<jdf:Media ID="pm" Class="Consumable" Status="Available" Weight="300"/>
    <jdf:DigitalPrintingParams ID="pd" Class="Parameter" Status="Available"><jdf:MediaRef rRef="pm"/></jdf:DigitalPrintingParams>
    )";
    document.insert(document.find("<jdf:MediaIntent"), media);
    jdfin::TicketReading const reading = jdfin::readTicket(document);
    ASSERT_EQ(reading.status, jdfin::ReadStatus::Read) << reading.problem;
    EXPECT_EQ(reading.ticket.getMedia().getMediaWeight(), 300);
    EXPECT_FALSE(reading.ticket.getMedia().hasMediaName());
}

// ---- jdfencode --to-ticket ----

TEST(JdfInCli, WritesATicketThatEncodesToTheSameDocument)
{
    testsupport::ToolRunner tool;
    // A Z-fold of the large sheet under a persisted limit reads back under the same limit.
    std::string const ticket =
        R"({"jobName": "Leaflet", "finishing": {"foldMethod": "ZFold", "foldFormatSizeWidth": 4182, "foldFormatSizeLength": 4182}})";
    std::string const env = "SOURCE_DATE_EPOCH=1700000000";
    testsupport::ToolRunner::Outcome const document = tool.run("--zfold-limit 4200 -", ticket, env);
    ASSERT_EQ(document.status, 0) << document.err;
    ASSERT_NE(document.out.find("vyr:ZFoldLargeSheetsOnly"), std::string::npos);
    EXPECT_TRUE(testsupport::unexpectedSchemaErrors(document.out).empty());
    fs::path const jdf = tool.write("leaflet.jdf", document.out);
    fs::path const json = tool.dir() / "leaflet.json";
    testsupport::ToolRunner::Outcome const read =
        tool.run("--to-ticket --zfold-limit 4200 -o " + json.string() + " " + jdf.string());
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, "");
    EXPECT_EQ(read.err, "");
    testsupport::ToolRunner::Outcome const again = tool.run("--zfold-limit 4200 " + json.string(), "", env);
    EXPECT_EQ(again.out, document.out) << testsupport::firstDifference(document.out, again.out);
}

// A package (for a hot folder, or a JMF endpoint's with its part in base64) reads as its JDF part.
TEST(JdfInCli, APackageReadsAsItsDocument)
{
    testsupport::ToolRunner tool;
    std::string const reference = (fs::path(SOURCE_DIR) / "tests" / "reference" / "covers.jdf").string();
    std::string const ticket = (fs::path(EXAMPLES_DIR) / "covers.json").string();
    fs::path const printFile = tool.write("document.pdf", "%PDF-1.4\n%%EOF\n");
    testsupport::ToolRunner::Outcome const expected = tool.run("--to-ticket " + reference);
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (char const* options : {"", "--jmf --base64"}) {
        SCOPED_TRACE(options);
        fs::path const package = tool.dir() / "job.mjd";
        testsupport::ToolRunner::Outcome const written = tool.run(
            "--package " + printFile.string() + " " + options + " -o " + package.string() + " " + ticket);
        ASSERT_EQ(written.status, 0) << written.err;
        testsupport::ToolRunner::Outcome const read = tool.run("--to-ticket " + package.string());
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, expected.out);
    }
}

TEST(JdfInCli, ExitStatusAndReportFollowTheDocument)
{
    std::string const foreign = R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:x="urn:x" Type="Product" ID="a"><x:Note/></JDF>)";
    std::string const unplaced =
        R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" Type="LayoutPreparation" ID="a"><ResourcePool>)"
        R"(<LayoutPreparationParams ID="l" Class="Parameter" Status="Available" BindingEdge="Sideways"/></ResourcePool></JDF>)";
    struct Case {
        char const* name;
        std::string arguments;
        std::string input;
        int status;
        std::string err;  // a piece of standard error
        bool written;     // a ticket on standard output
    };
    Case const cases[] = {
        {"not XML", "--to-ticket -", "<JDF", 2, "cannot be read as a JDF document", false},
        {"not JDF", "--to-ticket -", "<JMF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"/>", 2,
         "the root element is not a JDF node", false},
        {"a DOCTYPE", "--to-ticket -", "<!DOCTYPE JDF [<!ENTITY a \"b\">]><JDF/>", 2, "DOCTYPE", false},
        {"a ticket", "--to-ticket -", "{\"jobName\": \"x\"}", 2, "is a JSON ticket, not a JDF document", false},
        {"left out", "--to-ticket -", foreign, 0, "1: JDF/{urn:x}Note: left-out: an element of another namespace", true},
        {"left out, strict", "--to-ticket --strict -", foreign, 12,
         "--strict: 1 part of the document left out of the ticket", false},
        {"a value that no setting has", "--to-ticket -", unplaced, 0,
         "1: JDF/ResourcePool/LayoutPreparationParams/@BindingEdge: left-out: \"Sideways\": no ticket setting has that value",
         true},
        {"a value that no setting has, strict", "--to-ticket --strict -", unplaced, 12,
         "--strict: 1 part of the document left out of the ticket", false},
        {"notes as JSON", "--to-ticket --format json -", foreign, 0,
         R"({"kind":"left-out","path":"JDF/{urn:x}Note","line":1,"what":"an element of another namespace"})", true},
        {"--format alone", "--format json -", "{}", 2, "--format requires --check, --queue or --to-ticket", false},
        {"--strict alone", "--strict -", "{}", 2, "--strict requires --to-ticket", false},
        {"a package without JDF", "--to-ticket -",
         "MIME-Version: 1.0\nContent-Type: multipart/related; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nx\n--b--\n",
         2, "a MIME package without a JDF part", false},
    };
    testsupport::ToolRunner tool;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ToolRunner::Outcome const outcome = tool.run(c.arguments, c.input);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
        EXPECT_EQ(!outcome.out.empty(), c.written) << outcome.out;
    }
}

// The fuzz target's checks hold for its seeds, the reference documents and the hostile ones.
TEST(JdfIn, TheFuzzChecksHoldForTheSeeds)
{
    std::vector<fs::path> inputs;
    for (char const* folder : {"fuzz/corpus/fuzz_jdfin", "tests/reference"}) {
        for (fs::directory_entry const& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / folder)) {
            inputs.push_back(entry.path());
        }
    }
    for (fs::path const& input : inputs) {
        SCOPED_TRACE(input.string());
        for (std::string const& problem : jdfinchecks::readBackProblems(testsupport::readFile(input))) {
            ADD_FAILURE() << problem;
        }
    }
    for (testsupport::HostileDocument const& hostile : testsupport::hostileDocuments()) {
        SCOPED_TRACE(hostile.name);
        jdfin::TicketReading const reading = jdfin::readTicket(hostile.text);
        EXPECT_EQ(reading.status, jdfin::ReadStatus::Refused);
        EXPECT_NE(reading.problem.find(hostile.refusal), std::string::npos) << reading.problem;
        EXPECT_TRUE(jdfinchecks::readBackProblems(hostile.text).empty());
    }
}
