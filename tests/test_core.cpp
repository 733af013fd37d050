// The encode pipeline, the node header and its process types, comments, audit pool, point
// formatting and the failure path.
#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <regex>

#include <xercesc/dom/DOM.hpp>

#include "EncoderTestSupport.h"
#include "JDFEncoder.h"
#include "dustrace/trace.h"
#include "jdf/Read.h"
#include "jdf/Testing.h"

using namespace testsupport;
using vyr::ctlrsvc::jdfencoder::IJDFEncoder;

namespace {

// A process locale whose numbers look like "1.234,5".
struct CommaNumpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The grouping string holds the char value 3, not the digit '3', so digits are grouped in
    // threes: 28346.457 would print as 28.346,457.
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

// An empty ticket has neither misc nor finishing settings, so these seven types are the base list
// that ProcessTypesFollowTheTicket extends.
TEST(Header, EmptyTicketGivesCombinedJdf15NodeWithSevenTypes)
{
    Encoded e = encodeJson("{}");
    ASSERT_TRUE(e.ok);
    // rfind with position 0 can match only at the very start, so this is a starts-with check and
    // nothing may come before the XML declaration.
    EXPECT_EQ(e.xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
    EXPECT_EQ(attribute(e.xml, "", "Type"), "Combined");
    EXPECT_EQ(attribute(e.xml, "", "Types"),
              "LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Gathering "
              "vyr:Mailbox");
    EXPECT_EQ(attribute(e.xml, "", "Category"), "DigitalPrinting");
    EXPECT_EQ(attribute(e.xml, "", "Version"), "1.5");
    EXPECT_EQ(attribute(e.xml, "", "Status"), "Waiting");
    EXPECT_FALSE(attribute(e.xml, "", "ID").empty());
    EXPECT_FALSE(attribute(e.xml, "", "JobPartID").empty());
    // The comparison with "" would also hold for an attribute written with an empty value.
    // JobNameAndQueueName tells the two cases apart by searching the raw text.
    EXPECT_EQ(attribute(e.xml, "", "DescriptiveName"), "");
    EXPECT_EQ(attribute(e.xml, "", "vyr:LabelName"), "");
    // The output is exactly the document: no terminating zero of its own.
    EXPECT_EQ(e.xml.find('\0'), std::string::npos);
    EXPECT_EQ(e.xml.back(), '\n');
}

// The whole Types string is compared, so both the set of processes and their order matter.
// Optional types are slotted between the fixed ones: Folding comes before DigitalPrinting,
// HoleMaking between DigitalPrinting and Gathering, and vyr:Mailbox stays last in every case.
TEST(Header, ProcessTypesFollowTheTicket)
{
    struct Case {
        char const* json;
        char const* types;
    };
    // Zero does not mean the same for every setting. For colorMode, punch, stapleDetails and
    // trimWidth a value of 0 still counts as present and adds its process, while creasing 0 and
    // trimming 0 add none. Glue binding adds CoverApplication at 2 but not at 1, and Trimming
    // needs both trimming 1 and a trimWidth, even if that width is 0.
    Case const cases[] = {
        {R"({"misc": {"colorMode": 0}})",
         "LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Gathering Screening "
         "ColorantControl vyr:Mailbox"},
        {R"({"misc": {"contrast": 1, "colorPresetName": "p", "trappingPresetName": "t"},
            "finishing": {"foldMethod": "FoldF4_1", "punch": 0}})",
         "LayoutPreparation Imposition Interpreting Rendering ColorCorrection Folding "
         "DigitalPrinting Trapping HoleMaking Gathering Screening ColorSpaceConversion vyr:Mailbox"},
        {R"({"misc": {"lightness": 1, "colorManagementType": 1}})",
         "LayoutPreparation Imposition Interpreting Rendering ColorCorrection DigitalPrinting "
         "Gathering Screening ColorSpaceConversion vyr:Mailbox"},
        // Present but "none": glue binding 1, creasing 0, trimming 0, trimming without width.
        {R"({"finishing": {"glueBinding": 1, "creasing": 0, "trimming": 0}})",
         "LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Gathering vyr:Mailbox"},
        {R"({"finishing": {"trimming": 1}})",
         "LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Gathering vyr:Mailbox"},
        {R"({"finishing": {"glueBinding": 2, "stapleDetails": 0, "creasing": 1, "trimming": 1,
                           "trimWidth": 0}})",
         "LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Gathering "
         "CoverApplication Stitching Creasing Trimming vyr:Mailbox"},
        // Misc settings alone add Screening.
        {R"({"misc": {}})",
         "LayoutPreparation Imposition Interpreting Rendering DigitalPrinting Gathering Screening "
         "vyr:Mailbox"},
    };
    runCases(cases, [&](Case const& c, Encoded const& e) {
        EXPECT_EQ(attribute(e.xml, "", "Types"), c.types);
    });
}

TEST(Header, ProcessIndexIsThePositionInTheTypes)
{
    // Positions count from zero, so DigitalPrinting as the fourth entry gives 3, and a type that
    // is not in the list gives -1.
    JDF::vWString types{JDF::WString(L"LayoutPreparation"), JDF::WString(L"ColorCorrection"),
                        JDF::WString(L"Folding"), JDF::WString(L"DigitalPrinting")};
    EXPECT_EQ(types.index(JDF::WString(L"DigitalPrinting")), 3);
    EXPECT_EQ(types.index(JDF::WString(L"Stitching")), -1);
    // The second argument is where the search starts. LayoutPreparation sits at 0, so a search
    // from 1 misses it.
    EXPECT_EQ(types.index(JDF::WString(L"LayoutPreparation"), 1), -1);
}

TEST(Header, JobNameAndQueueName)
{
    // Both fields are present but empty, which differs from the empty ticket where they are
    // missing. The checks look for the literal attribute text because the value alone could not
    // show whether the attribute was written.
    Encoded named = encodeJson(R"({"jobName": "", "queueName": ""})");
    ASSERT_TRUE(named.ok);
    // An empty job name is still set; an empty queue name writes nothing.
    EXPECT_NE(named.xml.find("DescriptiveName=\"\""), std::string::npos);
    EXPECT_EQ(named.xml.find("vyr:LabelName"), std::string::npos);

    Encoded queued = encodeJson(R"({"jobName": "Annual report", "queueName": "Hold & print"})");
    ASSERT_TRUE(queued.ok);
    EXPECT_EQ(attribute(queued.xml, "", "DescriptiveName"), "Annual report");
    // The ampersand must be escaped in the XML text, and the value read back is the unescaped
    // original.
    EXPECT_EQ(attribute(queued.xml, "", "vyr:LabelName"), "Hold & print");
}

TEST(Header, ExtensionNamesAreInTheExtensionNamespace)
{
    namespace xml = XERCES_CPP_NAMESPACE;
    // A non-empty queue name is needed here, since vyr:LabelName is not written without one.
    Encoded e = encodeJson(R"({"queueName": "q"})");
    ASSERT_TRUE(e.ok);
    JDF::ParsedDocument const parsed = JDF::parseDom(e.xml);
    // Xerces nodes belong to their document, so root is usable only while parsed is in scope.
    xml::DOMElement const* root = parsed.root();
    // The empty u"" literal joins with the macro's literal and makes the whole string UTF-16, the
    // character type the Xerces calls take.
    std::u16string const ns = u"" JDFENC_EXTENSION_NAMESPACE_URI;
    // The lookup uses the namespace URI and the local name, so a matching "vyr:" prefix bound to
    // another URI would not pass.
    EXPECT_TRUE(root->hasAttributeNS(ns.c_str(), u"LabelName"));
    EXPECT_EQ(std::u16string(root->getNamespaceURI()), u"http://www.CIP4.org/JDFSchema_1_1");
}

TEST(Comments, WrittenInOrderFromTheMiscSettings)
{
    struct Case {
        char const* json;
        char const* comments;
    };
    // Document sizes are in tenths of a millimetre and are written as points: 1480 is 148 mm, and
    // 148 / 25.4 * 72 = 419.528. Width comes first when documentOrientation is absent, while the
    // cases with 0 and 2 write the height first. A negative width also drops the given height, so
    // -5 by 2100 gives A4. Numeric covers work like names: 3 writes Back, while 0 and the
    // out-of-range 7 write no cover comment.
    Case const cases[] = {
        {"{}",
         "Comment Name=\"vyr:TicketVersion\" : 4.00\n"
         "Comment Name=\"vyr:DocumentDimension\" : 595.276 841.890\n"},
        {R"({"misc": {"cover": "FrontBack", "operatorNotes": "Use <blue> & \"gold\"",
                      "documentWidth": 2100, "documentHeight": 2970, "documentOrientation": 2}})",
         "Comment Name=\"vyr:TicketVersion\" : 4.00\n"
         "Comment Name=\"vyr:Covers\" : FrontBack\n"
         "Comment Name=\"Instruction\" : Use <blue> & \"gold\"\n"
         "Comment Name=\"vyr:DocumentDimension\" : 841.890 595.276\n"},
        // A width without a height falls back to A4 for both; cover None writes nothing;
        // empty notes still give an Instruction comment.
        {R"({"misc": {"cover": "None", "operatorNotes": "", "documentWidth": 1000}})",
         "Comment Name=\"vyr:TicketVersion\" : 4.00\n"
         "Comment Name=\"Instruction\"\n"
         "Comment Name=\"vyr:DocumentDimension\" : 595.276 841.890\n"},
        {R"({"misc": {"cover": "Front", "documentWidth": 1480, "documentHeight": 2100,
                      "documentOrientation": 0}})",
         "Comment Name=\"vyr:TicketVersion\" : 4.00\n"
         "Comment Name=\"vyr:Covers\" : Front\n"
         "Comment Name=\"vyr:DocumentDimension\" : 595.276 419.528\n"},
        {R"({"misc": {"cover": 3, "documentWidth": 1480, "documentHeight": 2100}})",
         "Comment Name=\"vyr:TicketVersion\" : 4.00\n"
         "Comment Name=\"vyr:Covers\" : Back\n"
         "Comment Name=\"vyr:DocumentDimension\" : 419.528 595.276\n"},
        {R"({"misc": {"cover": 0, "documentWidth": -5, "documentHeight": 2100}})",
         "Comment Name=\"vyr:TicketVersion\" : 4.00\n"
         "Comment Name=\"vyr:DocumentDimension\" : 595.276 841.890\n"},
        {R"({"misc": {"cover": 7}})",
         "Comment Name=\"vyr:TicketVersion\" : 4.00\n"
         "Comment Name=\"vyr:DocumentDimension\" : 595.276 841.890\n"},
    };
    // Each outline is compared as a whole, so an extra, missing or reordered comment fails the
    // case.
    runCases(cases, [&](Case const& c, Encoded const& e) {
        EXPECT_OUTLINE(c.comments, outline(e.xml, "Comment"));
    });
}

TEST(AuditPool, CreatedAuditNamesTheAgent)
{
    Encoded e = encodeJson("{}");
    ASSERT_TRUE(e.ok);
    // The time stamp differs from run to run, so the outline has only a star for it and its form
    // is checked separately below.
    EXPECT_OUTLINE("AuditPool\n"
                   "  Created AgentName=\"[Korvane PRODUCT NAME]\" AgentVersion=\"[Korvane PRODUCT "
                   "VERSION]\" TimeStamp=\"*\"\n",
                   outline(e.xml, "AuditPool"));
    std::string stamp = attribute(e.xml, "AuditPool/Created", "TimeStamp");
    // regex_match has to cover the whole string, so fractions of a second or a trailing Z in place
    // of +00:00 would fail. Only the shape is checked, not whether the digits form a real time.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+00:00)")))
        << stamp;
    // The process-wide defaults are cleared for audits created later.
    EXPECT_EQ(JDF::JDFAudit::getStaticAgentName(), JDF::WString::emptyStr);
    EXPECT_EQ(JDF::JDFAudit::getStaticAgentVersion(), JDF::WString::emptyStr);
}

TEST(FormatAsPoints, ThreeDecimalsWithAFullStopWhateverTheLocale)
{
    struct Case {
        double tenths;
        char const* points;
    };
    Case const cases[] = {{2100, "595.276"}, {2970, "841.890"}, {254, "72.000"}, {0, "0.000"},
                          {10, "2.835"},     {-10, "-2.835"},   {100000, "28346.457"}};
    std::locale const previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    for (Case const& c : cases) {
        std::string text = "unchanged";
        vyr::ctlrsvc::jdfencoder::formatAsPoints(c.tenths, text);
        EXPECT_EQ(text, c.points) << c.tenths;
    }
    // The comma locale also leaves the comments alone.
    Encoded e = encodeJson(R"({"misc": {"documentWidth": 100000, "documentHeight": 2970}})");
    std::locale::global(previous);
    EXPECT_EQ(outline(e.xml, "Comment").find("28.346,457"), std::string::npos);
    EXPECT_NE(outline(e.xml, "Comment").find("28346.457 841.890"), std::string::npos);
}

TEST(Encode, TracesThePipelineWithQualifiedNames)
{
    // Capturing starts before the encoder exists because the constructor traces too. Its record is
    // expected to be the first one.
    TraceCapture capture;
    {
        auto encoder = IJDFEncoder::Create();
        std::string out;
        ASSERT_TRUE(encoder->encode("job", testsupport::TicketSettings(), out));
    }
    std::vector<std::string> messages = capture.messages;
    std::vector<std::string> expectedInOrder = {
        "Encoder initialized.",         "Initializing JDF encode...", "Preparing JDF header...",
        "Preparing JDF comments...",    "Preparing JDF audit pool...", "Preparing JDF resource pool...",
        "Inserting customer info...",   "Inserting final component..", "Creating JDF...",
        "Cleaned up root node"};
    std::size_t at = 0;
    // Each search starts at the previous match, so the messages must appear in this order, but
    // others may lie between them. The start is not moved past the match, which works because the
    // expected messages all differ; a repeated entry would match the same record twice.
    for (std::string const& expected : expectedInOrder) {
        auto it = std::find(messages.begin() + static_cast<long>(at), messages.end(), expected);
        ASSERT_NE(it, messages.end()) << "missing or out of order: " << expected;
        at = static_cast<std::size_t>(it - messages.begin());
    }
    for (TraceCapture::Record const& r : capture.records) {
        EXPECT_EQ(r.component, "JDFENCODER");
        // Again a starts-with check: every captured record must carry the fully qualified class
        // name, whatever the method.
        EXPECT_EQ(r.function.rfind("vyr::ctlrsvc::jdfencoder::JDFEncoder::", 0), 0u) << r.function;
    }
    auto encodeRecord = std::find_if(capture.records.begin(), capture.records.end(),
                                     [](TraceCapture::Record const& r) { return r.message == "Creating JDF..."; });
    ASSERT_NE(encodeRecord, capture.records.end());
    EXPECT_EQ(encodeRecord->function, "vyr::ctlrsvc::jdfencoder::JDFEncoder::encode");
    EXPECT_EQ(capture.records.front().function, "vyr::ctlrsvc::jdfencoder::JDFEncoder::JDFEncoder");
}

TEST(Encode, DestroyingAnIdleEncoderCleansUpNothing)
{
    TraceCapture capture;
    {
        auto encoder = IJDFEncoder::Create();
        std::string out;
        ASSERT_TRUE(encoder->encode("job", testsupport::TicketSettings(), out));
        // Dropping the records from creation and encoding leaves only what the destructor traces
        // at the end of the block. Nothing is expected, since a successful encode has already
        // cleaned up its root node.
        capture.records.clear();
    }
    EXPECT_TRUE(capture.records.empty());
    {
        // The same holds for an encoder that never ran a job and so never had a root node.
        auto encoder = IJDFEncoder::Create();
        capture.records.clear();
    }
    EXPECT_TRUE(capture.records.empty());
}

// One encoder serves several jobs, so no state may carry over. The ticket with names goes first
// because leftovers from it would be visible in the plain document that follows.
TEST(Encode, TwoJobsInARowGiveIndependentDocuments)
{
    auto encoder = IJDFEncoder::Create();
    TicketSettings named = ticketFromJson(R"({"jobName": "first", "queueName": "q1"})");
    TicketSettings plain = ticketFromJson("{}");
    std::string first;
    std::string second;
    ASSERT_TRUE(encoder->encode("1", named, first));
    ASSERT_TRUE(encoder->encode("2", plain, second));
    // This confirms that the job name does reach the output; without it, the searches for absent
    // text below would prove little.
    EXPECT_NE(first.find("first"), std::string::npos);
    EXPECT_EQ(second.find("first"), std::string::npos);
    EXPECT_EQ(second.find("q1"), std::string::npos);
    // The same ticket encodes to the same document on a used and on a fresh encoder.
    std::string again;
    ASSERT_TRUE(encoder->encode("3", named, again));
    Encoded fresh = encodeTicket(named);
    // Time stamps are removed before comparing because the documents are created at different
    // moments.
    EXPECT_EQ(withoutTimeStamp(again), withoutTimeStamp(first));
    EXPECT_EQ(withoutTimeStamp(fresh.xml), withoutTimeStamp(first));
}

// A library failure at any operation of the document: false, the trace with the library's
// message, the caller's string untouched, and the same encoder encodes the next job correctly.
TEST(Encode, LibraryFailureAtEveryOperationIsReportedAndRecovered)
{
    // The ticket sets the optional names and comments too, so that the library operations behind
    // them are among those made to fail.
    TicketSettings ticket = ticketFromJson(
        R"({"jobName": "j", "queueName": "q", "misc": {"cover": "Front", "operatorNotes": "n"}})");
    Encoded reference = encodeTicket(ticket);
    ASSERT_TRUE(reference.ok);
    // The count belongs to the latest document, so it is read right after the reference encode and
    // before another job can change it.
    long long const operations = JDF::testing::LastOperationCount();
    // A count of zero would let the loop below pass without testing anything.
    ASSERT_GT(operations, 10);

    auto encoder = IJDFEncoder::Create();
    // Operations are numbered from 1, and the last one is included.
    for (long long k = 1; k <= operations; ++k) {
        SCOPED_TRACE("failing operation " + std::to_string(k));
        std::string out = "previous contents";
        {
            TraceCapture capture;
            JDF::testing::SetFailAtOperation(k);
            bool ok = encoder->encode("job", ticket, out);
            // Zero switches the injected failure off. This has to happen before the follow-up job,
            // which must run undisturbed on the same encoder.
            JDF::testing::SetFailAtOperation(0);
            EXPECT_FALSE(ok);
            EXPECT_EQ(out, "previous contents");
            std::vector<std::string> messages = capture.messages;
            // The operation number is part of the message, which shows that the job failed at the
            // intended operation and not at some other one.
            EXPECT_NE(std::find(messages.begin(), messages.end(),
                                "Failed to create ticket with injected failure at library operation " +
                                    std::to_string(k)),
                      messages.end());
        }
        std::string next;
        ASSERT_TRUE(encoder->encode("next", ticket, next));
        EXPECT_EQ(withoutTimeStamp(next), withoutTimeStamp(reference.xml));
    }
}

TEST(Encode, FailedPlatformInitialisationFailsEveryJobCleanly)
{
    // The failure is switched on before Create() because the encoder initialises the platform
    // while it is being constructed. Create() still returns a usable pointer, and the problem
    // comes back to the caller as a false result from encode().
    JDF::testing::SetPlatformInitializeFailure(true);
    std::shared_ptr<IJDFEncoder> encoder;
    std::vector<std::string> messages;
    std::string out = "previous";
    // Starting from true means that the false checked below can only come from encode().
    bool ok = true;
    {
        TraceCapture capture;
        encoder = IJDFEncoder::Create();
        ok = encoder->encode("job", TicketSettings(), out);
        messages = capture.messages;
    }
    // Normal initialisation is restored before the results are checked, so later tests are not
    // affected. The messages were copied out because the capture ends with its block.
    JDF::testing::SetPlatformInitializeFailure(false);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "previous");
    // The first message comes from construction and takes the place of the usual "Encoder
    // initialized."; the later one comes from the job itself.
    EXPECT_EQ(messages.front(), "Failed to initialize the JDF encoder.");
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "Failed to create ticket with the XML platform is not initialized"),
              messages.end());
}

TEST(Library, ExportsOnlyTheFactoryAndTheInterfaceTypeInformation)
{
    std::vector<std::string> const exported = testsupport::exportedSymbols(JDFENCODER_LIB_PATH);
    // An empty list would pass the loop below without a single check.
    ASSERT_FALSE(exported.empty());
    for (std::string const& name : exported) {
        // The type information and the vtable are permitted but not required. Any other name
        // fails, so a newly exported symbol has to be added here on purpose.
        bool allowed = name == "vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create()" ||
                       name == "typeinfo for vyr::ctlrsvc::jdfencoder::IJDFEncoder" ||
                       name == "typeinfo name for vyr::ctlrsvc::jdfencoder::IJDFEncoder" ||
                       name == "vtable for vyr::ctlrsvc::jdfencoder::IJDFEncoder";
        EXPECT_TRUE(allowed) << "exported: " << name;
    }
    // The loop only rejects unexpected names, so the presence of the factory needs its own check.
    EXPECT_NE(std::find(exported.begin(), exported.end(),
                        "vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create()"),
              exported.end());
}
