// Customer info and contact, layout element and run list, media, the final component, and the
// page program ranges with their RunIndex partitions.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "EncoderTestSupport.h"
#include "JDFEncoder.h"
#include "dustrace/trace.h"
#include "jdf/JDF.h"

using namespace testsupport;
using vyr::ctlrsvc::jdfencoder::JDFEncoder;
using vyr::ctlrsvc::jdfencoder::getRunIndex;
using vyr::ctlrsvc::jdfencoder::getRunIndexRange;
using vyr::ctlrsvc::jdfencoder::getRunIndexWithoutCover;
namespace ts = vyr::iface::ticketsettingsi;

namespace {

// A value of its own is needed because -1 is a real page number here: the range "0 ~ -1" uses it
// as its end. range() compares with this constant and leaves the setter uncalled.
constexpr int kAbsent = 1 << 30;  // a page number that the range does not have

// Both texts are literals. Tests that build the expected outline at run time define a struct with
// a std::string instead, since a pointer into a temporary would dangle.
struct Case {
    char const* json;
    char const* expected;
};

// The outlines of several paths, one after the other.
std::string outlines(std::string const& xml, std::vector<std::string> const& paths)
{
    // The expected texts rely on the "#n" IDs being numbered over the whole document, not per
    // path. CustomerInfo and Contact are outlined separately, yet the reference and the ID of the
    // contact both read "#3".
    std::string all;
    for (std::string const& path : paths) all += outline(xml, path);
    return all;
}

// Encodes each case and compares the outlines of the paths.
void expectOutlines(std::vector<Case> const& cases, std::vector<std::string> const& paths)
{
    runCases(cases, [&](Case const& c, Encoded const& e) { EXPECT_OUTLINE(c.expected, outlines(e.xml, paths)); });
}

// Joins the items with single blanks, the form that the attribute values have: "4", "~" and "7"
// become "4 ~ 7". An empty list gives an empty text, so tests that must tell an empty list from an
// empty item also check the size.
std::string text(JDF::vWString const& items)
{
    return JDF::WString(items, JDF::WString::blank).getBytes();
}

// The last line of an outline that is not indented (the last selected element itself).
std::string lastTopLevelLine(std::string const& outlineText)
{
    // Child elements are indented by two blanks in an outline, so a first character other than a
    // blank marks a selected element. An empty outline gives an empty text.
    std::istringstream lines(outlineText);
    std::string line;
    std::string last;
    while (std::getline(lines, line)) {
        // Without the test for an empty line, such a line would replace the element found before
        // it, since its first character is not a blank either.
        if (!line.empty() && line[0] != ' ') last = line;
    }
    return last;
}


}  // namespace

// ---- customer info and contact ----

TEST(CustomerInfo, CustomerInfoAndContactFromTheTicket)
{
    expectOutlines(
        {
            // Written for every job: the reference, the fixed ID and both contact types.
            {"{}",
             "CustomerInfo Class=\"Parameter\" ID=\"#2\" Status=\"Available\"\n"
             "  ContactRef rRef=\"#3\"\n"
             "Contact Class=\"Parameter\" ContactTypes=\"Owner Delivery\" ID=\"#3\" "
             "Status=\"Available\"\n"},
            {R"({"jobName": "Report & <draft>", "accountId": "ACC-7", "username": "jdoe",
                "hostname": "ws-07",
                "misc": {"costCentre": "CC-1", "custom": "alpha", "recipientName": "Smith"}})",
             "CustomerInfo BillingCode=\"ACC-7\" Class=\"Parameter\" "
             "CustomerJobName=\"Report & <draft>\" ID=\"#2\" Status=\"Available\" "
             "vyr:AccountingCostCenter=\"CC-1\" vyr:AccountingCustomInformation=\"alpha\"\n"
             "  ContactRef rRef=\"#3\"\n"
             "Contact Class=\"Parameter\" ContactTypes=\"Owner Delivery\" ID=\"#3\" "
             "Status=\"Available\" vyr:UserID=\"jdoe\"\n"
             "  vyr:ComChannel ChannelType=\"ComputerName\" Locator=\"ws-07\"\n"
             "  Person FamilyName=\"Smith\"\n"},
            // Empty texts are written as empty values.
            {R"({"jobName": "", "accountId": "", "username": "", "hostname": "",
                "misc": {"costCentre": "", "custom": "", "recipientName": ""}})",
             "CustomerInfo BillingCode=\"\" Class=\"Parameter\" CustomerJobName=\"\" ID=\"#2\" "
             "Status=\"Available\" vyr:AccountingCostCenter=\"\" "
             "vyr:AccountingCustomInformation=\"\"\n"
             "  ContactRef rRef=\"#3\"\n"
             "Contact Class=\"Parameter\" ContactTypes=\"Owner Delivery\" ID=\"#3\" "
             "Status=\"Available\" vyr:UserID=\"\"\n"
             "  vyr:ComChannel ChannelType=\"ComputerName\" Locator=\"\"\n"
             "  Person FamilyName=\"\"\n"},
            // Misc settings without accounting or recipient add nothing here.
            {R"({"misc": {"emulation": 2}})",
             "CustomerInfo Class=\"Parameter\" ID=\"#2\" Status=\"Available\"\n"
             "  ContactRef rRef=\"#3\"\n"
             "Contact Class=\"Parameter\" ContactTypes=\"Owner Delivery\" ID=\"#3\" "
             "Status=\"Available\"\n"},
        },
        {"ResourcePool/CustomerInfo", "ResourcePool/Contact"});
}

// The outlines replace IDs by "#n" and so cannot show the real one. The literal contact_1 is
// therefore read with attribute() at the three places that must agree: the resource, the reference
// from the customer info and the link.
TEST(CustomerInfo, ContactIsContact1ForItsReferenceAndItsLink)
{
    // The host name is given so that the contact has a ComChannel to count below.
    Encoded e = encodeJson(R"({"hostname": "ws-07"})");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(attribute(e.xml, "ResourcePool/Contact", "ID"), "contact_1");
    EXPECT_EQ(attribute(e.xml, "ResourcePool/CustomerInfo/ContactRef", "rRef"), "contact_1");
    EXPECT_OUTLINE("CustomerInfoLink Usage=\"Input\" rRef=\"#2\"\n"
                   "ContactLink Usage=\"Input\" rRef=\"#3\"\n",
                   outlines(e.xml, {"ResourceLinkPool/CustomerInfoLink",
                                    "ResourceLinkPool/ContactLink"}));
    EXPECT_EQ(attribute(e.xml, "ResourceLinkPool/ContactLink", "rRef"), "contact_1");
    // The pair of counts pins the prefix: one element in the vyr namespace and none under the
    // plain name.
    EXPECT_EQ(count(e.xml, "ResourcePool/Contact/vyr:ComChannel"), 1u);
    EXPECT_EQ(count(e.xml, "ResourcePool/Contact/ComChannel"), 0u);
}

TEST(CustomerInfo, ContactTypesAreOwnerThenDelivery)
{
    Encoded const e = encodeJson("{}");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(attribute(e.xml, "ResourcePool/Contact", "ContactTypes"), "Owner Delivery");
}

// ---- layout element and run list ----

TEST(LayoutElement, FileSpecNamesThePrintFileWithItsMimeType)
{
    std::string const url = JDFENC_DOCUMENT_CID_URL;
    // The root, the customer info and the contact take #1 to #3 even for an empty ticket, so the
    // layout element is #4 and the run list #5 in every row.
    std::string const layoutElement =
        "LayoutElement Class=\"Parameter\" ID=\"#4\" Status=\"Available\"\n";
    std::string const runList = "RunList Class=\"Parameter\" ID=\"#5\" Status=\"Available\"\n"
                                "  LayoutElementRef rRef=\"#4\"\n";
    // The mime argument has to end with a blank when it is not empty, as the URL attribute follows
    // directly. The run list comes last because its path is the second one passed to outlines().
    auto fileSpec = [&](std::string const& mime) {
        return layoutElement + "  FileSpec " + mime + "URL=\"" + url + "\"\n" + runList;
    };
    struct EmulationCase {
        char const* json;
        std::string expected;
    };
    // The emulation can be given by name or by number: 2 stands for PDF here. A ticket without
    // misc, one with an empty misc and one with a number outside the table all lead to the same
    // FileSpec without a MIME type.
    std::vector<EmulationCase> const cases = {
        {"{}", fileSpec("")},
        {R"({"misc": {}})", fileSpec("")},
        {R"({"misc": {"emulation": "PostScript"}})",
         fileSpec("MimeType=\"application/postscript\" ")},
        {R"({"misc": {"emulation": 2}})", fileSpec("MimeType=\"application/pdf\" ")},
        {R"({"misc": {"emulation": "PCL"}})",
         fileSpec("MimeType=\"application/vnd.hp-PCL\" MimeTypeVersion=\"PCL/6\" ")},
        {R"({"misc": {"emulation": "XPS"}})",
         fileSpec("MimeType=\"application/vnd.ms-xpsdocument\" ")},
        // Outside the table: the URL alone, and nothing traced.
        {R"({"misc": {"emulation": 0}})", fileSpec("")},
        {R"({"misc": {"emulation": 5}})", fileSpec("")},
    };
    runCases(cases, [](EmulationCase const& c, Encoded const& e) {
        EXPECT_OUTLINE(c.expected,
                       outlines(e.xml, {"ResourcePool/LayoutElement", "ResourcePool/RunList"}));
        EXPECT_OUTLINE("LayoutElementLink Usage=\"Input\" rRef=\"#4\"\n"
                       "RunListLink Usage=\"Input\" rRef=\"#5\"\n",
                       outlines(e.xml, {"ResourceLinkPool/LayoutElementLink",
                                        "ResourceLinkPool/RunListLink"}));
        // The layout element is expected to be released in each row, including those without a
        // MIME type.
        EXPECT_TRUE(hasTrace(e, "Cleaned up layout element"));
    });
}

TEST(LayoutElement, DocumentUrlIsAContentIdUrl)
{
    // cid:<local part>@<domain>
    std::string const url = JDFENC_DOCUMENT_CID_URL;
    // rfind with position 0 tests only the start of the text, so a "cid:" further on does not
    // count.
    ASSERT_EQ(url.rfind("cid:", 0), 0u);
    std::size_t const at = url.find('@');
    ASSERT_NE(at, std::string::npos);
    // "cid:" fills the positions 0 to 3, so an "@" at 4 would mean an empty local part. The next
    // check does the same for the domain: something has to follow the "@".
    EXPECT_GT(at, 4u);
    EXPECT_LT(at + 1, url.size());
}

// ---- media ----

TEST(Media, MediaSettingsBecomeMediaAttributes)
{
    // Root #1, customer info #2, contact #3, layout element #4, run list #5: the job media is #6.
    std::string const plain = "Media Class=\"Consumable\" ID=\"#6\" Status=\"Available\"\n";
    // The ticket text is only the value of "media". The loop wraps it, so "{}" means media
    // settings that are present but empty, and these still produce a Media element.
    struct MediaCase {
        char const* ticket;
        std::string expected;
    };
    // Sizes are in hundredths of a centimetre: 2159 is 21.59 cm, which is 8.5 inches or 612
    // points, and 2794 is 27.94 cm, 11 inches or 792 points. The Dimension is written only with
    // both sides present and not 0. Punch counts 2 to 5 map to a generic hole type, 0 to None, and
    // the tested counts on either side, 1 and 6, to Explicit with a HoleCount.
    std::vector<MediaCase> const cases = {
        {"{}", plain},
        {R"({"mediaName": "Plain & <white>", "mediaDescription": "Office", "mediaColor": "Ivory",
             "mediaWeight": 80, "mediaCycleLength": 5})",
         "Media Class=\"Consumable\" DescriptiveName=\"Plain & <white>\" ID=\"#6\" "
         "MediaColorNameDetails=\"Ivory\" MediaSetCount=\"5\" Status=\"Available\" Weight=\"80\" "
         "vyr:CustomMediaType=\"Office\"\n"},
        // Punch counts: generic hole types, or the explicit count.
        {R"({"mediaPunchCount": 0})",
         "Media Class=\"Consumable\" HoleType=\"None\" ID=\"#6\" Status=\"Available\"\n"},
        {R"({"mediaPunchCount": 2})",
         "Media Class=\"Consumable\" HoleType=\"R2-generic\" ID=\"#6\" Status=\"Available\"\n"},
        {R"({"mediaPunchCount": 3})",
         "Media Class=\"Consumable\" HoleType=\"R3-generic\" ID=\"#6\" Status=\"Available\"\n"},
        {R"({"mediaPunchCount": 4})",
         "Media Class=\"Consumable\" HoleType=\"R4-generic\" ID=\"#6\" Status=\"Available\"\n"},
        {R"({"mediaPunchCount": 5})",
         "Media Class=\"Consumable\" HoleType=\"R5-generic\" ID=\"#6\" Status=\"Available\"\n"},
        {R"({"mediaPunchCount": 1})",
         "Media Class=\"Consumable\" HoleCount=\"1\" HoleType=\"Explicit\" ID=\"#6\" "
         "Status=\"Available\"\n"},
        {R"({"mediaPunchCount": 6})",
         "Media Class=\"Consumable\" HoleCount=\"6\" HoleType=\"Explicit\" ID=\"#6\" "
         "Status=\"Available\"\n"},
        // Media types: 2 is high-gloss media, 13 tabs, 14 high-gloss tabs; others nothing.
        {R"({"mediaType": 2})",
         "Media Class=\"Consumable\" FrontCoatings=\"HighGloss\" ID=\"#6\" Status=\"Available\"\n"},
        {R"({"mediaType": 13})",
         "Media Class=\"Consumable\" ID=\"#6\" MediaType=\"Paper\" MediaTypeDetails=\"PreCutTabs\" "
         "Status=\"Available\"\n"},
        {R"({"mediaType": 14})",
         "Media Class=\"Consumable\" FrontCoatings=\"HighGloss\" ID=\"#6\" MediaType=\"Paper\" "
         "MediaTypeDetails=\"PreCutTabs\" Status=\"Available\"\n"},
        {R"({"mediaType": 1})", plain},
        {R"({"mediaType": 15})", plain},
        // Dimension: centimetres with their fraction (29.7, not 29), written in points.
        {R"({"mediaSizeWidth": 2100, "mediaSizeHeight": 2970})",
         "Media Class=\"Consumable\" Dimension=\"595.275590551181 841.8897637795276\" ID=\"#6\" "
         "Status=\"Available\"\n"},
        {R"({"mediaSizeWidth": 2159, "mediaSizeHeight": 2794})",
         "Media Class=\"Consumable\" Dimension=\"612 792\" ID=\"#6\" Status=\"Available\"\n"},
        {R"({"mediaSizeWidth": 2100})", plain},
        {R"({"mediaSizeHeight": 2970})", plain},
        {R"({"mediaSizeWidth": 0, "mediaSizeHeight": 2970})", plain},
        {R"({"mediaSizeWidth": 2100, "mediaSizeHeight": 0})", plain},
        // Feed edge: a GeneralID.
        {R"({"preferredFeedEdge": "LongEdge"})",
         plain + "  GeneralID IDUsage=\"vyr:Orientation\" IDValue=\"LongEdgeFeed\"\n"},
        {R"({"preferredFeedEdge": 1})",
         plain + "  GeneralID IDUsage=\"vyr:Orientation\" IDValue=\"ShortEdgeFeed\"\n"},
        {R"({"preferredFeedEdge": 2})", plain},
    };
    for (MediaCase const& c : cases) {
        SCOPED_TRACE(c.ticket);
        Encoded e = encodeJson(std::string(R"({"media": )") + c.ticket + "}");
        ASSERT_TRUE(e.ok);
        EXPECT_OUTLINE(c.expected, outline(e.xml, "ResourcePool/Media"));
        EXPECT_OUTLINE("MediaLink Usage=\"Input\" rRef=\"#6\"\n",
                       outline(e.xml, "ResourceLinkPool/MediaLink"));
        // The job media is held by the encoder until clean-up.
        EXPECT_EQ(countTrace(e, "Cleaned up job media."), 1u);
    }
}

// Encodes by hand instead of with encodeJson, because the full trace records are needed: the
// function and component that reported the value, not just the message.
TEST(Media, UnsupportedFeedEdgeIsTracedOnceByTheMediaWriter)
{
    for (char const* feedEdge : {"2", "-1"}) {
        SCOPED_TRACE(feedEdge);
        // The ticket is read before the capture starts, so anything traced while parsing the JSON
        // stays out of the count below.
        ts::TicketSettings const ticket = ticketFromJson(
            std::string(R"({"media": {"preferredFeedEdge": )") + feedEdge + "}}");
        std::string xml;
        TraceCapture capture;
        bool const ok = JDFEncoder().encode("job", ticket, xml);
        // A copy taken directly after the encoding. What the later checks might trace cannot get
        // into it.
        std::vector<TraceCapture::Record> const records = capture.records;
        ASSERT_TRUE(ok);
        std::vector<TraceCapture::Record> feedEdgeRecords;
        for (TraceCapture::Record const& r : records) {
            if (r.message == "Invalid value for preferred feed edge detected") {
                feedEdgeRecords.push_back(r);
            }
        }
        // An unsupported edge must not stop the job, so the encoding has succeeded by now. One
        // record is expected, and a second writer reporting the same value would make it two.
        ASSERT_EQ(feedEdgeRecords.size(), 1u);
        EXPECT_EQ(feedEdgeRecords[0].function,
                  "vyr::ctlrsvc::jdfencoder::JDFEncoder::setMediaSettings");
        EXPECT_EQ(feedEdgeRecords[0].component, "JDFENCODER");
        // The invalid edge leaves the GeneralID out instead of writing a default, and the rest of
        // the document still has to pass the schema check.
        EXPECT_EQ(count(xml, "ResourcePool/Media/GeneralID"), 0u);
        EXPECT_TRUE(unexpectedSchemaErrors(xml).empty());
    }
    // The counterpart: with a valid edge the message must not appear, so it cannot come from a
    // check that fires for each ticket.
    Encoded valid = encodeJson(R"({"media": {"preferredFeedEdge": 0}})");
    EXPECT_FALSE(hasTrace(valid, "Invalid value for preferred feed edge detected"));
}

TEST(Media, CoverRangesWithMediaOfTheirOwn)
{
    // A range counts when its cover subset and its media are both present, whatever their values:
    // subset 0 still gives a Media, and so do ranges without a pageRangeType. In the last case the
    // job media takes #6 and the four ranges take #7 to #10 in order.
    expectOutlines(
        {
            // No media and no page program: no Media at all, and no job media to clean up.
            {"{}", ""},
            {R"({"pageProgram": []})", ""},
            // A range needs a cover subset and media of its own.
            {R"({"pageProgram": [
                 {"media": {"mediaName": "no misc"}},
                 {"misc": {}, "media": {"mediaName": "no cover subset"}},
                 {"misc": {"coverSubset": "Front"}}]})",
             ""},
            // Every cover subset value gives a Media, in page program order after the job's.
            {R"({"media": {"mediaName": "job"}, "pageProgram": [
                 {"pageRangeType": "Printed", "misc": {"coverSubset": "Front"},
                  "media": {"mediaName": "front", "mediaWeight": 250}},
                 {"misc": {"coverSubset": "FrontBack"}, "media": {"mediaName": "front and back"}},
                 {"pageRangeType": "Inserted", "misc": {"coverSubset": "Back"},
                  "media": {"mediaName": "back", "mediaType": 13}},
                 {"misc": {"coverSubset": 0}, "media": {"mediaName": "unspecified"}}]})",
             "Media Class=\"Consumable\" DescriptiveName=\"job\" ID=\"#6\" Status=\"Available\"\n"
             "Media Class=\"Consumable\" DescriptiveName=\"front\" ID=\"#7\" Status=\"Available\" "
             "Weight=\"250\"\n"
             "Media Class=\"Consumable\" DescriptiveName=\"front and back\" ID=\"#8\" "
             "Status=\"Available\"\n"
             "Media Class=\"Consumable\" DescriptiveName=\"back\" ID=\"#9\" MediaType=\"Paper\" "
             "MediaTypeDetails=\"PreCutTabs\" Status=\"Available\"\n"
             "Media Class=\"Consumable\" DescriptiveName=\"unspecified\" ID=\"#10\" "
             "Status=\"Available\"\n"},
        },
        {"ResourcePool/Media"});

    // An empty media object counts as media of its own, and a second range for the same cover does
    // not replace the first in the pool. Both give a Media and a link. Without media on the job
    // there is no job media to release, hence no such trace.
    Encoded coversOnly = encodeJson(R"({"pageProgram": [
        {"misc": {"coverSubset": "Front"}, "media": {}},
        {"misc": {"coverSubset": "Front"}, "media": {"mediaName": "later front"}}]})");
    ASSERT_TRUE(coversOnly.ok);
    EXPECT_EQ(count(coversOnly.xml, "ResourcePool/Media"), 2u);
    EXPECT_EQ(count(coversOnly.xml, "ResourceLinkPool/MediaLink"), 2u);
    EXPECT_FALSE(hasTrace(coversOnly, "Cleaned up job media."));
}

TEST(Media, LaterCoverRangeIsTheCoverMediaOthersReferTo)
{
    // The cover media are held for the writers that refer to them (the insert sheets of the
    // layout preparation among them): the later range of each cover wins.
    Encoded e = encodeJson(R"({"misc": {"cover": "FrontBack"}, "media": {"mediaName": "job"},
        "pageProgram": [
        {"pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": "Trailer"},
         "media": {"mediaName": "back A"}},
        {"pageRangeStart": 0, "pageRangeEnd": 0, "pageCount": 1, "pageRangeType": "Printed",
         "misc": {"coverSubset": "Front"}, "media": {"mediaName": "front A"}},
        {"pageRangeStart": 0, "pageRangeEnd": 1, "pageCount": 2, "pageRangeType": "Printed",
         "misc": {"coverSubset": "Front"}, "media": {"mediaName": "front B"}},
        {"pageRangeType": "Inserted", "misc": {"coverSubset": "Back", "insertType": "Trailer"},
         "media": {"mediaName": "back B"}}]})");
    ASSERT_TRUE(e.ok);
    std::map<std::string, std::string> mediaNames;  // by ID
    // The blank after "<Media" keeps MediaRef and MediaLink out. The pattern needs DescriptiveName
    // before ID in the tag, so a change in the order of the written attributes would make it match
    // nothing.
    std::regex const media("<Media [^>]*DescriptiveName=\"([^\"]*)\"[^>]*ID=\"([^\"]*)\"");
    for (std::sregex_iterator it(e.xml.begin(), e.xml.end(), media), end; it != end; ++it) {
        // Group 2 is the ID and group 1 the name, so the map leads from the ID that a reference
        // holds to the readable name.
        mediaNames[(*it)[2]] = (*it)[1];
    }
    // One for the job and four for the ranges. Should the pattern miss an element, the test stops
    // here and does not report its references as dangling.
    ASSERT_EQ(mediaNames.size(), 5u);
    std::map<std::string, int> referred;  // by media name
    std::regex const mediaRef("<MediaRef rRef=\"([^\"]*)\"");
    for (std::sregex_iterator it(e.xml.begin(), e.xml.end(), mediaRef), end; it != end; ++it) {
        // Checked before the lookup below, because operator[] would silently add an empty name for
        // an unknown ID.
        ASSERT_EQ(mediaNames.count((*it)[1]), 1u) << "refers to no Media: " << (*it)[1];
        ++referred[mediaNames[(*it)[1]]];
    }
    // The earlier ranges still have their Media in the pool, as the size check showed, but nothing
    // may refer to them. count() is used because it does not add an entry.
    EXPECT_EQ(referred.count("front A"), 0u);
    EXPECT_EQ(referred.count("back A"), 0u);
    // A name that was never referred to reads as 0 here, which fails the check.
    EXPECT_GE(referred["back B"], 1);
}

// ---- final component ----

TEST(FinalComponent, LastResourceWithTheRunLengthAsAmount)
{
    struct AmountCase {
        char const* json;
        char const* amount;
    };
    // A ticket without a run length gives the amount 1, while an explicit 0 is kept as 0. The last
    // row is the largest 32-bit int, which has to come through without overflow.
    std::vector<AmountCase> const cases = {
        {"{}", "1"},
        {R"({"runLength": 25})", "25"},
        {R"({"runLength": 0})", "0"},
        {R"({"runLength": 2147483647})", "2147483647"},
    };
    runCases(cases, [](AmountCase const& c, Encoded const& e) {
        // The last resource of the pool, and its output link the last link: no
        // CombinedProcessIndex, the amount on the link.
        std::string const component = lastTopLevelLine(outline(e.xml, "ResourcePool/*"));
        // The text ends just before the ID value. The ID is taken from the line itself, as its
        // number depends on how many resources come before the component.
        std::string const prefix = "Component Class=\"Quantity\" ComponentType=\"FinalProduct\" "
                                   "DescriptiveName=\"Final Component\" ID=\"";
        ASSERT_EQ(component.rfind(prefix, 0), 0u) << component;
        // Takes what lies between the end of the prefix and the next quotation mark. For a line
        // ending in ID="#7" Status="Available" that is #7.
        std::string const id = component.substr(prefix.size(), component.find('"', prefix.size()) -
                                                                   prefix.size());
        // Comparing the whole line rules out further attributes, which a check of single
        // attributes would miss. The link below is compared in the same way, with the same ID.
        EXPECT_EQ(component, prefix + id + "\" Status=\"Available\"");
        EXPECT_EQ(lastTopLevelLine(outline(e.xml, "ResourceLinkPool/*")),
                  "ComponentLink Amount=\"" + std::string(c.amount) +
                      "\" Usage=\"Output\" rRef=\"" + id + "\"");
        // Components from other steps may be in the pool too, so the two counts are compared with
        // each other and not with a fixed number.
        EXPECT_EQ(count(e.xml, "ResourcePool/Component"),
                  count(e.xml, "ResourceLinkPool/ComponentLink"));
    });
}

// ---- page program ranges ----

namespace {

// Builds one range of a page program. kAbsent leaves the start or end unset, and a cover subset of
// -1 leaves the misc settings out altogether, which differs from misc settings without a subset.
// The count and the type are always set, even when they contradict the page numbers.
ts::PageRangeSettings range(int start, int end, int count, ts::SubsetFlag type,
                            int coverSubset = -1)
{
    ts::PageRangeSettings r;
    if (start != kAbsent) r.setPageRangeStart(start);
    if (end != kAbsent) r.setPageRangeEnd(end);
    r.setPageCount(count);
    r.setPageRangeType(type);
    if (coverSubset != -1) {
        ts::UncategorizedSettings misc;
        misc.setCoverSubset(static_cast<ts::Cover>(coverSubset));
        r.setMisc(misc);
    }
    return r;
}

}  // namespace

TEST(PageProgramRanges, RunIndexOfOneRange)
{
    JDF::vWString const range47 = getRunIndexRange(4, 7);
    ASSERT_EQ(range47.size(), 3u);
    EXPECT_EQ(range47[0].getBytes(), "4");
    EXPECT_EQ(range47[1].getBytes(), "~");
    EXPECT_EQ(range47[2].getBytes(), "7");
    EXPECT_EQ(text(getRunIndexRange(0, -1)), "0 ~ -1");

    struct RangeCase {
        int start;
        int end;
        char const* runIndex;
        std::size_t items;
    };
    RangeCase const cases[] = {
        {4, 7, "4 ~ 7", 3},        {0, -1, "0 ~ -1", 3},     {4, kAbsent, "4", 1},
        {kAbsent, 7, "7", 1},      {kAbsent, -1, "-1", 1},   {kAbsent, kAbsent, "", 0},
    };
    for (RangeCase const& c : cases) {
        SCOPED_TRACE(c.runIndex);
        JDF::vWString const runIndex =
            getRunIndex(range(c.start, c.end, 0, ts::SubsetFlag::Printed));
        EXPECT_EQ(runIndex.size(), c.items);
        EXPECT_EQ(text(runIndex), c.runIndex);
    }
}

TEST(PageProgramRanges, RunWithoutOneCover)
{
    auto const printed = ts::SubsetFlag::Printed;
    auto const inserted = ts::SubsetFlag::Inserted;
    int const front = static_cast<int>(ts::Cover::Front);
    int const back = static_cast<int>(ts::Cover::Back);
    struct CoverCase {
        char const* what;
        std::vector<ts::PageRangeSettings> pageProgram;
        ts::Cover cover;
        char const* runIndex;
    };
    std::vector<CoverCase> const cases = {
        {"empty page program", {}, ts::Cover::Front, "0 ~ -1"},
        {"printed front cover", {range(0, 1, 2, printed, front), range(2, 19, 18, printed)},
         ts::Cover::Front, "2 ~ -1"},
        {"printed back cover", {range(0, 19, 20, printed), range(20, 21, 2, printed, back)},
         ts::Cover::Back, "0 ~ 19"},
        {"inserted cover", {range(0, 1, 2, inserted, front)}, ts::Cover::Front, "0 ~ -1"},
        {"inserted back cover", {range(20, 21, 2, inserted, back)}, ts::Cover::Back, "0 ~ -1"},
        {"range without misc", {range(0, 1, 2, printed)}, ts::Cover::Front, "0 ~ -1"},
        {"subset flag neither", {range(0, 1, 2, ts::SubsetFlag(3), front)}, ts::Cover::Front,
         "0 ~ -1"},
        {"later range decides", {range(0, 1, 2, printed, front), range(2, 4, 3, printed, front)},
         ts::Cover::Front, "5 ~ -1"},
        {"front ignores back", {range(0, 1, 2, printed, front), range(20, 21, 2, printed, back)},
         ts::Cover::Front, "2 ~ -1"},
        {"back ignores front", {range(0, 1, 2, printed, front), range(20, 21, 2, printed, back)},
         ts::Cover::Back, "0 ~ 19"},
        {"front and back subset matches neither",
         {range(0, 1, 2, printed, static_cast<int>(ts::Cover::FrontBack))}, ts::Cover::Front,
         "0 ~ -1"},
    };
    for (CoverCase const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text(getRunIndexWithoutCover(c.pageProgram, c.cover)), c.runIndex);
    }

    // A range whose misc settings hold no cover subset never matches.
    ts::PageRangeSettings noSubset = range(0, 1, 2, printed);
    noSubset.setMisc(ts::UncategorizedSettings());
    EXPECT_EQ(text(getRunIndexWithoutCover({noSubset}, ts::Cover::Front)), "0 ~ -1");
}

TEST(PageProgramRanges, RunIndexPartitionOfAResource)
{
    // Ranges of the front cover: one of two pages, one with only its end, two without pages
    // (the same empty RunIndex) and the first again: a partition of each RunIndex, in order.
    auto const front = [](std::string const& pages) {
        return "{" + pages + R"("pageRangeType": "Printed", "misc": {"coverSubset": "Front"}})";
    };
    Encoded const e = encodeJson(R"({"misc": {"cover": "Front"}, "pageProgram": [)" +
                                 front(R"("pageRangeStart": 4, "pageRangeEnd": 7, )") + ", " +
                                 front(R"("pageRangeEnd": -1, )") + ", " + front("") + ", " +
                                 front("") + ", " +
                                 front(R"("pageRangeStart": 4, "pageRangeEnd": 7, )") + "]}");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(attribute(e.xml, "ResourcePool/LayoutPreparationParams", "PartIDKeys"), "RunIndex");
    EXPECT_OUTLINE("LayoutPreparationParams RunIndex=\"4 ~ 7\" Sides=\"OneSidedFront\"\n"
                   "LayoutPreparationParams RunIndex=\"-1\" Sides=\"OneSidedFront\"\n"
                   "LayoutPreparationParams RunIndex=\"\" Sides=\"OneSidedFront\"\n",
                   shape(e.xml, "ResourcePool/LayoutPreparationParams/LayoutPreparationParams"));
    EXPECT_EQ(countTrace(e, "Page range repeats the RunIndex of an earlier one: no partition."), 4u);
}

// ---- example tickets ----

TEST(Examples, JobMediaAndCovers)
{
    // The example covers most of the media attributes in one ticket: punch count, coating, size,
    // feed edge and weight. A change to the example file has to be made in these expected texts
    // too.
    Encoded job = encodeJson(readFile(EXAMPLES_DIR "/job-media.json"));
    ASSERT_TRUE(job.ok);
    EXPECT_OUTLINE(
        "Media Class=\"Consumable\" DescriptiveName=\"Plain A4\" "
        "Dimension=\"595.275590551181 841.8897637795276\" FrontCoatings=\"HighGloss\" "
        "HoleType=\"R4-generic\" ID=\"#6\" MediaColorNameDetails=\"White\" Status=\"Available\" "
        "Weight=\"80\" vyr:CustomMediaType=\"Office paper\"\n"
        "  GeneralID IDUsage=\"vyr:Orientation\" IDValue=\"LongEdgeFeed\"\n",
        outline(job.xml, "ResourcePool/Media"));
    EXPECT_EQ(attribute(job.xml, "ResourcePool/CustomerInfo", "CustomerJobName"),
              "Quarterly report");
    EXPECT_EQ(attribute(job.xml, "ResourcePool/Contact/Person", "FamilyName"), "Smith");
    EXPECT_EQ(attribute(job.xml, "ResourcePool/LayoutElement/FileSpec", "MimeType"),
              "application/pdf");

    // The body media is the job's and takes #6. The cover and the tab stock follow as #7 and #8 in
    // page program order, each with its own size: the tabs are 612 by 792 points, 8.5 by 11
    // inches.
    Encoded covers = encodeJson(readFile(EXAMPLES_DIR "/covers.json"));
    ASSERT_TRUE(covers.ok);
    EXPECT_OUTLINE(
        "Media Class=\"Consumable\" DescriptiveName=\"Body 90\" "
        "Dimension=\"595.275590551181 841.8897637795276\" ID=\"#6\" Status=\"Available\" "
        "Weight=\"90\"\n"
        "Media Class=\"Consumable\" DescriptiveName=\"Cover 250\" "
        "Dimension=\"595.275590551181 841.8897637795276\" ID=\"#7\" "
        "MediaColorNameDetails=\"Ivory\" Status=\"Available\" Weight=\"250\"\n"
        "  GeneralID IDUsage=\"vyr:Orientation\" IDValue=\"ShortEdgeFeed\"\n"
        "Media Class=\"Consumable\" DescriptiveName=\"Tab stock\" Dimension=\"612 792\" "
        "FrontCoatings=\"HighGloss\" HoleCount=\"6\" HoleType=\"Explicit\" ID=\"#8\" "
        "MediaSetCount=\"5\" MediaType=\"Paper\" MediaTypeDetails=\"PreCutTabs\" "
        "Status=\"Available\"\n",
        outline(covers.xml, "ResourcePool/Media"));
}

// ---- document layer ----

TEST(JobResources, EnumeratedSettersAndDimensionRejectWhatTheSchemaCannotHold)
{
    JDFEncoder encoder;  // initialises the document platform
    JDF::JDFDoc doc(0);
    JDF::JDFNode root(doc.GetRoot());
    root.init(true, JDF::JDFNode::DefJDFNode);
    // The typed handle is built from the generic resource that addResource returns. The values set
    // through it are read back as attributes of the same element.
    JDF::JDFMedia media(root.addResource(JDF::JDFStrings::elm_Media,
                                         JDF::JDFResource::Class_Consumable,
                                         JDF::JDFResourceLink::Usage_Input));
    // These three values are the last of their lists, so the checks below can use "+ 1" for the
    // first value outside. The texts read back would show a list that is shifted against its
    // constants.
    media.SetMediaType(JDF::JDFMedia::MediaType_Vinyl);
    media.SetFrontCoatings(JDF::JDFMedia::Coatings_Semigloss);
    media.SetHoleType(JDF::JDFMedia::HoleType_Explicit);
    EXPECT_EQ(media.GetAttribute("MediaType").getBytes(), "Vinyl");
    EXPECT_EQ(media.GetAttribute("FrontCoatings").getBytes(), "Semigloss");
    EXPECT_EQ(media.GetAttribute("HoleType").getBytes(), "Explicit");

    // Past the end of a value list, or below it: an exception, and the value is kept.
    EXPECT_THROW(media.SetMediaType(JDF::JDFMedia::MediaType_Vinyl + 1), JDF::Exception);
    EXPECT_THROW(media.SetFrontCoatings(-1), JDF::Exception);
    EXPECT_THROW(media.SetHoleType(JDF::JDFMedia::HoleType_Explicit + 1), JDF::Exception);
    // The setter has to check the number before it changes the attribute. Otherwise the failed
    // call above would have lost "Explicit".
    EXPECT_EQ(media.GetAttribute("HoleType").getBytes(), "Explicit");
    // 0 is the unset value.
    media.SetMediaType(0);
    // The type was "Vinyl" until now, so setting 0 removes an existing attribute and does not
    // write an empty one.
    EXPECT_FALSE(media.HasAttribute("MediaType"));

    JDF::JDFComponent component(root.addResource(JDF::JDFStrings::elm_Component,
                                                 JDF::JDFResource::Class_Quantity,
                                                 JDF::JDFResourceLink::Usage_Output));
    component.SetComponentType(JDF::JDFComponent::ComponentType_PartialProduct);
    EXPECT_EQ(component.GetAttribute("ComponentType").getBytes(), "PartialProduct");
    // The component types follow the same rule as the media lists: one past the last value throws.
    EXPECT_THROW(component.SetComponentType(JDF::JDFComponent::ComponentType_Proof + 1),
                 JDF::Exception);

    // A dimension needs both values.
    EXPECT_THROW(media.SetDimensionCM(JDF::JDFXYPair()), JDF::Exception);
    // Centimetres become points at 72 to the inch: 2.54 cm is one inch, 72 points, and 25.4 cm is
    // ten inches, 720 points. The different sides also show that width comes first.
    media.SetDimensionCM(JDF::JDFXYPair(2.54, 25.4));
    EXPECT_EQ(media.GetAttribute("Dimension").getBytes(), "72 720");
}
