// Digital printing, the intermediate components, mailbox, hole making, creasing, folding,
// stitching, trimming and cover application.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "EncoderTestSupport.h"
#include "JDFEncoder.h"
#include "persistlib/Resource.h"

using namespace testsupport;
using vyr::ctlrsvc::jdfencoder::JDFEncoder;
using vyr::ctlrsvc::persistlib::PersistException;
using vyr::ctlrsvc::persistlib::PersistStore;
namespace ts = vyr::iface::ticketsettingsi;

namespace {

// Paths like this one address elements below the document root for the helpers from the test
// support. Tests build longer paths by appending to it, as in std::string(kDigitalPrinting) +
// "/MediaRef"; the std::string is needed because two character arrays cannot be added.
constexpr char kDigitalPrinting[] = "ResourcePool/DigitalPrintingParams";
using vyr::ctlrsvc::jdfencoder::kZFoldLimitAttribute;
using vyr::ctlrsvc::jdfencoder::kZFoldLimitResource;
// The two trace texts are both watched and expected by the page delivery test, so a case that
// expects one also proves that the other was not issued, and a case that expects neither proves
// silence.
constexpr char kUnhandledDeposit[] = "PAGEDELIVERY unhandled deposit enum";
constexpr char kUnhandledDepositOrder[] = "PAGEDELIVERY unhandled depositorder enum";

using Attributes = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

// The intermediate components of a job that only prints.
Strings const kPrintedOnly = {"DigitalPrinting Output -"};

// Splits an outline into its lines without the newlines. A newline at the very end adds no empty
// last entry, so "a\nb\n" gives two lines and an empty outline gives none. Callers rely on this
// when they compare sizes.
Strings lines(std::string const& text)
{
    Strings all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

// Turns a list into one text with each item on its own line, so that two lists are compared in a
// single EXPECT_EQ and a mismatch shows as readable lines. An empty list becomes the empty text.
std::string joined(Strings const& items)
{
    std::string all;
    for (std::string const& item : items) all += item + "\n";
    return all;
}

// The attributes of one outline line.
Attributes attributesOf(std::string const& line)
{
    // Static, so the expression is compiled only once. A name may hold letters and colons, which
    // keeps a prefixed name such as vyr:Name whole; a value runs up to the next quote, so it must
    // not contain one itself.
    static std::regex const pair("([A-Za-z:]+)=\"([^\"]*)\"");
    Attributes found;
    // The default-constructed iterator marks the end of the matches. A line without attributes
    // gives an empty map, and callers then tell an absent attribute from an empty one with
    // count().
    for (std::sregex_iterator i(line.begin(), line.end(), pair), end; i != end; ++i) {
        found[(*i)[1].str()] = (*i)[2].str();
    }
    return found;
}

// An outline with its masked IDs and references reduced to "#"; the numbers depend on every
// resource before this one.
// The position of a process in the node's Types, as text ("" when it has none).
std::string processIndex(std::string const& xml, std::string const& process)
{
    // Types is a blank-separated list, and the index is the zero-based position of the first equal
    // name. With Types "Trapping DigitalPrinting HoleMaking", HoleMaking gives "2". The result is
    // text so that it can be compared directly with a CombinedProcessIndex attribute.
    std::istringstream types(attribute(xml, "", "Types"));
    int index = 0;
    for (std::string type; types >> type; ++index) {
        if (type == process) return std::to_string(index);
    }
    return "";
}

// The intermediate components in link pool order, as "<process> <usage> <orientation>" ("-"
// for none): the process is the one that the link's CombinedProcessIndex names in the node's
// Types, "?" when the index is not exactly one position of them.
Strings intermediateComponents(std::string const& xml)
{
    // Works in three steps: read the process names from Types, note which components are partial
    // products, then walk the links and keep those that refer to one of them. The result keeps the
    // order of the links, so tests that compare it also check the pool order.
    std::istringstream typeText(attribute(xml, "", "Types"));
    Strings types;
    for (std::string type; typeText >> type;) types.push_back(type);

    // Built from outline() and not from shape(), because the IDs must stay distinct here: the rRef
    // of a link is looked up in this map. shape() reduces them all to "#".
    std::map<std::string, bool> partial;  // masked ID -> partial product
    for (std::string const& line : lines(outline(xml, "ResourcePool/Component"))) {
        Attributes a = attributesOf(line);
        // A component without a ComponentType is stored as false, since the lookup of a missing
        // attribute yields an empty text.
        partial[a["ID"]] = a["ComponentType"] == "PartialProduct";
    }
    static std::regex const single("[0-9]+");
    Strings found;
    for (std::string const& line : lines(outline(xml, "ResourceLinkPool/ComponentLink"))) {
        Attributes a = attributesOf(line);
        // Leaves out links to components that are no partial product, such as the final one. A
        // reference that matches no component is skipped too, because operator[] adds it with the
        // value false.
        if (!partial[a["rRef"]]) continue;
        std::string process = "?";
        std::string const index = a["CombinedProcessIndex"];
        // The whole text must be digits, so an empty index or a list such as "0 1" keeps the "?".
        // The match has to come first: std::stoul throws on text without a number. The size check
        // then keeps the index inside Types.
        if (std::regex_match(index, single) && std::stoul(index) < types.size()) {
            process = types[std::stoul(index)];
        }
        // count() must be asked before operator[] because operator[] would add the attribute. This
        // way a link without an Orientation reads "-".
        std::string const orientation = a.count("Orientation") ? a["Orientation"] : "-";
        found.push_back(process + " " + a["Usage"] + " " + orientation);
    }
    return found;
}

// The DescriptiveName of the Media that a masked reference names ("?" for none).
std::string mediaName(std::string const& xml, std::string const& rRef)
{
    // Uses outline() because the reference and the Media ID can only be matched while both are
    // still distinct. A Media that is found but has no DescriptiveName gives the empty text, not
    // "?".
    for (std::string const& line : lines(outline(xml, "ResourcePool/Media"))) {
        Attributes a = attributesOf(line);
        if (a["ID"] == rRef) return a["DescriptiveName"];
    }
    return "?";
}


// Each trace of `watched` is issued once when `expected` lists it, else never.
void expectTraces(Encoded const& e, Strings const& watched, Strings const& expected)
{
    // Only the watched texts are looked at: one that stands in `expected` but not in `watched` is
    // never checked, so a test has to watch each trace its cases can expect. With the default
    // empty list nothing is checked. Counting exactly one also catches a trace that is issued
    // twice.
    for (std::string const& trace : watched) {
        bool const listed = std::find(expected.begin(), expected.end(), trace) != expected.end();
        EXPECT_EQ(countTrace(e, trace), listed ? 1u : 0u) << trace;
    }
}

// Attribute values of the first element of a path ("" for absent), traces and components.
struct Case {
    // Cases are filled by position. To give components, a row must also give the traces before
    // them, which is why some rows carry two empty braces: the first for the attributes, the
    // second for the traces.
    std::string json;
    // Stays empty in rows that are only about the components.
    Attributes expected;
    Strings traces = {};
    // The default is a check and not a gap: a row that says nothing about components still fails
    // when the encoder adds one for a finishing process.
    Strings components = kPrintedOnly;
};

// Encodes each case through runCases and checks three things: the attributes at `path`, the
// intermediate components of the whole document, and the watched traces. The components are
// compared whatever the path is, so a test of one resource also notices side effects on the links.
void runAttributeCases(std::vector<Case> const& cases, std::string const& path, Strings const& watched = {})
{
    runCases(cases, [&](Case const& c, Encoded const& e) {
        expectAttributes(e.xml, path, c.expected);
        EXPECT_EQ(joined(c.components), joined(intermediateComponents(e.xml)));
        expectTraces(e, watched, c.traces);
    });
}

// The shape of a path, components and traces.
struct OutlineCase {
    // Here the components come before the traces, the reverse of Case. A row that expects a trace
    // must therefore write kPrintedOnly explicitly, as the trimming test does.
    std::string json;
    // Empty when no element may exist at the path.
    std::string expected;
    Strings components = kPrintedOnly;
    Strings traces = {};
};

void runOutlineCases(std::vector<OutlineCase> const& cases, std::string const& path,
                     Strings const& watched = {})
{
    // Compares by shape(), so IDs and references read "#" and do not depend on how many resources
    // were written earlier. A test that cares where a reference leads has to resolve it separately
    // with mediaName().
    runCases(cases, [&](OutlineCase const& c, Encoded const& e) {
        EXPECT_OUTLINE(c.expected, shape(e.xml, path));
        EXPECT_EQ(joined(c.components), joined(intermediateComponents(e.xml)));
        expectTraces(e, watched, c.traces);
    });
}

// The input and output component of a process with their link orientations.
Strings pair(std::string const& process, std::string const& input, std::string const& output)
{
    // Puts the printing output first because it precedes the finishing links in the pool. For
    // example, pair("Folding", "Rotate90", "Rotate270") gives "DigitalPrinting Output -", "Folding
    // Input Rotate90" and "Folding Output Rotate270". It suits jobs with exactly one finishing
    // process that has both links.
    return {kPrintedOnly[0], process + " Input " + input, process + " Output " + output};
}

// A ticket with finishing settings and, when given, a document orientation.
std::string finishingTicket(std::string const& finishing, std::string const& orientation = "")
{
    // `finishing` is the inside of a JSON object without its braces. An empty text still produces
    // a finishing object, which is not the same as a ticket without one: the collation cases show
    // that an empty object already has an effect. With an orientation the result is {"finishing":
    // {...}, "misc": {"documentOrientation": "Portrait"}}.
    std::string json = R"({"finishing": {)" + finishing + "}";
    if (!orientation.empty()) {
        // The quotes are added here, so the orientation is given as a bare name; a numeric value
        // cannot be passed this way.
        json += R"(, "misc": {"documentOrientation": ")" + orientation + "\"}";
    }
    return json + "}";
}

// The persistence store is process-wide: every test starts and ends with it empty.
class PersistedLimit : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Clears both kinds of shared state, the armed failure and the stored values. Running it in
    // TearDown as well matters when an ASSERT leaves a test early with a failure still armed,
    // since later tests in the same process would meet it.
    static void reset()
    {
        PersistStore::failNext("");
        PersistStore::clear();
    }
};

}  // namespace

// ---- intermediate components ----

TEST(IntermediateComponents, DigitalPrintingOnlyJobHasOneOutputComponent)
{
    // Even an empty ticket has a printing step, and its output is a partial product without an
    // orientation. This is the baseline that kPrintedOnly stands for in the other tests.
    Encoded const e = encodeJson("{}");
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(joined(kPrintedOnly), joined(intermediateComponents(e.xml)));
    // The parameters serve every process.
    EXPECT_EQ(attribute(e.xml, "ResourceLinkPool/DigitalPrintingParamsLink",
                        "CombinedProcessIndex"),
              "");
}

// Checks that the index of each link still leads to its own process when other processes stand
// before printing. A wrong offset would show up as a different process name or as "?" in the list.
TEST(IntermediateComponents, PortraitFoldPunchStapleJobHasSevenInPoolOrder)
{
    // ColorCorrection and Trapping before DigitalPrinting shift every index; the components
    // must follow the Types that the header wrote.
    Encoded const e = encodeJson(R"({
        "finishing": {"foldMethod": "FoldF4_1", "punch": "R2Generic", "punchPosition": 1,
                      "punchOrientation": "Portrait", "stapleDetails": "Side0"},
        "misc": {"documentOrientation": "Portrait", "contrast": 1, "trappingPresetName": "t"}})");
    ASSERT_TRUE(e.ok);
    // One printing output and an input and output for each of three processes make seven. The
    // order is hole making, folding, stitching, whatever the order of the settings in the ticket.
    EXPECT_EQ(joined({"DigitalPrinting Output -", "HoleMaking Input Flip180",
                      "HoleMaking Output Flip180", "Folding Input Rotate90",
                      "Folding Output Rotate270", "Stitching Input Rotate0",
                      "Stitching Output Rotate0"}),
              joined(intermediateComponents(e.xml)));
    // Each is a partial product that is not there yet, and nothing more; the last is the
    // final component.
    Strings const components = lines(shape(e.xml, "ResourcePool/Component"));
    // Seven partial products and the final component. This is an ASSERT because the loop below
    // takes for granted that the last entry is the final one.
    ASSERT_EQ(components.size(), 8u);
    // Written as i + 1 < size() so that the last entry is left out and an empty list could not
    // make the unsigned subtraction wrap.
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        EXPECT_EQ(components[i], "Component Class=\"Quantity\" ComponentType=\"PartialProduct\" "
                                 "ID=\"#\" Status=\"Unavailable\"");
    }
}

// ---- digital printing ----

TEST(DigitalPrintingParams, OutputBinAndCollation)
{
    // The rows settle what wins. A true implicitOutputType writes AutoSelect and ignores the given
    // "T"; AutoSelect as plain outputType writes nothing; other names are copied. For collation a
    // runLength of 1 gives Sheet without a collate setting, a runLength of 2 follows the setting,
    // and no runLength gives None. Without finishing settings neither attribute appears, not even
    // for one copy.
    runAttributeCases(
        {
            {"{}", {{"OutputBin", ""}, {"Collate", ""}, {"PageDelivery", ""}}},
            // The output bin needs finishing settings.
            {R"({"misc": {"outputType": "Tray1"}})", {{"OutputBin", ""}, {"Collate", ""}}},
            {R"({"finishing": {}, "misc": {"implicitOutputType": true, "outputType": "T"}})",
             {{"OutputBin", "AutoSelect"}}},
            {R"({"finishing": {}, "misc": {"implicitOutputType": false,
                                           "outputType": "AutoSelectTray"}})",
             {{"OutputBin", "AutoSelectTray"}}},
            {R"({"finishing": {}, "misc": {"outputType": "AutoSelect"}})", {{"OutputBin", ""}}},
            {R"({"finishing": {}, "misc": {"outputType": "Stacker 2"}})",
             {{"OutputBin", "Stacker 2"}}},
            // A single copy counts as collated.
            {R"({"finishing": {}})", {{"Collate", "None"}}},
            {R"({"runLength": 1, "finishing": {}})", {{"Collate", "Sheet"}}},
            {R"({"runLength": 2, "finishing": {"collate": false}})", {{"Collate", "None"}}},
            {R"({"runLength": 2, "finishing": {"collate": true}})", {{"Collate", "Sheet"}}},
            {R"({"runLength": 1})", {{"Collate", ""}}},
        },
        kDigitalPrinting);
}

TEST(DigitalPrintingParams, PageDeliveryByDepositOrderAndDeposit)
{
    // Builds one row from the inside of the misc object. An empty `trace` means that neither
    // watched text may be issued. There are no finishing settings in these tickets, so the rows
    // also show that PageDelivery does not depend on them.
    auto delivery = [](std::string const& misc, std::string const& expected,
                       std::string const& trace = "") {
        Strings traces;
        if (!trace.empty()) traces.push_back(trace);
        return Case{R"({"misc": {)" + misc + "}}", {{"PageDelivery", expected}}, traces};
    };
    // The order is judged before the deposit. Order 0 or none ends quietly, and 4 or -1 gives only
    // the order trace, even where the deposit is missing. The accepted deposits differ by order: 3
    // is unhandled under order 1 but means face down under orders 2 and 3. Order 3 without a
    // deposit is unhandled, while no order at all is not.
    runAttributeCases(
        {
            delivery(R"("depositOrder": 1, "deposit": 1)", "SameOrderFaceUp"),
            delivery(R"("depositOrder": 1, "deposit": 2)", "SameOrderFaceDown"),
            delivery(R"("depositOrder": 1, "deposit": 3)", "", kUnhandledDeposit),
            delivery(R"("depositOrder": 2, "deposit": 1)", "SameOrderFaceUp"),
            delivery(R"("depositOrder": 2, "deposit": 3)", "SameOrderFaceDown"),
            delivery(R"("depositOrder": 2, "deposit": 4)", "", kUnhandledDeposit),
            delivery(R"("depositOrder": "ReverseOrder", "deposit": "FaceUp")",
                     "ReverseOrderFaceUp"),
            delivery(R"("depositOrder": 3, "deposit": 2)", "ReverseOrderFaceDown"),
            delivery(R"("depositOrder": 3, "deposit": 3)", "ReverseOrderFaceDown"),
            delivery(R"("depositOrder": 3)", "", kUnhandledDeposit),
            delivery(R"("deposit": 1)", ""),
            delivery(R"("depositOrder": 0, "deposit": 2)", ""),
            delivery(R"("depositOrder": 0)", ""),
            delivery(R"("depositOrder": 4, "deposit": 1)", "", kUnhandledDepositOrder),
            delivery(R"("depositOrder": -1)", "", kUnhandledDepositOrder),
        },
        kDigitalPrinting, {kUnhandledDeposit, kUnhandledDepositOrder});
}

TEST(DigitalPrintingParams, JogWithSeparatorSheetsAndJobMedia)
{
    // Collate="None" appears here because these tickets have finishing settings but no runLength;
    // `bare` is for tickets without finishing settings, where the attribute is absent.
    std::string const head = "DigitalPrintingParams Class=\"Parameter\" Collate=\"None\" ID=\"#\" "
                             "Status=\"Available\"\n";
    std::string const bare =
        "DigitalPrintingParams Class=\"Parameter\" ID=\"#\" Status=\"Available\"\n";
    std::string const alternate = "  Disjointing OffsetDirection=\"Alternate\"\n";
    // The separator sheet is written inside Disjointing, so it needs a jog setting to exist,
    // though "None" is enough. Jog values 0 and 2 both give Alternate; only the named "None" gives
    // None here.
    runOutlineCases(
        {
            {R"({"finishing": {"jog": "None"}, "misc": {"separatorSheet": true}})",
             head + "  Disjointing OffsetDirection=\"None\"\n"
                    "    InsertSheet SheetFormat=\"Blank\" SheetType=\"SeparatorSheet\" "
                    "SheetUsage=\"Header\"\n"},
            {R"({"finishing": {"jog": 2}, "misc": {"separatorSheet": false}})", head + alternate},
            {R"({"finishing": {"jog": 0}})", head + alternate},
            // No jog, no separator sheet.
            {R"({"misc": {"separatorSheet": true}})", bare},
            {R"({"media": {"mediaName": "Plain"}})", bare + "  MediaRef rRef=\"#\"\n"},
        },
        kDigitalPrinting);

    // The shape above shows just that a MediaRef exists, since its reference reads "#". This
    // second encoding follows the real reference to the name of the Media.
    Encoded const e = encodeJson(R"({"media": {"mediaName": "Plain"}})");
    ASSERT_TRUE(e.ok);
    Attributes const ref =
        attributesOf(outline(e.xml, std::string(kDigitalPrinting) + "/MediaRef"));
    // at() throws when the reference is missing, which fails the test instead of comparing with an
    // empty ID.
    EXPECT_EQ(mediaName(e.xml, ref.at("rRef")), "Plain");
}

TEST(DigitalPrintingParams, HeaderOrientationTurnsTheOutputComponent)
{
    // Only 0 gives Flip0; any other value tried, including the negative one, gives Flip180.
    // Without the setting the link has no orientation, and a document orientation does not take
    // its place.
    runAttributeCases(
        {
            {R"({"misc": {"headerOrientation": 0}})", {}, {}, {"DigitalPrinting Output Flip0"}},
            {R"({"misc": {"headerOrientation": 1}})", {}, {}, {"DigitalPrinting Output Flip180"}},
            {R"({"misc": {"headerOrientation": -5}})", {}, {}, {"DigitalPrinting Output Flip180"}},
            {R"({"misc": {"documentOrientation": "Landscape"}})", {}},
        },
        kDigitalPrinting);
}

TEST(DigitalPrintingParams, CoverPartitionsReferToTheirCoverMedia)
{
    // `cover` is inserted as raw JSON, so a name must bring its own quotes while a number such as
    // 7 goes in bare. `ranges` is one or more page ranges joined by commas.
    auto ticket = [](std::string const& cover, std::string const& ranges) {
        return R"({"media": {"mediaName": "Body"}, "misc": {"cover": )" + cover +
               R"(}, "pageProgram": [)" + ranges + "]}";
    };
    // The page numbers reappear in the result: this range becomes the RunIndex "0 ~ 0" and the
    // back range becomes "9 ~ 9". The different media names make it visible when a partition
    // refers to the wrong stock.
    std::string const front =
        R"({"pageRangeStart": 0, "pageRangeEnd": 0, "pageCount": 1, "pageRangeType": "Printed",
            "misc": {"coverSubset": "Front"}, "media": {"mediaName": "Front stock"}})";
    std::string const back =
        R"({"pageRangeStart": 9, "pageRangeEnd": 9, "pageCount": 1, "pageRangeType": "Printed",
            "misc": {"coverSubset": "Back"}, "media": {"mediaName": "Back stock"}})";
    // Has neither a cover subset nor media, so it must never become a partition.
    std::string const body = R"({"pageRangeStart": 1, "pageRangeEnd": 8, "pageCount": 8})";

    struct CoverCase {
        std::string json;
        std::string partIdKeys;
        // For example "9 ~ 9 Back stock", or just "0 ~ 1" when the partition refers to no media.
        Strings partitions;  // RunIndex and the name of the media referred to, if any
        bool traced = false;
    };
    // The cover setting selects which subsets count: with Back, the front range is ignored
    // although it is marked as a cover. PartIDKeys follows the cover setting and not the matches,
    // so it is written even when no range qualifies. It is absent for None, for an unsupported
    // value and for a ticket without a page program.
    std::vector<CoverCase> const cases = {
        {ticket("\"FrontBack\"", front + "," + body + "," + back), "RunIndex",
         {"0 ~ 0 Front stock", "9 ~ 9 Back stock"}},
        {ticket("\"Back\"", front + "," + back), "RunIndex", {"9 ~ 9 Back stock"}},
        // Two ranges of the same pages: one partition.
        {ticket("\"Front\"", front + "," + front), "RunIndex", {"0 ~ 0 Front stock"}},
        {ticket("\"Front\"", body + "," + back), "RunIndex", {}},
        // A range printed with plexity 3 is no cover partition.
        {ticket("\"Front\"", R"({"pageRangeStart": 0, "pageRangeEnd": 0,
                                 "misc": {"coverSubset": "Front", "plexity": 3}})"),
         "RunIndex", {}},
        // A cover range without media of its own: the partition refers to no media.
        {ticket("\"Front\"", R"({"pageRangeStart": 0, "pageRangeEnd": 1,
                                 "misc": {"coverSubset": "Front", "plexity": "Duplex"}})"),
         "RunIndex", {"0 ~ 1"}},
        {ticket("\"None\"", front), "", {}},
        {ticket("7", front + "," + back), "", {}, true},
        {R"({"misc": {"cover": "FrontBack"}})", "", {}},
    };
    // The partitions are nested elements with the same name as their parent, hence the repeated
    // name in the path.
    std::string const partitionPath = std::string(kDigitalPrinting) + "/DigitalPrintingParams";
    runCases(cases, [&](CoverCase const& c, Encoded const& e) {
        EXPECT_EQ(attribute(e.xml, kDigitalPrinting, "PartIDKeys"), c.partIdKeys);
        Strings partitions;
        // The outline gives a partition first and its child after it. A line with a RunIndex
        // therefore opens a new entry, and a line without one extends the latest entry, which only
        // works in that order.
        for (std::string const& line : lines(outline(e.xml, partitionPath))) {
            Attributes a = attributesOf(line);
            if (a.count("RunIndex")) {
                partitions.push_back(a["RunIndex"]);
            } else {  // the partition's MediaRef
                partitions.back() += " " + mediaName(e.xml, a["rRef"]);
            }
        }
        EXPECT_EQ(joined(c.partitions), joined(partitions));
        EXPECT_EQ(countTrace(e, "Unsupported ticketsettingsi::Cover."), c.traced ? 1u : 0u);
        // The job media stays referred to at the top.
        Attributes const ref =
            attributesOf(outline(e.xml, std::string(kDigitalPrinting) + "/MediaRef"));
        // Only the ticket helper writes the name Body, so searching the JSON text tells whether
        // the case has job media. The last case is the one without.
        bool const hasJobMedia = c.json.find("Body") != std::string::npos;
        // When there is no reference at the top, the empty ID matches no Media and the result is
        // "?".
        EXPECT_EQ(mediaName(e.xml, ref.count("rRef") ? ref.at("rRef") : ""),
                  hasJobMedia ? "Body" : "?");
    });
}

// ---- cover application ----

TEST(CoverApplicationParams, GlueBindingOrientsTheInputComponent)
{
    constexpr char kParams[] = "ResourcePool/CoverApplicationParams";
    // The glueBinding is raw JSON, and empty means that the setting is left out of the ticket. An
    // orientation of "-" is different from an empty one: the resource and its component are
    // written, but the link has no Orientation.
    struct GlueCase {
        std::string glueBinding;
        std::string orientation;  // "" when nothing is written
    };
    // Absent and None write nothing. Values 2 to 5 each have a turn of their own. Values 0 and 6
    // have none, yet still count as cover application and keep the input component.
    std::vector<GlueCase> const cases = {
        {"", ""},          {"\"None\"", ""},  {"2", "Flip180"}, {"3", "Flip0"},
        {"4", "Flip90"},   {"5", "Flip270"}, {"0", "-"},       {"6", "-"},
    };
    for (GlueCase const& c : cases) {
        std::string const json =
            finishingTicket(c.glueBinding.empty() ? "" : "\"glueBinding\": " + c.glueBinding);
        SCOPED_TRACE(json);
        Encoded const e = encodeJson(json);
        ASSERT_TRUE(e.ok);
        Strings expected = kPrintedOnly;
        if (c.orientation.empty()) {
            EXPECT_EQ(count(e.xml, kParams), 0u);
        } else {
            // Only an input is added, with no matching output, so pair() does not fit here.
            expected.push_back("CoverApplication Input " + c.orientation);
            EXPECT_OUTLINE("CoverApplicationParams Class=\"Parameter\" ID=\"#\" "
                           "Status=\"Available\"\n",
                           shape(e.xml, kParams));
            // Its link keeps the index of its process.
            EXPECT_EQ(attribute(e.xml, "ResourceLinkPool/CoverApplicationParamsLink",
                                "CombinedProcessIndex"),
                      processIndex(e.xml, "CoverApplication"));
        }
        EXPECT_EQ(joined(expected), joined(intermediateComponents(e.xml)));
    }
}

// ---- mailbox ----

TEST(MailboxDetails, WrittenForEveryJobWithTheBoxOfAMailboxDestination)
{
    constexpr char kDetails[] = "ResourcePool/vyr:MailboxDetails";
    // The first argument is the complete attribute with its trailing blank, or empty when no name
    // is written. It stands in front because the expected outlines list the attributes
    // alphabetically.
    auto details = [](std::string const& boxName, std::string const& useMailbox) {
        return "vyr:MailboxDetails " + boxName + "Class=\"Parameter\" ID=\"#\" " +
               "Status=\"Available\" UseMailbox=\"" + useMailbox + "\"\n";
    };
    // Only destination 2 carries the box name over. Destination 3 still counts as a mailbox but is
    // tried without a name. For 1, 4 or no destination the given name is dropped and UseMailbox is
    // false.
    std::vector<OutlineCase> const cases = {
        {R"({"docboxName": "Box 7"})", details("", "false")},
        // The name is the ticket's text, escaped by the document.
        {R"({"destination": 2, "docboxName": "Box <7> & \"8\""})",
         details("BoxName=\"Box <7> & \"8\"\" ", "true")},
        {R"({"destination": 3})", details("", "true")},
        {R"({"destination": 1, "docboxName": "Box 7"})", details("", "false")},
        {R"({"destination": 4, "docboxName": "Box 7"})", details("", "false")},
    };
    runOutlineCases(cases, kDetails);
    // A second run over the same tickets checks what the shape does not cover: that there is
    // exactly one element, that the start trace is issued once, and that the link names no process
    // index, in contrast to the cover application link.
    runCases(cases, [&](OutlineCase const&, Encoded const& e) {
        EXPECT_EQ(count(e.xml, kDetails), 1u);
        EXPECT_EQ(countTrace(e, "MailBox params .. begin"), 1u);
        EXPECT_EQ(attribute(e.xml, "ResourceLinkPool/vyr:MailboxDetailsLink",
                            "CombinedProcessIndex"),
                  "");
    });
}

// ---- hole making ----

TEST(HoleMakingParams, HoleTypesAndPunchLinksByPositionAndDocumentOrientation)
{
    auto params = [](std::string const& holeType) {
        return "HoleMakingParams Class=\"Parameter\" HoleType=\"" + holeType +
               "\" ID=\"#\" Status=\"Available\"\n";
    };
    std::string const empty = "HoleMakingParams Class=\"Parameter\" ID=\"#\" Status=\"Available\"\n";
    // `punch` is raw JSON, so names bring their quotes. The punch orientation is always sent as
    // Portrait, because leaving it out suppresses the components, as the SGeneric row with a
    // position shows.
    auto punch = [](std::string const& punch, std::string const& position) {
        return "\"punch\": " + punch + R"(, "punchOrientation": "Portrait", "punchPosition": )" +
               position;
    };
    // Components need a punch other than None, a position and a punch orientation. The document
    // orientation then picks the links: in these rows a document that is not portrait gets at
    // positions 1, 2, 3 and 4 what a portrait one gets at 3, 4, 2 and 1. For example Landscape at
    // 1 gives Flip90 and Flip270, just as Portrait does at 3. Punch 0 writes no resource at all,
    // unlike None.
    runOutlineCases(
        {
            {finishingTicket(R"("punch": 0, "punchPosition": 1, "punchOrientation": 1)"), ""},
            // "Do not punch" at position 1 in portrait is a NoOp; elsewhere the parameters stay
            // empty. Neither makes components.
            {finishingTicket(punch("\"None\"", "1")),
             "HoleMakingParams Class=\"Parameter\" ID=\"#\" NoOp=\"true\" Status=\"Available\"\n"},
            {finishingTicket(punch("\"None\"", "2")), empty},
            {finishingTicket(R"("punch": "None", "punchPosition": 1)"), empty},
            {finishingTicket(R"("punch": "None", "punchPosition": 1, "punchOrientation": "Landscape")"),
             empty},
            // A punch value without a pattern: no HoleType, but the components.
            {finishingTicket(punch("6", "1")), empty, pair("HoleMaking", "Flip180", "Flip180")},
            // Without a punch position there are no components.
            {finishingTicket(R"("punch": "SGeneric")"), params("S-generic")},
            {finishingTicket(R"("punch": "SGeneric", "punchPosition": 1)"), params("S-generic")},
            {finishingTicket(punch("\"R4Generic\"", "1"), "Portrait"), params("R4-generic"),
             pair("HoleMaking", "Flip180", "Flip180")},
            {finishingTicket(punch("\"R4Generic\"", "1"), "Landscape"), params("R4-generic"),
             pair("HoleMaking", "Flip90", "Flip270")},
            // No document orientation counts as portrait.
            {finishingTicket(punch("\"R2Generic\"", "2")), params("R2-generic"),
             pair("HoleMaking", "-", "-")},
            {finishingTicket(punch("\"R2Generic\"", "2"), "ReversePortrait"),
             params("R2-generic"), pair("HoleMaking", "Flip270", "Flip90")},
            // The punch orientation's value plays no part in the links.
            {finishingTicket(R"("punch": "R3Generic", "punchOrientation": "Landscape",
                                "punchPosition": 3)", "Portrait"),
             params("R3-generic"), pair("HoleMaking", "Flip90", "Flip270")},
            {finishingTicket(punch("\"R3Generic\"", "3"), "Landscape"), params("R3-generic"),
             pair("HoleMaking", "-", "-")},
            {finishingTicket(punch("\"R2Generic\"", "4"), "Portrait"), params("R2-generic"),
             pair("HoleMaking", "Flip270", "Flip90")},
            {finishingTicket(punch("\"R2Generic\"", "4"), "AsContent"), params("R2-generic"),
             pair("HoleMaking", "Flip180", "Flip180")},
            {finishingTicket(punch("\"R2Generic\"", "5")), params("R2-generic"),
             pair("HoleMaking", "-", "-")},
        },
        "ResourcePool/HoleMakingParams");
}

// ---- creasing ----

TEST(CreasingParams, FoldCataloguePatternAndCreaseCondition)
{
    // The shared part of each non-empty result. The fold catalogue entry is fixed at F4-1 and is
    // not taken from the ticket's foldMethod.
    std::string const params =
        "CreasingParams Class=\"Parameter\" ID=\"#\" Status=\"Available\"\n"
        "  GeneralID IDUsage=\"vyr:CreasePattern\" IDValue=\"FoldCatalog\"\n"
        "  GeneralID IDUsage=\"vyr:FoldCatalog\" IDValue=\"F4-1\"\n";
    auto condition = [](std::string const& value) {
        return "  GeneralID IDUsage=\"vyr:CreaseCondition\" IDValue=\"" + value + "\"\n";
    };
    // The row with a foldMethod uses Landscape on purpose for the check: that fold makes no
    // components there, so the default list still holds. In portrait the Folding pair would have
    // to be added.
    runOutlineCases(
        {
            {finishingTicket(""), ""},
            {finishingTicket(R"("creasing": 0)"), ""},
            {finishingTicket(R"("creasing": "All")"), params + condition("All")},
            {finishingTicket(R"("creasing": 2)"), params + condition("FirstOfSubset")},
            {finishingTicket(R"("creasing": 3)"), params + condition("LastOfSubset")},
            // The pattern is the same whatever the fold.
            {finishingTicket(R"("creasing": "FirstAndLastOfSubset", "foldMethod": "FoldF8_2")",
                             "Landscape"),
             params + condition("FirstAndLastOfSubset")},
            // An unknown condition keeps its IDUsage only.
            {finishingTicket(R"("creasing": 7)"),
             params + "  GeneralID IDUsage=\"vyr:CreaseCondition\"\n"},
        },
        "ResourcePool/CreasingParams");
}

// ---- folding ----

TEST(FoldingParams, EveryFoldMethodWithAndWithoutPortrait)
{
    auto ticket = [](std::string const& method, std::string const& orientation) {
        return finishingTicket("\"foldMethod\": " + method, orientation);
    };
    // Two arguments because of the alphabetical order of the attributes: FoldCatalog stands before
    // ID, and NoOp stands between ID and Status. Each text passed in ends with a blank.
    auto params = [](std::string const& before, std::string const& after = "") {
        return "FoldingParams Class=\"Parameter\" " + before + "ID=\"#\" " + after +
               "Status=\"Available\"\n";
    };
    // The usual folds turn the sheet a quarter on the way in and back on the way out, and only for
    // portrait documents. The Z-fold uses a half turn on both links and does so in landscape as
    // well.
    Strings const turned = pair("Folding", "Rotate90", "Rotate270");
    Strings const zFolded = pair("Folding", "Rotate180", "Rotate180");
    std::string const noOp = "NoOp=\"true\" ";
    // Not const, because the loops below add to it: six methods with four orientations each make
    // 24 further rows, 30 in all.
    std::vector<OutlineCase> cases = {
        {finishingTicket(""), ""},
        {ticket("\"NoFold\"", "Portrait"), params("", noOp)},
        {ticket("1", "Landscape"), params("", noOp)},
        {ticket("1", ""), params("", noOp)},
        {ticket("\"ZFold\"", "Portrait"), params("FoldCatalog=\"F6-7\" "), zFolded},
        {ticket("7", "Landscape"), params("FoldCatalog=\"F6-7\" "), zFolded},
    };
    struct Method {
        std::string method;
        std::string attributes;
    };
    // Method 9 has no catalogue name, so its attributes are empty. It still gets the component
    // pair in portrait, which shows that the links do not depend on a known FoldCatalog.
    std::vector<Method> const methods = {
        {"\"FoldF4_1\"", "FoldCatalog=\"F4-1\" "}, {"\"FoldF6_4\"", "FoldCatalog=\"F6-4\" "},
        {"\"FoldF6_1\"", "FoldCatalog=\"F6-1\" "}, {"\"FoldF8_4\"", "FoldCatalog=\"F8-4\" "},
        {"6", "FoldCatalog=\"F8-2\" "},            {"9", ""},
    };
    for (Method const& m : methods) {
        // No document orientation counts as portrait.
        for (std::string const orientation : {"Portrait", ""}) {
            cases.push_back({ticket(m.method, orientation), params(m.attributes), turned});
        }
        for (std::string const orientation : {"Landscape", "ReversePortrait"}) {
            // No components are passed, so the default list asserts that the fold parameters are
            // written without any Folding link.
            cases.push_back({ticket(m.method, orientation), params(m.attributes)});
        }
    }
    runOutlineCases(cases, "ResourcePool/FoldingParams");
}

// Both sizes are compared with the limit minus 18: 3640 gives 3622 and 4200 gives 4182. Without a
// persisted limit the result is the same as with 3640. One less in the length or one more in the
// width already removes the entry.
TEST_F(PersistedLimit, ZFoldLargeSheetsOnlyAtTheThresholdOfThePersistedLimit)
{
    auto ticket = [](std::string const& method, int width, int length) {
        return finishingTicket("\"foldMethod\": " + method + ", \"foldFormatSizeWidth\": " +
                               std::to_string(width) + ", \"foldFormatSizeLength\": " +
                               std::to_string(length));
    };
    struct ZFoldCase {
        int limit;  // 0: none persisted
        std::string json;
        bool largeSheetsOnly;
    };
    // The limit -2147483647 lies so close to the smallest 32-bit int that taking 18 from it does
    // not fit that type. The row expects the job to encode normally and without the entry.
    std::vector<ZFoldCase> const cases = {
        {0, ticket("\"ZFold\"", 3622, 3622), true},
        {0, ticket("\"ZFold\"", 3622, 3621), false},
        {0, ticket("\"ZFold\"", 3623, 3622), false},
        {3640, ticket("\"ZFold\"", 3622, 3622), true},
        {4200, ticket("\"ZFold\"", 4182, 4182), true},
        {4200, ticket("\"ZFold\"", 3622, 3622), false},
        {-2147483647, ticket("\"ZFold\"", 3622, 3622), false},
        // The sizes count for the Z-fold only.
        {0, ticket("\"FoldF4_1\"", 3622, 3622), false},
    };
    for (ZFoldCase const& c : cases) {
        SCOPED_TRACE(c.json + " limit " + std::to_string(c.limit));
        // The limit of the previous row would otherwise still be stored, and rows with limit 0
        // depend on finding none.
        PersistStore::clear();
        if (c.limit != 0) PersistStore::setInt(kZFoldLimitResource, kZFoldLimitAttribute, c.limit);
        Encoded const e = encodeJson(c.json);
        ASSERT_TRUE(e.ok);
        // Uses outline() directly, since this element has no ID or reference that would need
        // masking. An empty expectation means that there is no GeneralID.
        EXPECT_OUTLINE(c.largeSheetsOnly ? "GeneralID DataType=\"boolean\" "
                                           "IDUsage=\"vyr:ZFoldLargeSheetsOnly\" IDValue=\"true\"\n"
                                         : "",
                       outline(e.xml, "ResourcePool/FoldingParams/GeneralID"));
        // Encoding registers with the store for its lookup, and the registration must be gone once
        // the job is done.
        EXPECT_EQ(PersistStore::activeRegistrations(), 0);
    }
}

TEST_F(PersistedLimit, OneFoldFormatSizeNeverAsksThePersistenceService)
{
    for (std::string const size : {"foldFormatSizeWidth", "foldFormatSizeLength"}) {
        SCOPED_TRACE(size);
        // A successful encoding is the proof that the store was not asked. The test for failing
        // operations shows that a lookup does go through getRoot and that its failure throws.
        PersistStore::failNext("getRoot");  // a call would fail the job
        Encoded const e = encodeJson(finishingTicket(R"("foldMethod": "ZFold", ")" + size +
                                                     R"(": 3622)"));
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(count(e.xml, "ResourcePool/FoldingParams/GeneralID"), 0u);
        // The armed failure was never used up, so it has to be taken back before the next round.
        PersistStore::failNext("");
    }
}

TEST_F(PersistedLimit, FailingPersistenceServiceEndsTheRegistrationAndReachesTheCaller)
{
    // Parsed once and passed to the encoder directly, because the test needs the exception and the
    // output argument themselves. The sizes match the stored limit, 3640 - 18 = 3622, so a
    // successful run must write the entry.
    ts::TicketSettings const ticket = ticketFromJson(finishingTicket(
        R"("foldMethod": "ZFold", "foldFormatSizeWidth": 3622, "foldFormatSizeLength": 3622)"));
    PersistStore::setInt(kZFoldLimitResource, kZFoldLimitAttribute, 3640);
    JDFEncoder encoder;
    // Each operation of the lookup fails in turn, so the cleanup is checked from every point at
    // which it can be interrupted.
    for (std::string const operation : {"getRoot", "getResource", "hasAttribute", "getAttribute"}) {
        SCOPED_TRACE(operation);
        PersistStore::failNext(operation);
        // A known text makes it visible that a failed encoding leaves the caller's document
        // untouched.
        std::string document = "before";
        EXPECT_THROW(encoder.encode("job", ticket, document), PersistException);
        EXPECT_EQ(document, "before");
        EXPECT_EQ(PersistStore::activeRegistrations(), 0);
        // The same encoder serves the next job.
        ASSERT_TRUE(encoder.encode("job", ticket, document));
        EXPECT_NE(document.find("vyr:ZFoldLargeSheetsOnly"), std::string::npos);
        EXPECT_EQ(PersistStore::activeRegistrations(), 0);
    }
}

TEST_F(PersistedLimit, CommandLineToolSetsThePersistedLimit)
{
    ToolRunner tool;
    // 4182 is 4200 - 18, so these sizes match the limit given as an option but not the default
    // one. The entry can therefore only come from the option.
    std::string const ticket = tool.write("ticket.json", finishingTicket(
        R"("foldMethod": "ZFold", "foldFormatSizeWidth": 4182, "foldFormatSizeLength": 4182)")).string();
    // Places the options before the ticket path and returns what the tool printed. A failed run is
    // reported with its error text, but the test goes on.
    auto encode = [&](std::string const& options) {
        ToolRunner::Outcome const r = tool.run(options + " " + ticket);
        EXPECT_TRUE(r.exited && r.status == 0) << options << ": " << r.err;
        return r.out;
    };
    std::string const withLimit = encode("--zfold-limit 4200");
    // Runs second, so it also shows that the limit from the first call does not carry over to the
    // next.
    std::string const withoutLimit = encode("");
    EXPECT_EQ(count(withLimit, "ResourcePool/FoldingParams/GeneralID"), 1u);
    // Checked before the zero count below: without the FoldingParams element, having no GeneralID
    // would say nothing.
    EXPECT_EQ(count(withoutLimit, "ResourcePool/FoldingParams"), 1u);
    EXPECT_EQ(count(withoutLimit, "ResourcePool/FoldingParams/GeneralID"), 0u);
    EXPECT_TRUE(unexpectedSchemaErrors(withLimit).empty());
}

// ---- stitching ----

TEST(StitchingParams, EveryStapleDetailsRowInBothOrientations)
{
    struct Row {
        int details;
        // Given as one block because Status falls between the two stitch attributes in
        // alphabetical order.
        std::string attributes;  // NumberOfStitches, Status and StitchType as outlined
        std::string portrait;
        std::string other;
    };
    auto stitches = [](std::string const& number, std::string const& type) {
        return "NumberOfStitches=\"" + number + "\" Status=\"Available\" StitchType=\"" + type +
               "\"";
    };
    std::string const noStitch = stitches("0", "Side");
    std::string const saddle = stitches("2", "Saddle");
    std::string const corner = stitches("1", "Corner");
    std::string const side = stitches("2", "Side");
    std::string const none = "Status=\"Available\"";
    // For corner and side stitches the second orientation is always the first one turned back by a
    // quarter: 90 becomes 0, and 0 becomes 270. The saddle rows, the row with zero stitches and
    // the values without stitch attributes stay at Rotate0 in both. Those last values, such as 2
    // or -1, still get their component pair.
    std::vector<Row> const rows = {
        {1, noStitch, "Rotate0", "Rotate0"},    {4, saddle, "Rotate0", "Rotate0"},
        {8, saddle, "Rotate0", "Rotate0"},      {10, corner, "Rotate90", "Rotate0"},
        {11, corner, "Rotate90", "Rotate0"},    {12, corner, "Rotate180", "Rotate90"},
        {13, corner, "Rotate180", "Rotate90"},  {14, corner, "Rotate0", "Rotate270"},
        {15, corner, "Rotate0", "Rotate270"},   {16, corner, "Rotate270", "Rotate180"},
        {17, corner, "Rotate270", "Rotate180"}, {18, side, "Rotate0", "Rotate270"},
        {19, side, "Rotate180", "Rotate90"},    {20, side, "Rotate90", "Rotate0"},
        {21, side, "Rotate270", "Rotate180"},   {2, none, "Rotate0", "Rotate0"},
        {5, none, "Rotate0", "Rotate0"},        {9, none, "Rotate0", "Rotate0"},
        {22, none, "Rotate0", "Rotate0"},       {-1, none, "Rotate0", "Rotate0"},
    };
    std::vector<OutlineCase> cases;
    // Twenty rows in two orientations give 40 cases. Input and output share one turn, so the same
    // value is passed twice to pair().
    for (Row const& r : rows) {
        for (bool const portrait : {true, false}) {
            std::string const turn = portrait ? r.portrait : r.other;
            cases.push_back({finishingTicket("\"stapleDetails\": " + std::to_string(r.details),
                                             portrait ? "Portrait" : "Landscape"),
                             "StitchingParams Class=\"Parameter\" ID=\"#\" " + r.attributes + "\n",
                             pair("Stitching", turn, turn)});
        }
    }
    // Without staple details, or with 0, the resource stays bare and has no components.
    std::string const bare = "StitchingParams Class=\"Parameter\" ID=\"#\" Status=\"Available\"\n";
    // The resource is written even for a ticket without finishing settings, unlike those for
    // punching, folding, creasing and trimming, which are absent unless asked for.
    cases.push_back({"{}", bare});
    cases.push_back({finishingTicket(R"("stapleDetails": 0)"), bare});
    runOutlineCases(cases, "ResourcePool/StitchingParams");
}

TEST(StitchingParams, NUpAndSameUpTurnThePagesOnTheSheet)
{
    auto ticket = [](std::string const& details, std::string const& misc) {
        return R"({"finishing": {"stapleDetails": ")" + details + R"("}, "misc": {)" + misc +
               "}}";
    };
    auto stitched = [](std::string const& turn) { return pair("Stitching", turn, turn); };
    std::string const portrait = R"("documentOrientation": "Portrait", )";
    runAttributeCases(
        {
            {ticket("Side0", portrait + R"("numberNUpImages": 2)"), {}, {}, stitched("Rotate270")},
            {ticket("Side0", portrait + R"("numberNUpImages": 6)"), {}, {}, stitched("Rotate270")},
            {ticket("Side0", portrait + R"("numberNUpImages": 4)"), {}, {}, stitched("Rotate0")},
            {ticket("Side0", portrait + R"("numberSameUpImages": 2)"), {}, {},
             stitched("Rotate270")},
            // Two quarter turns bring the pages back to portrait.
            {ticket("Side0", portrait + R"("numberNUpImages": 2, "numberSameUpImages": 6)"), {},
             {}, stitched("Rotate0")},
            // Landscape pages printed 2-up lie portrait.
            {ticket("Corner90A", R"("documentOrientation": "Landscape", "numberNUpImages": 2)"),
             {}, {}, stitched("Rotate90")},
            {ticket("Corner90A",
                    R"("documentOrientation": "ReverseLandscape", "numberSameUpImages": 6)"),
             {}, {}, stitched("Rotate90")},
            // Pages as their content turn to landscape, and a second turn back to portrait.
            {ticket("Corner90A", R"("documentOrientation": "AsContent", "numberNUpImages": 2,
                                    "numberSameUpImages": 2)"),
             {}, {}, stitched("Rotate90")},
            {ticket("Corner90A", R"("documentOrientation": "AsContent", "numberNUpImages": 2)"),
             {}, {}, stitched("Rotate0")},
            // Without a document orientation no count turns anything.
            {ticket("Side0", R"("numberNUpImages": 6)"), {}, {}, stitched("Rotate0")},
            {ticket("Side90", R"("documentOrientation": "Unknown")"), {}, {}, stitched("Rotate0")},
        },
        "ResourcePool/StitchingParams");
}

TEST(StitchingParams, SaddlePressTexts)
{
    // `press` continues the list of settings and must therefore start with a comma, or be empty.
    auto saddle = [](std::string const& details, std::string const& press) {
        return finishingTicket("\"stapleDetails\": \"" + details + "\"" + press);
    };
    std::string const head = "StitchingParams Class=\"Parameter\" ID=\"#\" NumberOfStitches=\"2\" "
                             "Status=\"Available\" StitchType=\"Saddle\"\n";
    std::string const on = "  GeneralID IDUsage=\"vyr:SaddlePress\" IDValue=\"On\"\n";
    // The value is text with an explicit sign: 3 becomes "+3", 0 has no sign and negative numbers
    // keep theirs. The row with -2147483648 matters because its positive counterpart does not fit
    // a 32-bit int, so the number cannot be formatted by negating it first.
    auto adjustment = [](std::string const& value) {
        return "  GeneralID IDUsage=\"vyr:SaddlePressAdjustment\" IDValue=\"" + value + "\"\n";
    };
    Strings const stitched = pair("Stitching", "Rotate0", "Rotate0");
    // The two settings are independent. A false saddlePress writes no entry but does not hold back
    // the adjustment, and a missing adjustment is left out, whereas 0 is written.
    runOutlineCases(
        {
            {saddle("SaddleA", R"(, "saddlePress": true, "saddlePressAdjust": 3)"),
             head + on + adjustment("+3"), stitched},
            {saddle("SaddleB", R"(, "saddlePress": true, "saddlePressAdjust": 0)"),
             head + on + adjustment("0"), stitched},
            {saddle("SaddleA", R"(, "saddlePress": false, "saddlePressAdjust": -2)"),
             head + adjustment("-2"), stitched},
            {saddle("SaddleA", R"(, "saddlePressAdjust": -2147483648)"),
             head + adjustment("-2147483648"), stitched},
            {saddle("SaddleB", R"(, "saddlePress": true)"), head + on, stitched},
            {saddle("SaddleA", ""), head, stitched},
            // Only saddle stitching has a saddle press.
            {saddle("Side0", R"(, "saddlePress": true, "saddlePressAdjust": 3)"),
             "StitchingParams Class=\"Parameter\" ID=\"#\" NumberOfStitches=\"2\" "
             "Status=\"Available\" StitchType=\"Side\"\n",
             stitched},
        },
        "ResourcePool/StitchingParams");
}

// ---- trimming ----

TEST(TrimmingParams, TrimKindsAndWorkflows)
{
    auto params = [](std::string const& attributes) {
        return "TrimmingParams Class=\"Parameter\" " + attributes + "\n";
    };
    // Both fragments start with a comma and follow the first setting. Sizes are converted by
    // 72/254 and written with three decimals: 2100 becomes 595.276 and 2970 becomes 841.890.
    std::string const a4 = R"(, "trimWidth": 2100, "trimHeight": 2970)";
    std::string const width = R"(, "trimWidth": 2100)";
    std::string const cutWidth = "  GeneralID IDUsage=\"vyr:CutWidth\" IDValue=\"595.276\"\n";
    std::string const cutHeight = "  GeneralID IDUsage=\"vyr:CutHeight\" IDValue=\"841.890\"\n";
    // Height sorts before ID and Width after Status, which is why the rows put the sizes around
    // this text.
    std::string const plain = "ID=\"#\" Status=\"Available\"";
    std::string const widthOnly = params(plain + " Width=\"595.276\"");
    std::string const unsupportedKind = "Unsupported trimming value";
    std::string const unsupportedWorkflow = "Unsupported trimming workflow value";
    // A width is the condition for the whole resource: with only a height nothing is written, even
    // for TrimWidth. A missing height or one of 0 is simply left out. The trim kinds write Width
    // and Height attributes, while the cut kinds write GeneralID entries and leave those
    // attributes away. The workflow becomes SettingsPolicy, or NoOp for the value of that name.
    runOutlineCases(
        {
            {finishingTicket(R"("trimming": "TrimWidth", "trimHeight": 2970)"), ""},
            {finishingTicket(R"("trimming": "None")" + a4), ""},
            {finishingTicket(R"("trimming": "TrimWidth")" + a4), widthOnly},
            {finishingTicket(R"("trimming": "TrimWidthHeight")" + a4),
             params("Height=\"841.890\" " + plain + " Width=\"595.276\"")},
            {finishingTicket(R"("trimming": "TrimWidthHeight", "trimHeight": 0)" + width),
             widthOnly},
            {finishingTicket(R"("trimming": "TrimWidthHeight")" + width), widthOnly},
            {finishingTicket(R"("trimming": "CutWidth")" + a4), params(plain) + cutWidth},
            {finishingTicket(R"("trimming": "CutWidthHeight")" + a4),
             params(plain) + cutWidth + cutHeight},
            {finishingTicket(R"("trimming": "CutWidthHeight")" + width), params(plain) + cutWidth},
            {finishingTicket(R"("trimming": 1, "trimWorkflow": "BestEffort")" + width),
             params("ID=\"#\" SettingsPolicy=\"BestEffort\" Status=\"Available\" "
                    "Width=\"595.276\"")},
            {finishingTicket(R"("trimming": 1, "trimWorkflow": 2)" + width),
             params("ID=\"#\" SettingsPolicy=\"MustHonor\" Status=\"Available\" "
                    "Width=\"595.276\"")},
            // An unknown kind leaves the size out but keeps the workflow, and the other way
            // round.
            {finishingTicket(R"("trimming": 5, "trimWorkflow": "NoOp")" + width),
             params("ID=\"#\" NoOp=\"true\" Status=\"Available\""), kPrintedOnly,
             {unsupportedKind}},
            {finishingTicket(R"("trimming": 1, "trimWorkflow": 7)" + width), widthOnly,
             kPrintedOnly, {unsupportedWorkflow}},
        },
        "ResourcePool/TrimmingParams", {unsupportedKind, unsupportedWorkflow});
}

// ---- example tickets ----

TEST_F(PersistedLimit, ExampleTicketsEncodeAndValidate)
{
    // Uses the fixture because the Z-fold ticket further down depends on the persisted limit,
    // which must start out empty.
    Encoded const full = encodeJson(readFile(EXAMPLES_DIR "/finishing-full.json"));
    ASSERT_TRUE(full.ok);
    // All finishing steps in one job: printing and cover application contribute one component
    // each, and hole making, folding and stitching two each, eight in all. The cover component
    // comes right after the printing output.
    EXPECT_EQ(joined({"DigitalPrinting Output Flip180", "CoverApplication Input Flip0",
                      "HoleMaking Input Flip180", "HoleMaking Output Flip180",
                      "Folding Input Rotate90", "Folding Output Rotate270",
                      "Stitching Input Rotate0", "Stitching Output Rotate0"}),
              joined(intermediateComponents(full.xml)));
    EXPECT_EQ(attribute(full.xml, "ResourcePool/vyr:MailboxDetails", "BoxName"), "Training");
    EXPECT_EQ(attribute(full.xml, "ResourcePool/TrimmingParams", "Height"), "841.890");
    EXPECT_EQ(attribute(full.xml, kDigitalPrinting, "PageDelivery"), "SameOrderFaceDown");
    // The crease pattern, the fold catalogue entry and the crease condition.
    EXPECT_EQ(count(full.xml, "ResourcePool/CreasingParams/GeneralID"), 3u);

    std::string const zFold = readFile(EXAMPLES_DIR "/finishing-zfold.json");
    Encoded const defaultLimit = encodeJson(zFold);
    ASSERT_TRUE(defaultLimit.ok);
    // The sizes in this ticket match the default limit, so the entry for large sheets is there.
    EXPECT_EQ(count(defaultLimit.xml, "ResourcePool/FoldingParams/GeneralID"), 1u);
    EXPECT_EQ(joined(pair("Folding", "Rotate180", "Rotate180")),
              joined(intermediateComponents(defaultLimit.xml)));
    // The same ticket is encoded again with only the stored limit changed. The sizes no longer
    // match, so the entry disappears, which shows that the limit is looked up for each job and not
    // kept from the first one.
    PersistStore::setInt(kZFoldLimitResource, kZFoldLimitAttribute, 4200);
    Encoded const otherLimit = encodeJson(zFold);
    ASSERT_TRUE(otherLimit.ok);
    EXPECT_EQ(count(otherLimit.xml, "ResourcePool/FoldingParams/GeneralID"), 0u);
}
