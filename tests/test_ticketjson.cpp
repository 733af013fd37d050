// The JSON ticket reader: keys, kinds, nesting, enumerator names and the errors it reports; its
// own parser against the JSON library's.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EncoderTestSupport.h"
#include "ticketjson/TicketJson.h"
#include "ticketjson/TicketJsonTesting.h"
#include "ticketjson/TicketSchema.h"
#include "ticketsettingsi/SettingsModel.h"

using namespace vyr::iface::ticketsettingsi;
using vyr::tools::readTicketJson;
using vyr::tools::TicketJsonError;
namespace pq = vyr::iface::printqualitysettings;
namespace ro = vyr::iface::renderobjects;

// A key is the getter's name without "get" and with its first letter in lower case, the rest
// untouched: getJobName reads "jobName" and getXshiftFront reads "xshiftFront". Renaming an
// accessor in the model therefore changes what tickets may contain. One ticket is read here and
// looked at through the accessors, so that a key stored in the wrong field shows up as a wrong
// value.
TEST(TicketJson, KeysAreAccessorNamesWithALowerCaseFirstLetter)
{
    // The ticket mixes the two ways to write an enumeration: destination, mediaType,
    // cmykRenderingIntent and side are given as integers, the others by enumerator name. It also
    // holds negative integers, a record within a record (misc.pageNumbers) and an array whose
    // items carry records of their own, so that the same reading rules are exercised at each
    // depth.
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
    // A key that the ticket leaves out must stay unset, not be set to a default. The has accessors
    // are the way to tell the two apart, since a getter gives a value in both cases.
    EXPECT_FALSE(t.hasQueueName());
    // An ASSERT, as the lines below mean nothing without the record: the test ends here if media
    // was not read.
    ASSERT_TRUE(t.hasMedia());
    EXPECT_EQ(t.getMedia().getMediaSizeWidth(), 2100);
    EXPECT_FALSE(t.getMedia().hasMediaSizeHeight());
    // The enumerators of mediaType have no names that a ticket can use (the next test shows
    // "Plain" refused with "expected an integer"), so the number itself is compared.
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
    // The ticket has no suffix: a text that is absent reads as the empty string, as an absent
    // number or enumeration reads as 0.
    EXPECT_EQ(misc.getPageNumbers().getSuffix(), "");
    EXPECT_EQ(misc.getPageNumbers().getLocation(), ro::PageNumberLocation::BottomCenter);
    std::vector<PageRangeSettings> program = t.getPageProgram();
    // The size is asserted before the items are indexed, because operator[] of a vector does not
    // check its index: with fewer than two items the lines below would read past the end.
    ASSERT_EQ(program.size(), 2u);
    EXPECT_EQ(program[0].getPageRangeType(), SubsetFlag::Printed);
    EXPECT_EQ(program[0].getMisc().getCoverSubset(), Cover::Front);
    EXPECT_EQ(program[0].getMisc().getPlexity(), Plexity::Duplex);
    EXPECT_EQ(static_cast<int>(program[0].getFinishing().getSide()), 3);
    // The first item gives pageRangeStart as 0 and the second leaves it out. Both would read as 0,
    // so the has accessor is what shows that the second one is absent.
    EXPECT_FALSE(program[1].hasPageRangeStart());
    EXPECT_EQ(program[1].getPageCount(), 2);
    EXPECT_EQ(static_cast<int>(program[1].getPageRangeType()), 0);  // absent reads as 0
    EXPECT_EQ(program[1].getMedia().getMediaName(), "Tab");

    // A whole-number float is an integer for enumerations too, as the published schema says.
    EXPECT_EQ(readTicketJson(R"({"misc": {"plexity": 2.0}})").getMisc().getPlexity(), Plexity::Duplex);

    // An empty array is not the same as a missing key: pageProgram is present with no items, while
    // misc, which the ticket does not name, stays absent.
    TicketSettings empty = readTicketJson(R"({"pageProgram": []})");
    EXPECT_TRUE(empty.hasPageProgram());
    EXPECT_TRUE(empty.getPageProgram().empty());
    EXPECT_FALSE(empty.hasMisc());
}

// Each message starts with the path of the value at fault, with keys joined by dots and array
// items counted from 0, so the second page's cover is pageProgram[1].misc.coverSubset. A fault of
// the text as a whole has no key to name and gives "(ticket)" as its path.
TEST(TicketJson, InvalidTicketsNameThePathAndWhatWasExpected)
{
    struct Case {
        char const* json;
        // Compared in full with what() of the exception, punctuation and order of names included.
        // Adding an enumerator to Plexity, Cover or FoldMethod therefore changes the expected
        // lists below.
        char const* message;
    };
    // The integer cases sit one step outside the range of a 32-bit int: 2147483648 is one more
    // than the largest, -2147483649 one less than the smallest. The text {"misc": with its blank
    // is 9 characters long, so its missing value is reported at column 10. "$schema" is a key of
    // the outermost object alone, hence the refusal of misc.$schema. In the pageProgram cases an
    // empty object often comes first, so that an index stuck at 0 would be noticed.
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
        // Adds the ticket text to any failure below, since the cases share the same lines and the
        // line number alone would not tell them apart.
        SCOPED_TRACE(c.json);
        try {
            readTicketJson(c.json);
            // Reached when no exception came. ADD_FAILURE records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (TicketJsonError const& e) {
            // The text is compared as std::string; comparing what() with the expected char pointer
            // would compare addresses, not characters.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(TicketJson, EveryExampleTicketIsAccepted)
{
    // Counts the tickets read, because a loop over a folder without any .json file would otherwise
    // pass without having checked anything. A folder that does not exist makes directory_iterator
    // throw, which fails the test as well.
    std::size_t seen = 0;
    for (auto const& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        // The text is read once and used twice: the reader must accept it, and the check below
        // looks for the "$schema" key letter by letter, with one blank after the colon. An example
        // with another spacing there is valid JSON but fails.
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
    // A file that cannot be opened gives an empty text here, not an exception, and then shows up
    // as a difference from the generated one.
    auto read = [](char const* name) {
        std::ifstream in(std::string(SOURCE_DIR) + "/schema/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The whole text is compared, so a change of the model, of a description or of the layout
    // calls for generating the file again. Both files are checked with EXPECT, so that one run
    // tells whether one or both are out of date.
    EXPECT_EQ(read("ticket.schema.json"), vyr::tools::ticketJsonSchema())
        << "regenerate with: build/bin/jdfencode --print-schema > schema/ticket.schema.json";
    EXPECT_EQ(read("settings.md"), vyr::tools::settingsReference())
        << "regenerate with: build/bin/jdfencode --list-settings > schema/settings.md";
    std::vector<vyr::tools::SettingDescription> all = vyr::tools::describeSettings();
    // A key is looked up together with its record, since a key is unique within its record but
    // need not be across all of them.
    auto plexity = std::find_if(all.begin(), all.end(), [](auto const& s) {
        return s.record == "UncategorizedSettings" && s.key == "plexity";
    });
    // The iterator is dereferenced below, which is undefined for end(), so the test must stop here
    // when the setting is not found.
    ASSERT_NE(plexity, all.end());
    EXPECT_EQ(plexity->type, "enumeration Plexity");
    // The numbers are the enumerators' values: Duplex is 2, which is why the ticket with
    // "plexity": 2.0 above reads as Duplex. No name stands for 0, the value that an absent
    // enumeration reads as.
    EXPECT_EQ(plexity->accepted, "an integer, or Simplex (1), Duplex (2)");
}

// The reference leaves nothing to guess: every integer says what it counts, and every
// enumeration lists names or the meanings of its integers.
TEST(TicketJson, EveryIntegerHasItsUnitAndEveryEnumerationItsValues)
{
    for (vyr::tools::SettingDescription const& s : vyr::tools::describeSettings()) {
        if (s.type == "integer") {
            EXPECT_NE(s.unit, "") << s.record << " " << s.key;
        }
    }
    for (vyr::iface::model::Enumeration const* e : vyr::iface::model::allEnumerations()) {
        EXPECT_FALSE(e->enumerators.empty() && e->meanings.empty()) << e->name;
    }
}

namespace {

using nlohmann::json;

// A plain setting (a number, boolean or enumeration) of the schema: the record that has it and
// its key, where it sits in a ticket, and the default that the schema states for it (null where
// it states none). A record's setting sits in each place where the record does.
struct Setting {
    std::string name;  // "MediaSettings mediaWeight"
    json::json_pointer at;
    json stated;
};

// The plain settings of a record's properties, nested records and the item of a list (as the
// list's first) included; texts aside (they state no default).
void collectSettings(json const& schema, std::string const& record, json::json_pointer const& at,
                     std::vector<Setting>& out)
{
    auto const named = [&](json const& property) {
        std::string const ref = property.value("$ref", "");
        return ref.substr(ref.rfind('/') + 1);
    };
    json const& properties =
        record == "TicketSettings" ? schema["properties"] : schema["$defs"][record]["properties"];
    for (auto const& [key, property] : properties.items()) {
        if (key == "$schema" || property.value("type", "") == "string") continue;
        json::json_pointer const here = at / key;
        if (property.value("type", "") == "array") {
            collectSettings(schema, named(property["items"]), here / 0, out);
        } else if (schema["$defs"].value(named(property), json()).contains("properties")) {
            collectSettings(schema, named(property), here, out);
        } else {
            out.push_back({record + " " + key, here, property.value("default", json())});
        }
    }
}

std::vector<Setting> everySetting()
{
    json const schema = json::parse(vyr::tools::ticketJsonSchema());
    std::vector<Setting> settings;
    collectSettings(schema, "TicketSettings", json::json_pointer(), settings);
    return settings;
}

// A ticket with the setting at value, and the same ticket leaving it out (the records and the
// page range that hold it stay).
struct GivenAndLeftOut {
    json given;
    json leftOut;
};
GivenAndLeftOut givenAndLeftOut(json const& base, json::json_pointer const& at, json const& value)
{
    GivenAndLeftOut t{base, json()};
    t.given[at] = value;
    t.leftOut = t.given;
    t.leftOut[at.parent_pointer()].erase(at.back());
    return t;
}

}  // namespace

// The default that the schema states for a setting is what a ticket that leaves the setting out
// reads as, and the JSON ticket writes a setting at its default in the same form (an enumeration
// by its name where it has one). The writer keeps a setting given at its default.
TEST(TicketJson, EverySettingsDefaultIsWhatATicketWithoutItReadsAs)
{
    using vyr::tools::testing::describeEveryValue;
    std::vector<Setting> const settings = everySetting();
    ASSERT_FALSE(settings.empty());
    for (Setting const& s : settings) {
        if (s.stated.is_null()) continue;
        SCOPED_TRACE(s.at.to_string() + " = " + s.stated.dump());
        GivenAndLeftOut const t = givenAndLeftOut(json::object(), s.at, s.stated);
        TicketSettings const read = readTicketJson(t.given.dump());
        EXPECT_EQ(describeEveryValue(read), describeEveryValue(readTicketJson(t.leftOut.dump())));
        EXPECT_EQ(json::parse(vyr::tools::writeTicketJson(read)).at(s.at), s.stated);
    }
}

namespace {

// The value that a ticket leaving the setting at reads as, as JSON (an enumeration by its
// integer), from the line of every value that describes it.
json readsAs(json const& ticket, json::json_pointer const& at)
{
    std::string path;  // "ticket.PageProgram[0].Media.MediaWeight"
    for (json::json_pointer p = at; !p.empty(); p = p.parent_pointer()) {
        std::string const token = p.back();
        bool const index = token.find_first_not_of("0123456789") == std::string::npos;
        std::string const upper(1, static_cast<char>(std::toupper(token[0])));
        path.insert(0, index ? "[" + token + "]" : "." + upper + token.substr(1));
    }
    std::string const line = "\nticket" + path + " = ";
    std::string const every =
        "\n" + vyr::tools::testing::describeEveryValue(readTicketJson(ticket.dump()));
    std::size_t const found = every.find(line);
    if (found == std::string::npos) return json();
    std::size_t const value = found + line.size();
    return json::parse(every.substr(value, every.find('\n', value) - value));
}

}  // namespace

// A setting states a default only where giving it at the value that it reads as while left out
// encodes to the same document as leaving it out, in every place of the ticket where it sits
// (those of a page range in one that counts). Every other number, boolean and enumeration
// writes otherwise somewhere when given at that value, which is why its schema states none.
TEST(TicketJson, EverySettingsDefaultEncodesAsTheSettingLeftOut)
{
    json const base = json::parse(R"({"misc": {"cover": "Front"}, "pageProgram": [
        {"pageRangeStart": 0, "pageRangeEnd": 1, "pageCount": 2, "pageRangeType": "Printed",
         "misc": {"coverSubset": "Front"}}]})");
    std::map<std::string, std::string> writesOtherwise;  // per setting without a default: where
    for (Setting const& s : everySetting()) {
        json const value =
            s.stated.is_null() ? readsAs(givenAndLeftOut(base, s.at, 0).leftOut, s.at) : s.stated;
        SCOPED_TRACE(s.at.to_string() + " = " + value.dump());
        ASSERT_FALSE(value.is_null());
        GivenAndLeftOut const t = givenAndLeftOut(base, s.at, value);
        testsupport::Encoded const given = testsupport::encodeJson(t.given.dump());
        testsupport::Encoded const leftOut = testsupport::encodeJson(t.leftOut.dump());
        ASSERT_TRUE(given.ok && leftOut.ok);
        std::string const difference = testsupport::firstDifference(
            testsupport::withoutTimeStamp(leftOut.xml), testsupport::withoutTimeStamp(given.xml));
        if (!s.stated.is_null()) {
            EXPECT_TRUE(difference.empty())
                << "states a default, yet given at it writes otherwise, " << difference;
        } else if (!difference.empty() || writesOtherwise.count(s.name) == 0) {
            writesOtherwise[s.name] = difference;
        }
    }
    for (auto const& [name, difference] : writesOtherwise) {
        EXPECT_FALSE(difference.empty())
            << name << " encodes as left out wherever it sits: state its default";
    }
}

// ---- the own parser against the JSON library's ----

namespace {

using vyr::tools::testing::JsonParserUsed;

// What a read gives: every value of the ticket, or the error message.
std::string outcomeOf(std::function<TicketSettings()> const& read)
{
    // Success and refusal are both turned into a text, so that one comparison covers them: a
    // ticket accepted by one parser and refused by the other differs just as two unlike values do.
    // Exceptions of other types are not caught and fail the test.
    try {
        return vyr::tools::testing::describeTicket(read());
    } catch (TicketJsonError const& e) {
        // The prefix keeps an error message apart from the description of a ticket that was read.
        return std::string("error: ") + e.what();
    }
}

// Which parser must have done the reading. Own fails when the own parser gave up on a text it
// should manage, Library when it took a text it should have left alone, and Either checks the
// outcome without regard to the parser.
enum class Expect { Own, Library, Either };

// readTicketJson gives what the library's parser alone gives, byte for byte, and reads with
// the parser expected.
void expectSameAsLibrary(std::string const& text, Expect expect)
{
    // The reference comes first and the read under test second. lastJsonParserUsed tells of the
    // latest read, so no other read may come between readTicketJson and the question below.
    std::string const library =
        outcomeOf([&] { return vyr::tools::testing::readTicketJsonWithLibrary(text); });
    std::string const actual = outcomeOf([&] { return readTicketJson(text); });
    EXPECT_EQ(actual, library);
    // Equal outcomes are not enough: if the own parser gave up each time, the library would read
    // everything and the comparison would still hold. Asking which parser was used shows that.
    JsonParserUsed const used = vyr::tools::testing::lastJsonParserUsed();
    if (expect == Expect::Own) {
        EXPECT_EQ(used, JsonParserUsed::Own) << "the own parser gave up";
    } else if (expect == Expect::Library) {
        // The opposite case: the own parser must hand over a text, even if its own outcome would
        // have been the same.
        EXPECT_EQ(used, JsonParserUsed::Library) << "the own parser did not give up";
    }
}

std::string readAll(std::filesystem::path const& path)
{
    // Opened as binary so that the bytes arrive unchanged, without any translation of line ends;
    // fuzz inputs may hold any byte, NUL included.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Two things are checked for each text: the outcome is the library's, and the expected parser
// produced it. A syntax error is mostly left to the library, which then words the message; tickets
// that are sound JSON but have a refused key or value are the own parser's work.
TEST(TicketJson, OwnParserReadsAsTheLibraryDoes)
{
    struct Case {
        // A std::string and not a char pointer as in the table above, because some texts contain
        // NUL bytes and others are put together at run time.
        std::string json;
        Expect expect;
    };
    using namespace std::string_literals;
    Case const cases[] = {
        // Tickets, blanks of every kind between the tokens.
        {R"({"jobName":"Report","runLength":-3,"misc":{"plexity":"Duplex","pageNumbers":{"prefix":"p"}},)"
         R"("finishing":{"collate":true,"saddlePress":false},"media":{"mediaType":14},)"
         R"("pageProgram":[{"pageCount":2,"media":{"mediaName":"Tab"}},{}]})",
         Expect::Own},
        {" \t\r\n{ \t\r\n\"jobName\" \t\r\n: \t\r\n\"x\" \t\r\n, \"pageProgram\" : [ { } , { } ] } \t\r\n",
         Expect::Own},
        {"{}", Expect::Own},
        {R"({"$schema": "../schema/ticket.schema.json", "pageProgram": []})", Expect::Own},
        // Escapes, surrogate pairs, UTF-8 as it stands, a NUL written as an escape.
        {R"({"jobName": "q\" b\\ s\/ \b\f\n\r\t end"})", Expect::Own},
        {R"({"jobName": "\u0041\u00e9\u20AC\uD83D\uDE00\ud834\udd1e", "accountId": "\u0000x"})", Expect::Own},
        {"{\"jobName\": \"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF \xF4\x8F\xBF\xBF \xED\x9F\xBF\"}",
         Expect::Own},
        {R"({"jobName": "\u00e9"})", Expect::Own},
        {R"({"jobName": ""})", Expect::Own},
        // Refused values, keys and kinds: the same messages.
        {R"({"misc": {"plexity": "Duplx"}})", Expect::Own},
        {R"({"misc": {"plexity": "Duplex\u0000"}})", Expect::Own},
        {R"({"runLength": true})", Expect::Own},
        {R"({"jobName": null})", Expect::Own},
        {R"({"pageProgram": [{}, {"misc": {"zoom": 1, "zoom": 1}}]})", Expect::Own},
        {R"({"pageProgram": [{}, 3]})", Expect::Own},
        {R"({"pageProgram": [{}, []]})", Expect::Own},
        {R"({"pageProgram": [{}, {"plexity": 1}]})", Expect::Own},
        {R"({"misc": {"foldMethod": "ZFold"}})", Expect::Own},
        {R"({"jobN\u0061me": 1, "b\"ad key\n": 1})", Expect::Own},
        {R"({"b\"ad key\n": 1})", Expect::Own},
        {R"({"k\u00e9y": 1})", Expect::Own},
        {R"({"misc": [1, 2]})", Expect::Own},
        {R"({"runLength": {}})", Expect::Own},
        {R"({"$schema": "a", "$schema": "b"})", Expect::Own},
        {R"("ticket")", Expect::Own},
        {"[]", Expect::Own},
        {"3", Expect::Own},
        // A refused value before a syntax error: malformed JSON all the same.
        {R"({"runLength": "10", })", Expect::Own},
        {R"({"bogus": 1} x)", Expect::Own},
        {R"({"misc": [[[[)", Expect::Own},
        {"[" + std::string(100000, '['), Expect::Own},
        {"{\"misc\": " + std::string(100000, '[') + std::string(100000, ']') + "}", Expect::Own},
        // Not JSON, or JSON that the own parser leaves to the library.
        {"\xEF\xBB\xBF{\"jobName\": \"bom\"}", Expect::Library},
        {"\xEF\xBB{}", Expect::Library},
        {"{} x", Expect::Library},
        {"{}{}", Expect::Library},
        {"{}}", Expect::Library},
        {R"({"jobName": "x",})", Expect::Library},
        {R"({"jobName" "x"})", Expect::Library},
        {R"({"jobName": "x" "runLength": 1})", Expect::Library},
        {R"({'jobName': 'x'})", Expect::Library},
        {R"({jobName: "x"})", Expect::Library},
        {"{\"jobName\": \"x\" // note\n}", Expect::Library},
        {"{/* note */}", Expect::Library},
        {R"({"pageProgram": [{},]})", Expect::Library},
        {R"({"pageProgram": [{} {}]})", Expect::Library},
        {R"({"pageProgram": [)", Expect::Library},
        {R"({"pageProgram": [{})", Expect::Library},
        {R"({"pageProgram": [{}}])", Expect::Library},
        {R"({"misc": {"zoom": 1]})", Expect::Library},
        {R"({"misc": {]})", Expect::Library},
        {R"({"pageProgram": [}})", Expect::Library},
        {R"({"jobName")", Expect::Library},
        {R"({"jobName":)", Expect::Library},
        {R"({"jobName": "x)", Expect::Library},
        {R"({"jobName": "x\)", Expect::Library},
        {"{", Expect::Library},
        {"{\"jobName\": \"\\", Expect::Library},
        {R"({"finishing": {"collate": tru}})", Expect::Library},
        {R"({"finishing": {"collate": True}})", Expect::Library},
        {R"({"finishing": {"collate": nul}})", Expect::Library},
        {R"({"finishing": {"collate": truex}})", Expect::Library},
        {R"({"jobName": "\x41"})", Expect::Library},
        {R"({"jobName": "\u12"})", Expect::Library},
        {R"({"jobName": "\u12G4"})", Expect::Library},
        {R"({"jobName": "\ud800"})", Expect::Library},
        {R"({"jobName": "\ud800\u0041"})", Expect::Library},
        {R"({"jobName": "\ud800\ud800"})", Expect::Library},
        {R"({"jobName": "\udc00\ud800"})", Expect::Library},
        {R"({"jobName": "\udc00"})", Expect::Library},
        {R"({"jobName": "x\uDFFFx"})", Expect::Library},
        {R"({"jobName": "\ud800x"})", Expect::Library},
        {"{\"jobName\": \"a\x01z\"}", Expect::Library},
        {"{\"jobName\": \"a\nz\"}", Expect::Library},
        {"{\"jobName\": \"a\x1fz\"}", Expect::Library},
        {"{\"jobName\": \"a\x7fz\"}", Expect::Own},
        {"{\"jobName\": \"a\"}\0"s, Expect::Library},
        {"{\"jobName\": \"a\0z\"}"s, Expect::Library},
        {"\0{}"s, Expect::Library},
        {"{\v}", Expect::Library},
        {"{\f}", Expect::Library},
        {"{\xC2\xA0}", Expect::Library},
        // UTF-8 that is not well-formed: overlong forms, surrogates, beyond U+10FFFF, cut off,
        // stray continuation bytes.
        {"{\"jobName\": \"\xC0\x80\"}", Expect::Library},
        {"{\"jobName\": \"\xC1\xBF\"}", Expect::Library},
        {"{\"jobName\": \"\xE0\x9F\xBF\"}", Expect::Library},
        {"{\"jobName\": \"\xED\xA0\x80\"}", Expect::Library},
        {"{\"jobName\": \"\xF0\x8F\xBF\xBF\"}", Expect::Library},
        {"{\"jobName\": \"\xF4\x90\x80\x80\"}", Expect::Library},
        {"{\"jobName\": \"\xF5\x80\x80\x80\"}", Expect::Library},
        {"{\"jobName\": \"\xE2\x82\"}", Expect::Library},
        {"{\"jobName\": \"\xE2\x82", Expect::Library},
        {"{\"jobName\": \"\x80\"}", Expect::Library},
        {"{\"jobName\": \"\xFF\"}", Expect::Library},
        {"{\"jobName\": \"\xC3\x28\"}", Expect::Library},
        {"{\"jobName\": \"\xE2\x82\x28\"}", Expect::Library},
        {"{\"jobName\": \"\xF0\x9F\x98\xC0\"}", Expect::Library},
        {"{\"j\xC3\"}", Expect::Library},
        // Numbers the grammar refuses.
        {R"({"runLength": 01})", Expect::Library},
        {R"({"runLength": -})", Expect::Library},
        {R"({"runLength": 1.})", Expect::Library},
        {R"({"runLength": .5})", Expect::Library},
        {R"({"runLength": 1e})", Expect::Library},
        {R"({"runLength": 1e+})", Expect::Library},
        {R"({"runLength": +1})", Expect::Library},
        {R"({"runLength": 0x10})", Expect::Library},
        {R"({"runLength": NaN})", Expect::Library},
        {R"({"runLength": Infinity})", Expect::Library},
        {R"({"runLength": -Infinity})", Expect::Library},
        {R"({"runLength": 1e400})", Expect::Library},
        {R"({"runLength": -1e400})", Expect::Library},
        {R"({"jobName": 1e400})", Expect::Library},
        {R"({"runLength": 1)", Expect::Library},
        {R"({"runLength": 1x})", Expect::Library},
        {R"({"runLength": --1})", Expect::Library},
    };
    for (Case const& c : cases) {
        // Some texts are more than 100000 characters long, so the trace shows the first 200 and
        // then dots.
        SCOPED_TRACE(c.json.size() < 200 ? c.json : c.json.substr(0, 200) + "...");
        expectSameAsLibrary(c.json, c.expect);
    }
}

// Numbers at the limits of int, 64-bit integers and doubles, as an int, an enumeration and a
// text: each is classified as the library classifies it, and any message shows it as the
// library writes it.
TEST(TicketJson, OwnParserClassifiesNumbersAsTheLibraryDoes)
{
    // Kept as text, because the spelling matters: 2 and 2.0, or 0 and -0, are different inputs.
    // Many stand in pairs around a limit, such as 9223372036854775807 (the largest signed 64-bit
    // integer) and the number after it, or 18446744073709551615 (the largest unsigned one) and its
    // successor. 9007199254740993 is 2^53 + 1, which a double cannot hold: an integer that passed
    // through one would come out as 9007199254740992.
    char const* const numbers[] = {
        "0", "-0", "7", "-7", "0.0", "-0.0", "2.0", "2.5", "1e3", "1E3", "1e+3", "1e-3", "1.5e1",
        "2147483647", "2147483648", "-2147483648", "-2147483649", "2147483647.0", "2147483648.0",
        "-2147483648.0", "-2147483649.0", "4294967296",
        "9223372036854775807", "9223372036854775808", "-9223372036854775807",
        "-9223372036854775808", "-9223372036854775809",
        "18446744073709551615", "18446744073709551616", "-18446744073709551616",
        "123456789012345678901234567890", "-123456789012345678901234567890",
        "9007199254740993", "1.7976931348623157e308", "-1.7976931348623157e308",
        "2.2250738585072014e-308", "1e308", "1e-300", "0.1", "100000000000000000000.5",
        "0.000000000000000000000000000000000000000000000000000000000000000000001",
        "3.14159265358979323846264338327950288419716939937510582097494459"};
    for (char const* n : numbers) {
        // Each number is tried where an integer, an enumeration, a text and a record are expected,
        // and once inside a page item. The places also vary what follows the number: a closing
        // brace, a closing bracket or a comma, each of which must end it without being swallowed.
        // With 2.5 the first text is {"runLength": 2.5}, refused as a number where an integer is
        // expected.
        for (std::string const& text :
             {std::string(R"({"runLength": )") + n + "}",
              std::string(R"({"misc": {"plexity": )") + n + "}}",
              std::string(R"({"jobName": )") + n + "}", std::string(R"({"pageProgram": [)") + n + "]}",
              std::string(R"({"pageProgram":[{"pageCount":)") + n + ",\"pageRangeEnd\": 0}]}"}) {
            SCOPED_TRACE(text);
            // Own is expected even where the value is refused: these are valid JSON numbers, so
            // judging them is not left to the library.
            expectSameAsLibrary(text, Expect::Own);
        }
    }
    // Subnormal and underflowing doubles: whichever parser reads them, the outcome is the same.
    for (char const* n : {"4.9e-324", "5e-324", "2.225073858507201e-308", "1e-400", "-1e-400"}) {
        // 2.225073858507201e-308 lies just below the smallest normal double, which is in the table
        // above, and 1e-400 is too small for any double but zero. One place in the ticket is
        // enough here, as the places were covered by the loop above.
        std::string const text = std::string(R"({"runLength": )") + n + "}";
        SCOPED_TRACE(text);
        expectSameAsLibrary(text, Expect::Either);
    }
}

// Every example ticket and every input that the ticket fuzzer has kept (arbitrary bytes, most
// of them tickets of some kind): both parsers give the same outcome, and the own parser reads
// every example.
TEST(TicketJson, OwnParserReadsEveryExampleAndFuzzInputAsTheLibraryDoes)
{
    namespace fs = std::filesystem;
    // Counts the fuzz inputs that the own parser read itself; the examples are not counted, since
    // each of them is already required to be read by it.
    std::size_t own = 0;
    // The check at the end asks for more than half: with 10 inputs at least 6 must be the own
    // parser's. With no inputs at all it compares 0 with 0 and fails, so empty folders do not pass
    // unnoticed.
    std::size_t read = 0;
    for (auto const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().string());
        expectSameAsLibrary(readAll(entry.path()), Expect::Own);
    }
    for (char const* dir : {"corpus", "regressions"}) {
        fs::path const inputs = fs::path(SOURCE_DIR) / "fuzz" / dir / "fuzz_ticketjson";
        for (auto const& entry : fs::directory_iterator(inputs)) {
            SCOPED_TRACE(entry.path().string());
            // Either, because an arbitrary input does not say which parser should read it; the
            // outcome must still be the library's, byte for byte.
            expectSameAsLibrary(readAll(entry.path()), Expect::Either);
            // Speaks of the input just compared, as readTicketJson is the last read that
            // expectSameAsLibrary makes. Another read placed between the two lines would make the
            // count wrong.
            own += vyr::tools::testing::lastJsonParserUsed() == JsonParserUsed::Own ? 1 : 0;
            ++read;
        }
    }
    // Most of them are JSON: a parser that gave up on everything would read none.
    EXPECT_GT(own, read / 2);
}
