// The checking library and jdfencode --check: broken documents found with the right rule and
// path, the encoder's documents clean but for its known errors, exit statuses and formats, and
// hostile input refused with a message.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "EncoderTestSupport.h"
#include "jdfcheck/Check.h"

namespace fs = std::filesystem;
namespace check = vyr::ctlrsvc::jdfcheck;

namespace {

using check::Finding;
using check::Report;
using check::Rule;

// A sound document of another producer than the encoder: partitions, refs inside a resource,
// combined process indexes, resources linked and referenced.
constexpr char kSound[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="n1" JobPartID="p1" Status="Waiting" Type="Combined" Types="Interpreting Rendering Folding DigitalPrinting" Version="1.5">
  <ResourcePool>
    <Media Class="Consumable" ID="m1" Status="Available"/>
    <Media Class="Consumable" ID="m2" Status="Available"/>
    <FoldingParams Class="Parameter" ID="f1" Status="Available"/>
    <DigitalPrintingParams Class="Parameter" ID="d1" PartIDKeys="RunIndex" Status="Available">
      <MediaRef rRef="m1"/>
      <DigitalPrintingParams RunIndex="0 ~ 1"/>
      <DigitalPrintingParams RunIndex="2 ~ 5">
        <MediaRef rRef="m2"/>
      </DigitalPrintingParams>
    </DigitalPrintingParams>
  </ResourcePool>
  <ResourceLinkPool>
    <MediaLink Usage="Input" rRef="m1"/>
    <FoldingParamsLink CombinedProcessIndex="2" Usage="Input" rRef="f1"/>
    <DigitalPrintingParamsLink CombinedProcessIndex="3" Usage="Input" rRef="d1"/>
  </ResourceLinkPool>
</JDF>
)";

std::string replaced(std::string text, std::string const& from, std::string const& to)
{
    std::size_t const at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The sound document with a link that names no ID: one finding of the rules.
std::string withDanglingLink()
{
    return replaced(kSound, R"(<MediaLink Usage="Input" rRef="m1"/>)",
                    R"(<MediaLink Usage="Input" rRef="m9"/>)");
}

std::uint64_t lineOf(std::string const& text, std::string const& part)
{
    std::size_t const at = text.find(part);
    return at == std::string::npos ? 0 : 1 + std::count(text.begin(), text.begin() + at, '\n');
}

check::Checker const& withSchema()
{
    static check::Checker const checker(check::defaultSchemaDirectory());
    return checker;
}

check::Checker const& rulesOnly()
{
    static check::Checker const checker("");
    return checker;
}

std::string listed(Report const& report)
{
    std::ostringstream text;
    for (Finding const& f : report.findings) {
        text << "  " << f.line << ":" << f.column << " " << f.path << "@" << f.attribute << " "
             << check::severityName(f.severity) << " " << check::ruleName(f.rule) << ": "
             << f.message << "\n";
    }
    return text.str();
}

std::vector<Finding> ofPass(Report const& report, check::Pass pass)
{
    std::vector<Finding> found;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(found),
                 [&](Finding const& f) { return f.pass == pass; });
    return found;
}

std::string encoded(fs::path const& ticket)
{
    testsupport::Encoded e = testsupport::encodeJson(testsupport::readFile(ticket));
    EXPECT_TRUE(e.ok) << ticket;
    return e.xml;
}

std::vector<fs::path> exampleTickets()
{
    std::vector<fs::path> tickets;
    for (auto const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() == ".json") tickets.push_back(entry.path());
    }
    std::sort(tickets.begin(), tickets.end());
    return tickets;
}

}  // namespace

TEST(Check, ASoundDocumentOfAnotherProducerHasNoFindings)
{
    for (check::Checker const* checker : {&withSchema(), &rulesOnly()}) {
        Report const report = checker->check(kSound);
        EXPECT_TRUE(report.findings.empty()) << listed(report);
        EXPECT_EQ(report.errors, 0u);
        EXPECT_FALSE(report.ours);
        EXPECT_EQ(report.schemaChecked, checker->hasSchema());
    }
}

namespace {

// Faults of the sound document, one each, and the finding of its rule.
struct Fault {
    char const* fault;
    char const* from;
    char const* to;
    Rule rule;
    char const* path;
    char const* attribute;
    char const* where;  // a text on the line of the finding
    bool schema;        // needs the schema
};
std::vector<Fault> const kFaults = {
    {"a dangling rRef", R"(<MediaLink Usage="Input" rRef="m1"/>)",
     R"(<MediaLink Usage="Input" rRef="m9"/>)", Rule::RefTarget,
     "/JDF/ResourceLinkPool/MediaLink", "rRef", "rRef=\"m9\"", false},
    {"a duplicate ID", R"(<DigitalPrintingParams RunIndex="0 ~ 1"/>)",
     R"(<DigitalPrintingParams ID="f1" RunIndex="0 ~ 1"/>)", Rule::UniqueId,
     "/JDF/ResourcePool/DigitalPrintingParams/DigitalPrintingParams[1]", "ID", "ID=\"f1\" Run",
     false},
    {"a link to a resource of another name", R"(<MediaLink Usage="Input" rRef="m1"/>)",
     R"(<MediaLink Usage="Input" rRef="f1"/>)", Rule::LinkTarget,
     "/JDF/ResourceLinkPool/MediaLink", "rRef", "<MediaLink", false},
    {"a ref to a resource of another name", R"(<MediaRef rRef="m1"/>)",
     R"(<MediaRef rRef="f1"/>)", Rule::LinkTarget,
     "/JDF/ResourcePool/DigitalPrintingParams/MediaRef", "rRef", "rRef=\"f1\"/>", false},
    {"an unlinked resource",
     R"(<FoldingParamsLink CombinedProcessIndex="2" Usage="Input" rRef="f1"/>)", "",
     Rule::Unlinked, "/JDF/ResourcePool/FoldingParams", "", "<FoldingParams", false},
    {"a CombinedProcessIndex beyond Types", R"(CombinedProcessIndex="3")",
     R"(CombinedProcessIndex="3 4")", Rule::CombinedProcessIndex,
     "/JDF/ResourceLinkPool/DigitalPrintingParamsLink", "CombinedProcessIndex",
     "<DigitalPrintingParamsLink", false},
    {"a FoldingParams link whose index names another process", R"(CombinedProcessIndex="2")",
     R"(CombinedProcessIndex="1")", Rule::CombinedProcessIndex,
     "/JDF/ResourceLinkPool/FoldingParamsLink", "CombinedProcessIndex", "<FoldingParamsLink",
     false},
    {"an undeclared partition key", R"(RunIndex="2 ~ 5")", R"(RunIndex="2 ~ 5" Side="Front")",
     Rule::PartitionKeys, "/JDF/ResourcePool/DigitalPrintingParams/DigitalPrintingParams[2]",
     "Side", "Side=", false},
    {"a declared key that no partition uses", R"(PartIDKeys="RunIndex")",
     R"(PartIDKeys="RunIndex Side")", Rule::PartitionKeys,
     "/JDF/ResourcePool/DigitalPrintingParams", "PartIDKeys", "PartIDKeys", false},
    {"a partition without its key", R"(<DigitalPrintingParams RunIndex="0 ~ 1"/>)",
     R"(<DigitalPrintingParams/>)", Rule::PartitionKeys,
     "/JDF/ResourcePool/DigitalPrintingParams/DigitalPrintingParams[1]", "RunIndex",
     "<DigitalPrintingParams/>", false},
    {"a duplicate partition", R"(RunIndex="2 ~ 5")", R"(RunIndex="0  ~  1")",
     Rule::DuplicatePartition,
     "/JDF/ResourcePool/DigitalPrintingParams/DigitalPrintingParams[2]", "RunIndex", "0  ~  1",
     false},
    {"a malformed RunIndex", R"(RunIndex="2 ~ 5")", R"(RunIndex="2 ~")", Rule::RunIndex,
     "/JDF/ResourcePool/DigitalPrintingParams/DigitalPrintingParams[2]", "RunIndex", "2 ~\"",
     false},
    {"a descending RunIndex", R"(RunIndex="2 ~ 5")", R"(RunIndex="6 7 ~ 9 5 ~ 2")",
     Rule::RunIndex, "/JDF/ResourcePool/DigitalPrintingParams/DigitalPrintingParams[2]",
     "RunIndex", "5 ~ 2", false},
    {"another Version than the schema's", R"(Version="1.5")", R"(Version="1.3")", Rule::Version,
     "/JDF", "Version", "<JDF", true},
    {"an unknown attribute", R"(<FoldingParams Class="Parameter")",
     R"(<FoldingParams Bogus="1" Class="Parameter")", Rule::Schema,
     "/JDF/ResourcePool/FoldingParams", "Bogus", "Bogus", true},
    {"a missing required attribute", R"(<Media Class="Consumable" ID="m2")",
     R"(<Media ID="m2")", Rule::Schema, "/JDF/ResourcePool/Media[2]", "Class", "ID=\"m2\"",
     true},
};

}  // namespace

// One fault each: the finding of its rule at the element and attribute it concerns, and no
// other rule finding. Schema findings that a fault brings besides (the validator sees
// duplicate IDs too) are the schema pass's business.
TEST(Check, EachFaultIsFoundByItsRuleAtItsPath)
{
    for (Fault const& c : kFaults) {
        SCOPED_TRACE(c.fault);
        if (c.schema && !withSchema().hasSchema()) continue;
        std::string const document = replaced(kSound, c.from, c.to);
        Report const report = withSchema().check(document);
        auto const found =
            std::find_if(report.findings.begin(), report.findings.end(), [&](Finding const& f) {
                return f.rule == c.rule && f.path == c.path && f.attribute == c.attribute;
            });
        ASSERT_NE(found, report.findings.end()) << listed(report);
        EXPECT_EQ(found->severity, check::Severity::Error);
        EXPECT_EQ(found->line, lineOf(document, c.where)) << listed(report);
        EXPECT_FALSE(found->message.empty());
        EXPECT_EQ(ofPass(report, check::Pass::Rules).size(), c.rule == Rule::Schema ? 0u : 1u)
            << listed(report);
        EXPECT_GE(report.errors, 1u);
    }
}

// The sound document with more Media, each linked, so that its pools make many slices.
std::string withMedia(int count)
{
    std::string resources;
    std::string links;
    for (int i = 0; i < count; ++i) {
        std::string const id = "x" + std::to_string(i);
        resources += "    <Media Class=\"Consumable\" ID=\"" + id + "\" Status=\"Available\"/>\n";
        links += "    <MediaLink Usage=\"Input\" rRef=\"" + id + "\"/>\n";
    }
    std::string document = replaced(kSound, "  </ResourcePool>", resources + "  </ResourcePool>");
    return replaced(document, "  </ResourceLinkPool>", links + "  </ResourceLinkPool>");
}

Report slicedCheck(std::string const& document)
{
    check::testing::setSliceBytes(1);
    Report report = withSchema().check(document);
    check::testing::setSliceBytes(0);
    return report;
}

// Large documents are validated in slices on threads of their own (forced here on small ones):
// the findings are those of the validation of the whole document, wherever the fault lies,
// references and IDs across slices included.
TEST(Check, SlicedValidationFindsWhatTheWholeDocumentsDoes)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    std::vector<std::pair<std::string, std::string>> documents;  // what, text
    documents.emplace_back("the sound document", kSound);
    for (Fault const& f : kFaults) documents.emplace_back(f.fault, replaced(kSound, f.from, f.to));
    std::string const many = withMedia(40);
    documents.emplace_back("many slices", many);
    documents.emplace_back("a schema error in the last slice",
                           replaced(many, R"(rRef="x39")", R"(Bogus="1" rRef="x39")"));
    documents.emplace_back("a missing attribute in the last resource, its path counted in all",
                           replaced(many, R"(<Media Class="Consumable" ID="x39")",
                                    R"(<Media ID="x39")"));
    documents.emplace_back(
        "a missing attribute in the first slice, a same-named sibling in the last",
        replaced(replaced(many, R"(<FoldingParams Class="Parameter")", "<FoldingParams"),
                 "  </ResourcePool>",
                 "    <FoldingParams Class=\"Parameter\" ID=\"f2\" Status=\"Available\"/>\n"
                 "  </ResourcePool>"));
    documents.emplace_back("an ID of the first slice again in the last",
                           replaced(many, R"(ID="x39")", R"(ID="m1")"));
    documents.emplace_back("an rRef to an ID of no slice",
                           replaced(many, R"(rRef="x39")", R"(rRef="nowhere")"));
    documents.emplace_back("two rRefs to IDs of no slice",
                           replaced(replaced(many, R"(rRef="x39")", R"(rRef="nowhere")"),
                                    R"(rRef="x0")", R"(rRef="elsewhere")"));
    std::string line = std::regex_replace(many, std::regex("\n *"), "");
    line = replaced(line, R"(ID="m1")", "DescriptiveName=\"\xC4\x8C\xC3\xA9rny \xE2\x82\xAC "
                                        "\xF0\x9F\x98\x80\" ID=\"m1\"");
    documents.emplace_back("one line with characters of two to four bytes",
                           replaced(line, R"(rRef="x39")", R"(Bogus="1" rRef="x39")"));
    for (fs::path const& ticket : exampleTickets())
        documents.emplace_back(ticket.filename().string(), encoded(ticket));

    for (auto const& [what, document] : documents) {
        SCOPED_TRACE(what);
        Report const whole = withSchema().check(document);
        Report const sliced = slicedCheck(document);
        EXPECT_EQ(listed(sliced), listed(whole));
        EXPECT_EQ(sliced.errors, whole.errors);
        EXPECT_EQ(sliced.expected, whole.expected);
        EXPECT_EQ(sliced.unlisted, whole.unlisted);
    }
}

TEST(Check, MessagesNameWhatIsWrong)
{
    Report const wrong =
        rulesOnly().check(replaced(kSound, R"(<MediaLink Usage="Input" rRef="m1"/>)",
                                   R"(<MediaLink Usage="Input" rRef="f1"/>)"));
    ASSERT_EQ(wrong.findings.size(), 1u) << listed(wrong);
    EXPECT_EQ(wrong.findings[0].message,
              R"(rRef "f1" names a FoldingParams, not a Media: /JDF/ResourcePool/FoldingParams)");

    Report const twice =
        rulesOnly().check(replaced(kSound, R"(<DigitalPrintingParams RunIndex="0 ~ 1"/>)",
                                   R"(<DigitalPrintingParams ID="f1" RunIndex="0 ~ 1"/>)"));
    ASSERT_EQ(twice.findings.size(), 1u) << listed(twice);
    EXPECT_EQ(twice.findings[0].message,
              R"(ID "f1" is already the ID of /JDF/ResourcePool/FoldingParams)");

    // A message is one line, whatever the document's text holds.
    Report const multiline =
        rulesOnly().check(replaced(kSound, R"(RunIndex="2 ~ 5")", "RunIndex=\"2 ~ 5\n&#10;~\""));
    ASSERT_EQ(multiline.findings.size(), 1u) << listed(multiline);
    EXPECT_EQ(multiline.findings[0].message.find('\n'), std::string::npos);
}

TEST(Check, EveryExampleTicketsDocumentIsCleanButForTheExpectedFindings)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    std::size_t expected = 0;
    for (fs::path const& ticket : exampleTickets()) {
        SCOPED_TRACE(ticket.filename().string());
        Report const report = withSchema().check(encoded(ticket));
        EXPECT_TRUE(report.ours);
        EXPECT_EQ(report.errors, 0u) << listed(report);
        for (Finding const& f : report.findings) {
            EXPECT_EQ(f.severity, check::Severity::Expected);
            EXPECT_EQ(f.pass, check::Pass::Schema);
            EXPECT_FALSE(f.reason.empty());
        }
        expected += report.expected;
    }
    EXPECT_GT(expected, 0u);  // the layout marks of full.json at least
}

// The known errors are the encoder's only: in another producer's document they are errors, and
// in the encoder's own only the known element and attribute are expected.
TEST(Check, KnownErrorsAreExpectedOnlyInTheEncodersDocumentsAndOnlyAsListed)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    std::string const ours = encoded(fs::path(EXAMPLES_DIR) / "full.json");
    Report const asOurs = withSchema().check(ours);
    ASSERT_GT(asOurs.expected, 0u);
    EXPECT_EQ(asOurs.errors, 0u) << listed(asOurs);
    EXPECT_TRUE(testsupport::unexpectedSchemaErrors(ours).empty());

    std::regex const agent("AgentName=\"[^\"]*\"");
    Report const asOthers =
        withSchema().check(std::regex_replace(ours, agent, "AgentName=\"Other\""));
    EXPECT_FALSE(asOthers.ours);
    EXPECT_EQ(asOthers.expected, 0u);
    EXPECT_EQ(asOthers.errors, asOurs.expected) << listed(asOthers);

    // HoleMakingParams without HoleType is known; without Class it is not.
    std::string const classless = std::regex_replace(
        ours, std::regex("<HoleMakingParams Class=\"Parameter\""), "<HoleMakingParams");
    std::vector<std::string> const unexpected = testsupport::unexpectedSchemaErrors(classless);
    ASSERT_EQ(unexpected.size(), 1u);
    EXPECT_NE(unexpected[0].find(
                  "/JDF/ResourcePool/HoleMakingParams: missing required attribute 'Class'"),
              std::string::npos)
        << unexpected[0];
}

TEST(Check, FindingsBeyondTheListAreCountedNotListed)
{
    std::string document =
        R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="n1" Type="Product" Status="Waiting"><ResourcePool>)";
    std::size_t const resources = check::kMaxListedFindings + 500;
    for (std::size_t i = 0; i < resources; ++i) {
        document +=
            "<Media Class=\"Consumable\" Status=\"Available\" ID=\"m" + std::to_string(i) + "\"/>";
    }
    document += "</ResourcePool></JDF>";
    Report const report = rulesOnly().check(document);
    EXPECT_EQ(report.findings.size(), check::kMaxListedFindings);
    EXPECT_EQ(report.errors, resources);  // every Media is unlinked
    EXPECT_EQ(report.unlisted, 500u);
}

TEST(Check, OneCheckerServesSeveralThreads)
{
    std::string const document = withDanglingLink();
    std::string const reference = listed(withSchema().check(document));
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) result = listed(withSchema().check(document));
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::string const& result : results) EXPECT_EQ(result, reference);
}

// Hostile input: a message, never a crash, a hang or a fetch.
TEST(Check, HostileDocumentsAreRefusedWithAMessage)
{
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE JDF [\n <!ENTITY a \"aaaaaaaaaa\">\n";
    for (char e = 'b'; e <= 'j'; ++e) {
        laughs += std::string(" <!ENTITY ") + e + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(e - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" DescriptiveName=\"&j;\"/>\n";
    std::string deep;
    for (std::size_t i = 0; i <= check::kMaxDepth; ++i) deep += "<a>";
    for (std::size_t i = 0; i <= check::kMaxDepth; ++i) deep += "</a>";
    struct Case {
        char const* what;
        std::string document;
        char const* message;  // part of the reason
    };
    Case const cases[] = {
        {"no bytes", "", ""},
        {"noise", noise, ""},
        {"a zero byte", std::string("<JDF>\0</JDF>", 12), ""},
        {"text that is not XML", "{not xml", ""},
        {"an unclosed element", "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\">", ""},
        {"deep nesting", deep, "nested deeper than"},
        {"entity expansion", laughs, "entity expansions"},
        {"an external entity",
         "<!DOCTYPE JDF [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<JDF "
         "xmlns=\"http://www.CIP4.org/JDFSchema_1_1\">&x;</JDF>",
         "\"file:///etc/passwd\" is refused"},
        {"an external parameter entity",
         "<!DOCTYPE JDF [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.ent\"> %p;]>\n<JDF/>",
         "\"http://127.0.0.1:9/p.ent\" is refused"},
        {"an external DTD", "<!DOCTYPE JDF SYSTEM \"http://127.0.0.1:9/jdf.dtd\">\n<JDF/>",
         "DTD \"http://127.0.0.1:9/jdf.dtd\" is refused"},
        {"an entity naming a schema file",
         "<!DOCTYPE JDF [<!ENTITY x SYSTEM \"JDF.xsd\">]>\n<JDF>&x;</JDF>",
         "\"JDF.xsd\" is refused"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (check::Checker const* checker : {&withSchema(), &rulesOnly()}) {
            try {
                Report const report = checker->check(c.document);
                ADD_FAILURE() << "checked: " << listed(report);
            } catch (check::Unreadable const& e) {
                EXPECT_NE(std::string(e.what()), "");
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }

    // A schema that the document names is never loaded: the cached grammar is used.
    std::string const located = replaced(
        kSound, R"(Version="1.5">)",
        R"(Version="1.5" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://www.CIP4.org/JDFSchema_1_1 http://127.0.0.1:9/JDF.xsd">)");
    EXPECT_EQ(withSchema().check(located).errors, 0u);
}

TEST(Check, ASchemaDirectoryWithoutTheSchemaLeavesTheSchemaPassOut)
{
    check::Checker const checker((fs::temp_directory_path() / "no-such-schema-dir").string());
    EXPECT_FALSE(checker.hasSchema());
    EXPECT_NE(checker.schemaProblem().find("JDF.xsd"), std::string::npos);
    Report const report = checker.check(withDanglingLink());
    EXPECT_FALSE(report.schemaChecked);
    EXPECT_EQ(report.schemaSkipped, checker.schemaProblem());
    EXPECT_EQ(report.errors, 1u);
}

// ---- jdfencode --check ----

namespace {

using Outcome = testsupport::ToolRunner::Outcome;

std::vector<std::string> lines(std::string const& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

}  // namespace

TEST(CheckCli, ExitStatusFollowsTheFindings)
{
    testsupport::ToolRunner tool;
    std::string const sound = tool.write("sound.jdf", kSound).string();
    std::string const broken = tool.write("broken.jdf", withDanglingLink()).string();
    std::string const full = std::string(EXAMPLES_DIR) + "/full.json";
    struct Case {
        std::string arguments;
        std::string input;
        int status;
        char const* out;  // part of standard output
        char const* err;  // part of standard error
    };
    Case const cases[] = {
        {"--check " + sound, "", 0, "sound.jdf: 0 errors, 0 expected", ""},
        {"--check -", kSound, 0, "standard input: 0 errors", ""},
        {"--check " + full, "", 0, " expected", ""},
        {"--check " + broken, "", 8,
         "/JDF/ResourceLinkPool/MediaLink@rRef: error: rRef \"m9\" names no ID", ""},
        {"--check -", "not xml", 2, "", "standard input: cannot be checked (line 1, column 1)"},
        {"--check /nonexistent/x.jdf", "", 2, "", "cannot read /nonexistent/x.jdf"},
        {"--check -", "{\"misc\": {\"plexity\": \"Duplx\"}}", 2, "", "misc.plexity: unknown value"},
        {"--check", "", 2, "", "FILE is required"},
        {"--check --format yaml " + sound, "", 2, "", "--format"},
        {"--schema /tmp " + sound, "", 2, "", "--check"},
        {"--check -o out.jdf " + sound, "", 2, "", "excludes"},
        {"--check --schema /nonexistent " + sound, "", 2, "",
         "--schema /nonexistent: no /nonexistent/JDF.xsd"},
        {"--check --max-input-size 1 -", std::string(1024 * 1024 + 1, ' '), 2, "",
         "larger than 1 MiB"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.arguments);
        Outcome const r = tool.run(c.arguments, c.input);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(CheckCli, TextLinesAndSummary)
{
    testsupport::ToolRunner tool;
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    Outcome const r = tool.run("--check " + std::string(EXAMPLES_DIR) + "/full.json");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> const out = lines(r.out);
    ASSERT_GE(out.size(), 2u);
    std::regex const finding(
        R"(\d+:\d+: /JDF(/[A-Za-z:]+(\[\d+\])?)*(@[A-Za-z]+)?: (error|expected): .+)");
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        EXPECT_TRUE(std::regex_match(out[i], finding)) << out[i];
    EXPECT_NE(
        out[0].find(
            "expected: missing required attribute 'CTM' (the encoder writes the layout marks"),
        std::string::npos)
        << out[0];
    EXPECT_NE(out.back().find("(the document of the ticket): 0 errors, "), std::string::npos)
        << out.back();
    EXPECT_NE(out.back().find("the encoder's document; schema pass against "), std::string::npos)
        << out.back();
    EXPECT_NE(out.back().find("(JDF 1.5)"), std::string::npos) << out.back();

    // With --no-schema the rules run alone, and the summary says the schema pass was skipped.
    std::string const broken = tool.write("broken.jdf", withDanglingLink()).string();
    Outcome const skipped = tool.run("--check --no-schema " + broken);
    EXPECT_EQ(skipped.status, 8);
    EXPECT_NE(skipped.out.find(
                  "1 error, 0 expected; schema pass skipped (--no-schema: the rules alone)"),
              std::string::npos)
        << skipped.out;
}

TEST(CheckCli, JsonFormatIsOneObjectPerLine)
{
    testsupport::ToolRunner tool;
    std::string const broken =
        tool.write("broken.jdf", replaced(withDanglingLink(), "2 ~ 5", "5 ~ 2")).string();
    // Without the schema: its pass would add the validator's view of the dangling rRef.
    Outcome const r = tool.run("--check --no-schema --format json " + broken);
    EXPECT_EQ(r.status, 8) << r.err;
    std::vector<nlohmann::json> objects;
    for (std::string const& line : lines(r.out)) objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 3u) << r.out;
    EXPECT_EQ(objects[0]["kind"], "finding");
    EXPECT_EQ(objects[0]["severity"], "error");
    EXPECT_EQ(objects[0]["pass"], "rules");
    EXPECT_EQ(objects[0]["rule"], "run-index");
    EXPECT_EQ(objects[0]["line"], 10);
    EXPECT_EQ(objects[0]["path"],
              "/JDF/ResourcePool/DigitalPrintingParams/DigitalPrintingParams[2]");
    EXPECT_EQ(objects[0]["attribute"], "RunIndex");
    EXPECT_EQ(objects[1]["rule"], "ref-target");
    EXPECT_EQ(objects[1]["message"], "rRef \"m9\" names no ID");
    nlohmann::json const& summary = objects[2];
    EXPECT_EQ(summary["kind"], "summary");
    EXPECT_EQ(summary["errors"], 2);
    EXPECT_EQ(summary["expected"], 0);
    EXPECT_EQ(summary["ours"], false);
    EXPECT_EQ(summary["schemaChecked"], false);
    EXPECT_EQ(summary["schemaSkipped"], "--no-schema: the rules alone");
}
