// The JSON ticket reader: keys, kinds, nesting, enumerator names and the errors it reports.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "ticketjson/TicketJson.h"
#include "ticketjson/TicketSchema.h"

using namespace vyr::iface::ticketsettingsi;
using vyr::tools::readTicketJson;
using vyr::tools::TicketJsonError;
namespace pq = vyr::iface::printqualitysettings;
namespace ro = vyr::iface::renderobjects;

TEST(TicketJson, KeysAreAccessorNamesWithALowerCaseFirstLetter)
{
    TicketSettings t = readTicketJson(R"({
        "$schema": "../schema/ticket.schema.json",
        "jobName": "Report", "runLength": -3, "destination": 2,
        "media": {"mediaSizeWidth": 2100, "mediaType": 14, "preferredFeedEdge": "ShortEdge"},
        "finishing": {"saddlePress": true, "stapleDetails": "Corner90A", "trimming": "CutWidth"},
        "misc": {"xshiftFront": 12, "rgbProfileOverrulePdl": "Overrule", "cmykRenderingIntent": 9,
                 "pageNumbers": {"startingNumber": -5, "prefix": "p", "location": "BottomCenter"}},
        "pageProgram": [
            {"pageRangeStart": 0, "pageRangeEnd": 1, "pageRangeType": "Printed",
             "misc": {"coverSubset": "Front", "plexity": "Duplex"}, "finishing": {"side": 3}},
            {"pageCount": 2, "media": {"mediaName": "Tab"}}
        ]})");
    EXPECT_EQ(t.getJobName(), "Report");
    EXPECT_EQ(t.getRunLength(), -3);
    EXPECT_EQ(static_cast<int>(t.getDestination()), 2);
    EXPECT_FALSE(t.hasQueueName());
    ASSERT_TRUE(t.hasMedia());
    EXPECT_EQ(t.getMedia().getMediaSizeWidth(), 2100);
    EXPECT_FALSE(t.getMedia().hasMediaSizeHeight());
    EXPECT_EQ(static_cast<int>(t.getMedia().getMediaType()), 14);
    EXPECT_EQ(t.getMedia().getPreferredFeedEdge(), FeedEdge::ShortEdge);
    EXPECT_TRUE(t.getFinishing().getSaddlePress());
    EXPECT_EQ(t.getFinishing().getStapleDetails(), StapleDetails::Corner90A);
    EXPECT_EQ(t.getFinishing().getTrimming(), TrimType::CutWidth);
    UncategorizedSettings misc = t.getMisc();
    EXPECT_EQ(misc.getXshiftFront(), 12);
    EXPECT_EQ(misc.getRgbProfileOverrulePdl(), pq::OverruleEmbeddedProfileIntent::Overrule);
    EXPECT_EQ(static_cast<int>(misc.getCmykRenderingIntent()), 9);  // unsupported values pass
    ASSERT_TRUE(misc.hasPageNumbers());
    EXPECT_EQ(misc.getPageNumbers().getStartingNumber(), -5);
    EXPECT_EQ(misc.getPageNumbers().getPrefix(), "p");
    EXPECT_EQ(misc.getPageNumbers().getSuffix(), "");
    EXPECT_EQ(misc.getPageNumbers().getLocation(), ro::PageNumberLocation::BottomCenter);
    std::vector<PageRangeSettings> program = t.getPageProgram();
    ASSERT_EQ(program.size(), 2u);
    EXPECT_EQ(program[0].getPageRangeType(), SubsetFlag::Printed);
    EXPECT_EQ(program[0].getMisc().getCoverSubset(), Cover::Front);
    EXPECT_EQ(program[0].getMisc().getPlexity(), Plexity::Duplex);
    EXPECT_EQ(static_cast<int>(program[0].getFinishing().getSide()), 3);
    EXPECT_FALSE(program[1].hasPageRangeStart());
    EXPECT_EQ(program[1].getPageCount(), 2);
    EXPECT_EQ(static_cast<int>(program[1].getPageRangeType()), 0);  // absent reads as 0
    EXPECT_EQ(program[1].getMedia().getMediaName(), "Tab");

    // A whole-number float is an integer for enumerations too, as the published schema says.
    EXPECT_EQ(readTicketJson(R"({"misc": {"plexity": 2.0}})").getMisc().getPlexity(), Plexity::Duplex);

    TicketSettings empty = readTicketJson(R"({"pageProgram": []})");
    EXPECT_TRUE(empty.hasPageProgram());
    EXPECT_TRUE(empty.getPageProgram().empty());
    EXPECT_FALSE(empty.hasMisc());
}

TEST(TicketJson, InvalidTicketsNameThePathAndWhatWasExpected)
{
    struct Case {
        char const* json;
        char const* message;
    };
    Case const cases[] = {
        // A slip of a few letters (case aside) names the nearest known name; a word far from
        // every name does not.
        {R"({"misc": {"plexity": "Duplx"}})",
         R"(misc.plexity: unknown value "Duplx" (did you mean "Duplex"? expected an integer or one of Simplex, Duplex))"},
        {R"({"misc": {"plexity": "Twice"}})",
         R"(misc.plexity: unknown value "Twice" (expected an integer or one of Simplex, Duplex))"},
        {R"({"misc": {"plexty": 1}})", R"(misc.plexty: unknown key (did you mean "plexity"?))"},
        {R"({"JobName": "x"})", R"(JobName: unknown key (did you mean "jobName"?))"},
        {R"({"$shema": "x"})", R"($shema: unknown key (did you mean "$schema"?))"},
        {R"({"finishing": {"foldMethod": "FoldF41"}})",
         R"(finishing.foldMethod: unknown value "FoldF41" (did you mean "FoldF4_1"? expected an integer or one of NoFold, FoldF4_1, FoldF6_4, FoldF6_1, FoldF8_4, FoldF8_2, ZFold))"},
        {R"({"$schema": "x", "misc": {"$schema": "y"}})", "misc.$schema: unknown key"},
        {R"({"runLength": "10"})", "runLength: expected an integer, got a string"},
        {R"({"runLength": 1.5})", "runLength: expected an integer, got a number"},
        {R"({"runLength": 2147483648})",
         "runLength: integer 2147483648 out of range (expected -2147483648 to 2147483647)"},
        {R"({"runLength": -2147483649})",
         "runLength: integer -2147483649 out of range (expected -2147483648 to 2147483647)"},
        {R"({"finishing": {"collate": 1}})", "finishing.collate: expected true or false, got an integer"},
        {R"({"jobName": null})", "jobName: expected a string, got a null"},
        {R"({"media": {"mediaType": "Plain"}})",
         R"(media.mediaType: unknown value "Plain" (expected an integer))"},
        {R"({"misc": {"cover": true}})",
         "misc.cover: expected an integer or one of Unspecified, None, Front, Back, FrontBack, got a boolean"},
        {R"({"pageProgram": {}})", "pageProgram: expected an array, got an object"},
        {R"({"pageProgram": [{}, {"misc": {"coverSubset": "Middle"}}]})",
         R"(pageProgram[1].misc.coverSubset: unknown value "Middle" (expected an integer or one of Unspecified, None, Front, Back, FrontBack))"},
        {R"({"pageProgram": [3]})", "pageProgram[0]: expected an object, got an integer"},
        {R"({"misc": {"pageNumbers": {"location": 1, "start": 1}}})", "misc.pageNumbers.start: unknown key"},
        {R"([])", "(ticket): expected an object, got an array"},
        // A repeated key would lose the values before the last one.
        {R"({"misc": {"plexity": "Duplex", "colorMode": "Color"}, "misc": {"zoom": 1500}})",
         "misc: repeated key"},
        {R"({"pageProgram": [{}, {"misc": {"zoom": 1, "zoom": 1}}]})", "pageProgram[1].misc.zoom: repeated key"},
        {R"({"$schema": "a", "$schema": "b"})", "$schema: repeated key"},
        {R"({"$schema": 3})", "$schema: expected a string, got an integer"},
        {R"({"misc": {"plexity": 2.5}})",
         "misc.plexity: expected an integer or one of Simplex, Duplex, got a number"},
        {R"({"misc": )", "(ticket): malformed JSON: parse error at line 1, column 10: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        // An empty ticket is said as such, not as JSON that lacks a value.
        {"", "(ticket): the ticket is empty"},
        {" \n\t\r\n", "(ticket): the ticket is empty"},
        // A key of another record names the record that knows it: one inside the record, or
        // one beside it; the nearest key of the record itself comes first.
        {R"({"plexity": "Duplex"})", "plexity: unknown key (did you mean misc.plexity?)"},
        {R"({"mediaName": "A4"})", "mediaName: unknown key (did you mean media.mediaName?)"},
        {R"({"misc": {"foldMethod": "ZFold"}})",
         "misc.foldMethod: unknown key (did you mean finishing.foldMethod?)"},
        {R"({"misc": {"startingNumber": 1}})",
         "misc.startingNumber: unknown key (did you mean misc.pageNumbers.startingNumber?)"},
        {R"({"pageProgram": [{}, {"plexity": 1}]})",
         "pageProgram[1].plexity: unknown key (did you mean pageProgram[1].misc.plexity?)"},
        {R"({"pageProgram": [{"misc": {"mediaName": "A4"}}]})",
         "pageProgram[0].misc.mediaName: unknown key "
         "(did you mean pageProgram[0].media.mediaName?)"},
        {R"({"misc": {"pageNumbers": {"plexity": 1}}})",
         "misc.pageNumbers.plexity: unknown key"},
        {R"({"media": {"punchOrientation": 1}})",
         R"(media.punchOrientation: unknown key (did you mean "mediaOrientation"?))"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            readTicketJson(c.json);
            ADD_FAILURE() << "accepted";
        } catch (TicketJsonError const& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(TicketJson, EveryExampleTicketIsAccepted)
{
    std::size_t seen = 0;
    for (auto const& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NO_THROW(readTicketJson(text.str()));
        // Editors find the schema through the ticket's own $schema key.
        EXPECT_NE(text.str().find("\"$schema\": \"../schema/ticket.schema.json\""), std::string::npos);
        ++seen;
    }
    EXPECT_NE(seen, 0u);
}

// The committed schema and settings reference are the ones generated from the model.
TEST(TicketJson, CommittedSchemaAndReferenceAreGeneratedFromTheModel)
{
    auto read = [](char const* name) {
        std::ifstream in(std::string(SOURCE_DIR) + "/schema/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(read("ticket.schema.json"), vyr::tools::ticketJsonSchema())
        << "regenerate with: build/bin/jdfencode --print-schema > schema/ticket.schema.json";
    EXPECT_EQ(read("settings.md"), vyr::tools::settingsReference())
        << "regenerate with: build/bin/jdfencode --list-settings > schema/settings.md";
    std::vector<vyr::tools::SettingDescription> all = vyr::tools::describeSettings();
    auto plexity = std::find_if(all.begin(), all.end(), [](auto const& s) {
        return s.record == "UncategorizedSettings" && s.key == "plexity";
    });
    ASSERT_NE(plexity, all.end());
    EXPECT_EQ(plexity->type, "enumeration Plexity");
    EXPECT_EQ(plexity->accepted, "an integer, or Simplex (1), Duplex (2)");
}
