// The checking library and jdfencode --check: broken documents found with the right rule and
// path, the encoder's documents clean but for its known errors, exit statuses and formats, and
// hostile input refused with a message.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "CheckSupport.h"
#include "EncoderTestSupport.h"
#include "RandomTickets.h"
#include "jdf/KnownErrors.h"
#include "jdf/Lookup.h"
#include "jdf/Read.h"
#include "jdfcheck/Check.h"
#include "jdfcheck/CheckTesting.h"

namespace fs = std::filesystem;
namespace check = vyr::ctlrsvc::jdfcheck;

namespace {

using check::Finding;
using check::Report;
using check::Rule;
using testsupport::listed;
using testsupport::replaced;
using testsupport::rulesOnly;
using testsupport::withSchema;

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

// The sound document with a link that names no ID: one finding of the rules.
std::string withDanglingLink()
{
    // m1 stays in use through the MediaRef of d1, so losing its link does not make it an unlinked
    // resource and the dangling rRef is the one finding.
    return replaced(kSound, R"(<MediaLink Usage="Input" rRef="m1"/>)",
                    R"(<MediaLink Usage="Input" rRef="m9"/>)");
}

std::uint64_t lineOf(std::string const& text, std::string const& part)
{
    std::size_t const at = text.find(part);
    return at == std::string::npos ? 0 : 1 + std::count(text.begin(), text.begin() + at, '\n');
}

std::vector<Finding> ofPass(Report const& report, check::Pass pass)
{
    std::vector<Finding> found;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(found),
                 [&](Finding const& f) { return f.pass == pass; });
    return found;
}

// encodeJson validates the document too, so a ticket whose document has an unexpected schema error
// fails here already, before the caller's own checks.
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
    // The order of a directory iterator is unspecified; sorting keeps the order of the cases the
    // same on each machine.
    std::sort(tickets.begin(), tickets.end());
    return tickets;
}

}  // namespace

// The baseline of this file: the sound document has no finding, so what a report says about a
// changed copy comes from the change.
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
    // Has to occur in the sound document. Its first occurrence is replaced by to, which may be
    // empty to take an element out.
    char const* from;
    char const* to;
    Rule rule;
    // A step has an index only where siblings share its name: Media[2] beside another Media, but
    // plain FoldingParams.
    char const* path;
    // Empty when the finding concerns the element as a whole.
    char const* attribute;
    // Looked up in the changed document, and its first occurrence counts. That is why the
    // duplicate ID uses ID="f1" Run: ID="f1" alone would already match the FoldingParams line.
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
    {"a URL that is not a URI", R"(<Media Class="Consumable" ID="m2" Status="Available"/>)",
     R"(<Media Class="Consumable" ID="m2" Status="Available">)"
     R"(<FileSpec URL="file:///a b.pdf"/></Media>)",
     Rule::Uri, "/JDF/ResourcePool/Media[2]/FileSpec", "URL", "a b.pdf", false},
    {"a Part that selects no partition", R"(rRef="d1"/>)",
     R"(rRef="d1"><Part RunIndex="4 ~ 7"/></DigitalPrintingParamsLink>)", Rule::PartSelection,
     "/JDF/ResourceLinkPool/DigitalPrintingParamsLink", "", "<DigitalPrintingParamsLink", false},
    {"a Version that the schema does not take", R"(Version="1.5")", R"(Version="1.9")",
     Rule::Version,
     "/JDF", "Version", "<JDF", true},
    {"an unknown attribute", R"(<FoldingParams Class="Parameter")",
     R"(<FoldingParams Bogus="1" Class="Parameter")", Rule::Schema,
     "/JDF/ResourcePool/FoldingParams", "Bogus", "Bogus", true},
    {"a missing required attribute", R"(<Media Class="Consumable" ID="m2")",
     R"(<Media ID="m2")", Rule::Schema, "/JDF/ResourcePool/Media[2]", "Class", "ID=\"m2\"",
     true},
};

}  // namespace

// Forms of other systems' documents that JDF allows: no finding, with the schema or without.
TEST(Check, WhatJDFAllowsHasNoFindings)
{
    // Puts the Parts inside the link to d1, the resource with partitions.
    auto const withPart = [](std::string const& part) {
        return replaced(kSound, R"(rRef="d1"/>)",
                        R"(rRef="d1">)" + part + "</DigitalPrintingParamsLink>");
    };
    // The partition of pages 0 to 1 has one of Side Front below it.
    auto const twoLevels = [](std::string document) {
        // Side has to be declared as well, or the new partition would be the fault of an
        // undeclared key. Pages 2 to 5 are left without a Side partition, which the last check of
        // this test relies on.
        document = replaced(document, R"(PartIDKeys="RunIndex")", R"(PartIDKeys="RunIndex Side")");
        return replaced(document, R"(<DigitalPrintingParams RunIndex="0 ~ 1"/>)",
                        R"(<DigitalPrintingParams RunIndex="0 ~ 1">)"
                        R"(<DigitalPrintingParams Side="Front"/></DigitalPrintingParams>)");
    };
    // Every element of the JDF namespace under a prefix of its own.
    std::string prefixed = std::regex_replace(kSound, std::regex("<(/?)([A-Z])"), "<$1jdf:$2");
    // The expression above prefixes start and end tags but leaves the XML declaration alone, since
    // it asks for a capital letter. The default namespace has to become that of jdf, or the prefix
    // would be bound to nothing.
    prefixed = replaced(prefixed, "xmlns=", "xmlns:jdf=");
    struct Case {
        char const* what;
        std::string document;
        bool valid = true;  // by the schema besides
    };
    // A Part may ask for less than a partition holds: 3 and "2 ~ 4 5" lie within "2 ~ 5". It may
    // also name a Side that the resource does not partition by. In the CylinderLayoutPreparation
    // case that process takes position 0 of Types, so its link says index 0.
    Case const cases[] = {
        {"a declared key that no partition uses",
         replaced(kSound, R"(PartIDKeys="RunIndex")", R"(PartIDKeys="RunIndex Side")")},
        {"a namespace prefix on every element", prefixed},
        {"elements of another namespace in the resource pool",
         replaced(kSound, "<ResourcePool>",
                  R"(<ResourcePool><x:PagePool xmlns:x="urn:x"/>)"
                  R"(<xi:include xmlns:xi="http://www.w3.org/2001/XInclude" href="a.jdf"/>)")},
        {"ScreeningParams of a CylinderLayoutPreparation",
         replaced(replaced(replaced(kSound, "Types=\"Interpreting ",
                                    "Types=\"CylinderLayoutPreparation "),
                           "<FoldingParams Class", "<ScreeningParams Class"),
                  R"(<FoldingParamsLink CombinedProcessIndex="2" Usage="Input" rRef="f1"/>)",
                  R"(<ScreeningParamsLink CombinedProcessIndex="0" Usage="Input" rRef="f1"/>)")},
        {"Parts that select a partition, its parent and the pages inside a range",
         withPart(R"(<Part RunIndex="0 ~ 1"/><Part RunIndex="3"/><Part RunIndex="2 ~ 4 5"/>)"
                  R"(<Part Side="Front"/>)")},
        {"Parts of two levels", twoLevels(withPart(R"(<Part RunIndex="1" Side="Front"/>)"
                                                   R"(<Part Side="Front"/>)"))},
        {"a Part beyond the partitions where the parent stands for a missing one",
         replaced(withPart(R"(<Part RunIndex="9"/>)"), R"(PartIDKeys="RunIndex")",
                  R"(PartIDKeys="RunIndex" PartUsage="Implicit")")},
        {"URLs and URIs of several schemes",
         replaced(kSound, R"(<Media Class="Consumable" ID="m2" Status="Available"/>)",
                  "<Media Class=\"Consumable\" ID=\"m2\" Status=\"Available\"><FileSpec "
                  "URL=\"file:///a%20b/\xC3\xA4.pdf?x=1#p\"/><FileSpec URL=\"cid:a@b.invalid\"/>"
                  "</Media>"),
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (check::Checker const* checker : {&withSchema(), &rulesOnly()}) {
            Report const report = checker->check(c.document);
            // Where valid is false, findings of the schema pass are let through and the rules
            // alone must be silent.
            EXPECT_TRUE(c.valid ? report.findings.empty()
                                : ofPass(report, check::Pass::Rules).empty())
                << listed(report);
        }
    }
    // The partition of pages 2 to 5 has no partition of Side Front below it.
    Report const below =
        rulesOnly().check(twoLevels(withPart(R"(<Part RunIndex="2" Side="Front"/>)")));
    // The same Part with RunIndex 1 is accepted above, because the partition of pages 0 to 1 has
    // the Side below it. The size is asserted, which ends the test on a mismatch, as findings[0]
    // is read next.
    ASSERT_EQ(below.findings.size(), 1u) << listed(below);
    EXPECT_EQ(below.findings[0].rule, Rule::PartSelection);
    EXPECT_EQ(below.findings[0].message,
              R"(a Part selects RunIndex="2" Side="Front", a partition that the resource "d1")"
              " does not have");
}

// One fault each: the finding of its rule at the element and attribute it concerns, and no
// other rule finding. Schema findings that a fault brings besides (the validator sees
// duplicate IDs too) are the schema pass's business.
TEST(Check, EachFaultIsFoundByItsRuleAtItsPath)
{
    for (Fault const& c : kFaults) {
        SCOPED_TRACE(c.fault);
        // Skips the single row and not the test: rows without this need are still checked by the
        // rules when no schema is there.
        if (c.schema && !withSchema().hasSchema()) continue;
        std::string const document = replaced(kSound, c.from, c.to);
        Report const report = withSchema().check(document);
        // Searched by rule, path and attribute instead of taken by position, since schema findings
        // may stand before it in the list.
        auto const found =
            std::find_if(report.findings.begin(), report.findings.end(), [&](Finding const& f) {
                return f.rule == c.rule && f.path == c.path && f.attribute == c.attribute;
            });
        ASSERT_NE(found, report.findings.end()) << listed(report);
        EXPECT_EQ(found->severity, check::Severity::Error);
        // The expected line comes from the changed document, because a replacement can move what
        // follows it.
        EXPECT_EQ(found->line, lineOf(document, c.where)) << listed(report);
        EXPECT_FALSE(found->message.empty());
        // The exact number shows that a fault does not set off a second rule, which would blur the
        // report for its reader.
        EXPECT_EQ(ofPass(report, check::Pass::Rules).size(), c.rule == Rule::Schema ? 0u : 1u)
            << listed(report);
        EXPECT_GE(report.errors, 1u);
    }
}

// A range list's items are integers, infinity limits or the separator, whatever order the
// validator tries them in: each member's values are taken, any other item is refused as the
// union's.
TEST(Check, RangeListsTakeEachMemberOfTheirUnion)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    struct Case {
        char const* runIndex;
        bool valid;
    };
    constexpr Case kCases[] = {
        {"2 ~ 5", true}, {"-2 ~ +5", true}, {"~", true},       {"INF", true},
        {"-INF ~ 5", true}, {"x", false},   {"2 ~ 5.5", false}, {"~~", false},
        {"inf", false},  {"2 - 5", false},
    };
    for (Case const& c : kCases) {
        SCOPED_TRACE(c.runIndex);
        Report const report = withSchema().check(
            replaced(kSound, R"(RunIndex="2 ~ 5")", std::string("RunIndex=\"") + c.runIndex + "\""));
        std::vector<Finding> const schema = ofPass(report, check::Pass::Schema);
        if (c.valid) {
            EXPECT_TRUE(schema.empty()) << listed(report);
            continue;
        }
        ASSERT_EQ(schema.size(), 1u) << listed(report);
        EXPECT_EQ(schema[0].attribute, "RunIndex");
        EXPECT_EQ(schema[0].message, std::string("RunIndex: expected a list of integers, ~, -INF or "
                                                 "INF, got '") + c.runIndex + "'");
    }
}

// The sound document with more Media, each linked, so that its pools make many slices.
std::string withMedia(int count)
{
    // The new Media are named x0 up to x followed by count - 1. Each gets a link of its own, or it
    // would be reported as unlinked, and each stands on a line of its own. With a count of 40 the
    // last is x39, which the cases below rely on.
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

// The slice size is set outside the checker object and would outlast this call, so it goes back to
// 0 afterwards. Otherwise the next whole document in the caller's loop would be cut into slices
// too, and the comparison would prove nothing.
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
    // A carriage return alone in a tag that other slices blank, before a line feed: still two
    // line ends for what follows.
    documents.emplace_back("a carriage return alone in a resource of the first slice",
                           replaced(replaced(many, R"(<Media Class="Consumable" ID="x1")",
                                             "<Media\rClass=\"Consumable\" ID=\"x1\""),
                                    R"(rRef="x39")", R"(Bogus="1" rRef="x39")"));
    // A pool of no children after those with children: the slices' counts still hold it.
    documents.emplace_back(
        "an empty link pool after the resources",
        std::regex_replace(many, std::regex("<ResourceLinkPool>[\\s\\S]*</ResourceLinkPool>"),
                           "<ResourceLinkPool>\n  </ResourceLinkPool>"));
    std::string line = std::regex_replace(many, std::regex("\n *"), "");
    line = replaced(line, R"(ID="m1")", "DescriptiveName=\"\xC4\x8C\xC3\xA9rny \xE2\x82\xAC "
                                        "\xF0\x9F\x98\x80\" ID=\"m1\"");
    documents.emplace_back("one line with characters of two to four bytes",
                           replaced(line, R"(rRef="x39")", R"(Bogus="1" rRef="x39")"));
    // Resources of two lines each, the next starting on the last line of the one before, with
    // a fault in each start tag: where a fault is depends on the column that the resources
    // before it leave.
    documents.emplace_back(
        "resources of two lines, each after the one before on its line",
        std::regex_replace(many, std::regex(R"((<Media [^/]*)/>\n *)"),
                           "$1 Bogus=\"1\"><!--\n--></Media> "));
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

    // Names that differ in their namespace only show it.
    Report const elsewhere = rulesOnly().check(replaced(
        replaced(kSound, R"(<Media Class="Consumable" ID="m2" Status="Available"/>)",
                 R"(<x:Media xmlns:x="urn:other" ID="m2"/>)"),
        R"(<MediaLink Usage="Input" rRef="m1"/>)", R"(<MediaLink Usage="Input" rRef="m2"/>)"));
    ASSERT_EQ(elsewhere.findings.size(), 2u) << listed(elsewhere);  // the MediaRef as well
    EXPECT_EQ(elsewhere.findings[1].message,
              R"(rRef "m2" names a x:Media of namespace urn:other, not a Media: )"
              "/JDF/ResourcePool/x:Media");

    // A schema message about a value names the attribute.
    if (withSchema().hasSchema()) {
        Report const value = withSchema().check(
            replaced(kSound, R"(<FoldingParams Class="Parameter" ID="f1" Status="Available"/>)",
                     R"(<FoldingParams Class="Parameter" ID="f1" Status="Bogus"/>)"));
        ASSERT_EQ(value.findings.size(), 1u) << listed(value);
        EXPECT_EQ(value.findings[0].attribute, "Status");
        EXPECT_EQ(value.findings[0].message.rfind("Status: 'Bogus' is not one of ", 0), 0u)
            << value.findings[0].message;
    }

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
        // Being recognised as the encoder's document is what makes known errors expected; without
        // it they would count in errors.
        EXPECT_TRUE(report.ours);
        EXPECT_EQ(report.errors, 0u) << listed(report);
        for (Finding const& f : report.findings) {
            // Stricter than an error count of 0, since a warning would fail here too.
            EXPECT_EQ(f.severity, check::Severity::Expected);
            EXPECT_FALSE(f.reason.empty());
        }
        // Summed over the tickets so that the final check can tell a run with expected findings
        // from one in which none was met.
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

    // The checker knows the encoder's documents by this attribute. Replacing its value leaves the
    // rest of the document as it is, so the change in severity comes from the producer alone.
    std::regex const agent("AgentName=\"[^\"]*\"");
    Report const asOthers =
        withSchema().check(std::regex_replace(ours, agent, "AgentName=\"Other\""));
    EXPECT_FALSE(asOthers.ours);
    EXPECT_EQ(asOthers.expected, 0u);
    // What is deprecated is a warning in another producer's document, the rest errors.
    std::size_t const deprecated = static_cast<std::size_t>(
        std::count_if(asOurs.findings.begin(), asOurs.findings.end(),
                      [](Finding const& f) { return f.rule == Rule::Deprecated; }));
    EXPECT_GT(deprecated, 0u);
    EXPECT_EQ(asOthers.warnings, deprecated) << listed(asOthers);
    // What was expected before splits in two under the other name. With 7 expected, 2 of them
    // deprecated, there would be 2 warnings and 5 errors.
    EXPECT_EQ(asOthers.errors, asOurs.expected - deprecated) << listed(asOthers);

    // HoleMakingParams without HoleType is known; without Class it is not.
    std::string const classless = std::regex_replace(
        ours, std::regex("<HoleMakingParams Class=\"Parameter\""), "<HoleMakingParams");
    // The agent name is untouched, so this is still the encoder's document and the missing
    // HoleType stays expected. One entry in the list therefore means the missing Class and nothing
    // else.
    std::vector<std::string> const unexpected = testsupport::unexpectedSchemaErrors(classless);
    ASSERT_EQ(unexpected.size(), 1u);
    EXPECT_NE(unexpected[0].find(
                  "/JDF/ResourcePool/HoleMakingParams: missing required attribute 'Class'"),
              std::string::npos)
        << unexpected[0];
}

// The forms of the rules that the encoder writes on purpose: expected, with their reason, in
// its own documents; errors in another producer's.
TEST(Check, TheEncodersOwnFormsOfTheRulesAreExpectedThereOnly)
{
    struct Case {
        char const* ticket;
        Rule rule;
        char const* reason;
    };
    // A range from page 5 down to page 2 gives a descending RunIndex, and a profile name with
    // blanks gives a URL that is not a URI.
    Case const cases[] = {
        {R"({"pageProgram": [{"pageRangeStart": 5, "pageRangeEnd": 2,
                              "misc": {"mediaPrintModeName": "A"}}]})",
         Rule::RunIndex, JDF::kDescendingRunIndexReason},
        {R"({"misc": {"colorPresetName": "P", "cmykProfile": "ISO Coated v2"}})", Rule::Uri,
         JDF::kProfileUrlReason},
    };
    std::regex const agent("AgentName=\"[^\"]*\"");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ticket);
        testsupport::Encoded const e = testsupport::encodeJson(c.ticket);
        ASSERT_TRUE(e.ok);
        // The schema pass is left out so that the one finding of the rule can be counted exactly.
        Report const ours = rulesOnly().check(e.xml);
        ASSERT_EQ(ours.findings.size(), 1u) << listed(ours);
        EXPECT_EQ(ours.findings[0].rule, c.rule);
        EXPECT_EQ(ours.findings[0].severity, check::Severity::Expected);
        EXPECT_EQ(ours.findings[0].reason, c.reason);
        Report const others =
            rulesOnly().check(std::regex_replace(e.xml, agent, "AgentName=\"Other\""));
        ASSERT_EQ(others.findings.size(), 1u) << listed(others);
        EXPECT_EQ(others.findings[0].severity, check::Severity::Error);
    }
}

// A small document of another producer: a JDF node of a Version (none when empty) whose pool
// holds resources, the first of them, m1, linked.
std::string versionedDocument(std::string const& version, std::string const& resources,
                              std::string const& nodeChildren = "")
{
    // The link to m1 is fixed, so resources has to hold a Media with that ID or the link would
    // dangle. An empty version leaves the attribute out altogether rather than writing an empty
    // value. nodeChildren go in front of the pools.
    return R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="n1" JobPartID="p1" )"
           R"(Status="Waiting" Type="Product")" +
           (version.empty() ? std::string() : " Version=\"" + version + "\"") + ">" +
           nodeChildren + "<ResourcePool>" + resources +
           R"(</ResourcePool><ResourceLinkPool><MediaLink Usage="Input" rRef="m1"/>)"
           "</ResourceLinkPool></JDF>";
}

// A JMF message of a Version with one command whose type xsi:type names.
std::string jmfOf(std::string const& version)
{
    return R"(<JMF xmlns="http://www.CIP4.org/JDFSchema_1_1" )"
           R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" SenderID="s" )"
           R"(TimeStamp="2024-01-01T00:00:00Z" Version=")" +
           version +
           R"("><Command ID="c1" Type="AbortQueueEntry" xsi:type="CommandAbortQueueEntry">)"
           "<QueueFilter/></Command></JMF>";
}

// Selected by rule rather than by pass: deprecations belong to the rules pass, where findings of
// other rules may stand beside them.
std::vector<Finding> deprecations(Report const& report)
{
    std::vector<Finding> found;
    for (Finding const& f : report.findings) {
        if (f.rule == Rule::Deprecated) found.push_back(f);
    }
    return found;
}

// The validator's messages about a value that name neither the attribute nor a value that one
// attribute alone holds ("invalid character encountered" of a number, an empty value) are given
// the attribute, one each, in the order of the start tag, and say what was expected.
TEST(Check, ValueErrorsNameTheirAttribute)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    struct Case {
        char const* attributes;  // of a Media
        std::vector<std::string> named;
        char const* message;     // part of the first finding's message
    };
    Case const cases[] = {
        {R"(Dimension="abc")", {"Dimension"}, "Dimension: expected a list of 2 numbers, got 'abc'"},
        {R"(Weight="1,5" Thickness="y")", {"Weight", "Thickness"}, "expected a number, got '1,5'"},
        {R"(Weight="" Thickness="")", {"Weight", "Thickness"}, "got ''"},
        {R"(MediaTypeDetails="")", {"MediaTypeDetails"}, "MediaTypeDetails: expected a name"},
        {R"(MediaType="Foo")", {"MediaType"}, "MediaType: 'Foo' is not one of "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.attributes);
        std::string const media =
            std::string(R"(<Media Class="Consumable" ID="m1" Status="Available" )") +
            c.attributes + "/>";
        Report const report = withSchema().check(versionedDocument("1.5", media));
        std::vector<Finding> const schema = ofPass(report, check::Pass::Schema);
        ASSERT_EQ(schema.size(), c.named.size()) << listed(report);
        for (std::size_t i = 0; i < schema.size(); ++i) {
            EXPECT_EQ(schema[i].path, "/JDF/ResourcePool/Media");
            EXPECT_EQ(schema[i].attribute, c.named[i]);
            EXPECT_EQ(schema[i].message.rfind(c.named[i] + ": ", 0), 0u) << schema[i].message;
        }
        EXPECT_NE(schema[0].message.find(c.message), std::string::npos) << schema[0].message;
    }
}

// What the schema's version history ends before the document's version (the nearest JDF
// node's Version, else the schema's) is a warning of its own rule: an attribute, a child
// element, an element; the same in a document of an older version is nothing.
TEST(Check, DeprecatedAttributesAndElementsAreWarningsByTheDocumentsVersion)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    constexpr char kHoles[] =
        R"(<Media Class="Consumable" HoleCount="6" ID="m1" Status="Available"/>)";
    constexpr char kHoleMessage[] =
        "the attribute HoleCount is deprecated: JDF 1.0 is the last version that has it, the "
        "document is JDF 1.5";
    struct Case {
        char const* what;
        std::string document;
        char const* path;       // of the one deprecation; null for none
        char const* attribute;
        char const* message;    // part of its message
    };
    Case const cases[] = {
        {"an attribute", versionedDocument("1.5", kHoles), "/JDF/ResourcePool/Media", "HoleCount",
         kHoleMessage},
        {"the schema's version where the node has none", versionedDocument("", kHoles),
         "/JDF/ResourcePool/Media", "HoleCount", kHoleMessage},
        {"an older document", versionedDocument("1.0", kHoles), nullptr, "", ""},
        {"a child element",
         versionedDocument("1.5", R"(<Media Class="Consumable" ID="m1" Status="Available">)"
                                  R"(<Color Name="White"/></Media>)"),
         "/JDF/ResourcePool/Media/Color", "", "the element Color of Media is deprecated: JDF 1.0"},
        {"an element that its own and its parent's history deprecate, once",
         versionedDocument("1.5", R"(<Media Class="Consumable" ID="m1" Status="Available"/>)",
                           R"(<StatusPool Status="Waiting"/>)"),
         "/JDF/StatusPool", "", "the element StatusPool of JDF is deprecated: JDF 1.2"},
        {"a nested node of an older version",
         versionedDocument("1.5", R"(<Media Class="Consumable" ID="m1" Status="Available"/>)",
                           R"(<JDF ID="n2" JobPartID="p2" Status="Waiting" Type="Product" )"
                           R"(Version="1.0"><ResourcePool><Media Class="Consumable" )"
                           R"(HoleCount="6" ID="m2" Status="Available"/></ResourcePool></JDF>)"),
         nullptr, "", ""},
        {"a message that names its type", jmfOf("1.5"), "/JMF/Command/QueueFilter", "",
         "the element QueueFilter of Command is deprecated: JDF 1.4"},
        {"a message of an older version", jmfOf("1.4"), nullptr, "", ""},
        {"an attribute that a base type deprecates",
         versionedDocument("1.5", R"(<Media Class="Consumable" ID="m1" Status="Available"/>)",
                           R"(<AuditPool><Created Author="a" TimeStamp="2024-01-01T00:00:00Z"/>)"
                           "</AuditPool>"),
         "/JDF/AuditPool/Created", "Author", "the attribute Author is deprecated: JDF 1.3"},
        {"the ID of a resource element",
         versionedDocument("1.5", R"(<Media Class="Consumable" ID="m1" Status="Available">)"
                                  R"(<MediaLayers ID="x1"/></Media>)"),
         "/JDF/ResourcePool/Media/MediaLayers", "ID", "the attribute ID is deprecated: JDF 1.1"},
        {"an element of another namespace",
         versionedDocument("1.5", R"(<Media Class="Consumable" ID="m1" Status="Available"/>)"
                                  R"(<x:Media xmlns:x="urn:other" HoleCount="6"/>)"),
         nullptr, "", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Report const report = withSchema().check(c.document);
        std::vector<Finding> const found = deprecations(report);
        if (c.path == nullptr) {
            EXPECT_TRUE(found.empty()) << listed(report);
            // An older Version than the schema's is a warning of its own.
            EXPECT_EQ(report.warnings,
                      static_cast<std::size_t>(std::count_if(
                          report.findings.begin(), report.findings.end(),
                          [](Finding const& f) { return f.rule == Rule::Version; })));
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << listed(report);
        EXPECT_EQ(found[0].severity, check::Severity::Warning);
        EXPECT_EQ(found[0].pass, check::Pass::Rules);
        EXPECT_EQ(found[0].path, c.path);
        EXPECT_EQ(found[0].attribute, c.attribute);
        EXPECT_NE(found[0].message.find(c.message), std::string::npos) << found[0].message;
        EXPECT_EQ(report.warnings, 1u);
    }
    // Without a schema there is no history to go by.
    EXPECT_TRUE(deprecations(rulesOnly().check(versionedDocument("1.5", kHoles))).empty());
}

// The deprecated attributes that the encoder writes are expected, with the reason of the
// document layer's table, in its own documents, and every row of the table is written by one of
// the examples; in another producer's document they are warnings.
TEST(Check, TheDeprecatedAttributesOfTheEncoderAreExpectedInItsDocumentsOnly)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    // Collects what the examples really bring, as Element@Attribute, to be compared with the whole
    // table at the end.
    std::set<std::string> written;
    std::regex const agent("AgentName=\"[^\"]*\"");
    for (char const* example : {"covers.json", "full.json"}) {
        SCOPED_TRACE(example);
        std::string const ours = encoded(fs::path(EXAMPLES_DIR) / example);
        Report const asOurs = withSchema().check(ours);
        std::vector<Finding> const found = deprecations(asOurs);
        ASSERT_FALSE(found.empty()) << listed(asOurs);
        for (Finding const& f : found) {
            // Takes the element name off the end of the path: "/JDF/ResourcePool/Media[2]" gives
            // "Media[2]" and then "Media". Without an index find returns npos and the step is kept
            // whole.
            std::string const last = f.path.substr(f.path.rfind('/') + 1);
            std::string const element = last.substr(0, last.find('['));
            // Widened character by character, which is correct for ASCII names; the table holds
            // its keys in UTF-16.
            std::u16string const name(element.begin(), element.end());
            std::u16string const attribute(f.attribute.begin(), f.attribute.end());
            JDF::KnownSchemaError const* known =
                JDF::lookup(JDF::kKnownDeprecations, JDF::ElementAttribute{name, attribute});
            // Has to end the test on null, because known is read just below.
            ASSERT_NE(known, nullptr) << f.path << "@" << f.attribute;
            EXPECT_EQ(f.severity, check::Severity::Expected);
            EXPECT_EQ(f.reason, known->reason);
            written.insert(element + "@" + f.attribute);
        }
        EXPECT_EQ(asOurs.warnings, 0u);
        Report const asOthers =
            withSchema().check(std::regex_replace(ours, agent, "AgentName=\"Other\""));
        std::vector<Finding> const others = deprecations(asOthers);
        ASSERT_EQ(others.size(), found.size()) << listed(asOthers);
        for (Finding const& f : others) EXPECT_EQ(f.severity, check::Severity::Warning);
        EXPECT_EQ(asOthers.warnings, found.size());
    }
    std::set<std::string> rows;
    for (JDF::KnownSchemaError const& known : JDF::kKnownDeprecations) {
        rows.insert(std::string(known.key.element.begin(), known.key.element.end()) + "@" +
                    std::string(known.key.attribute.begin(), known.key.attribute.end()));
    }
    // Compares both ways: a deprecation missing from the table and a row that neither example
    // writes each fail. A new row in the table thus needs an example that brings it about.
    EXPECT_EQ(written, rows);
}

// The check reference's table of the documents that the schema does not accept is the document
// layer's table of known errors: "<Element> without <Attribute>" for a missing attribute,
// "<Element> with <Attribute> not ..." for a value, one row each.
TEST(Check, TheCheckReferenceListsTheKnownErrorsOfTheDocumentLayer)
{
    std::string const doc = testsupport::readFile(fs::path(SOURCE_DIR) / "docs" / "checking.md");
    std::size_t const start = doc.find("## Documents that the schema does not accept");
    ASSERT_NE(start, std::string::npos);
    std::string const section = doc.substr(start, doc.find("\n## ", start + 1) - start);
    std::set<std::string> missing;
    std::set<std::string> values;
    std::regex const row(R"(\n\| (\w+) (without|with) (\w+)[^|]*\|)");
    for (std::sregex_iterator it(section.begin(), section.end(), row), end; it != end; ++it)
        ((*it)[2] == "without" ? missing : values).insert((*it)[1].str() + "/" + (*it)[3].str());
    auto const names = [](auto const& table) {
        std::set<std::string> found;
        for (JDF::KnownSchemaError const& known : table) {
            found.insert(std::string(known.key.element.begin(), known.key.element.end()) + "/" +
                         std::string(known.key.attribute.begin(), known.key.attribute.end()));
        }
        return found;
    };
    EXPECT_EQ(missing, names(JDF::kKnownSchemaErrors));
    EXPECT_EQ(values, names(JDF::kKnownValueErrors));
}

TEST(Check, FindingsBeyondTheListAreCountedNotListed)
{
    std::string document =
        R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="n1" Type="Product" Status="Waiting"><ResourcePool>)";
    // Taken from the limit itself, so the test keeps its meaning when the limit changes: the list
    // is filled and 500 findings are left over.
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

    // Warnings beyond the list count as warnings, not errors.
    if (!withSchema().hasSchema()) return;
    Report const warned = withSchema().check(
        std::regex_replace(document, std::regex("<Media "), "<Media HoleCount=\"1\" "));
    EXPECT_EQ(warned.findings.size(), check::kMaxListedFindings);
    EXPECT_EQ(warned.errors, resources);
    EXPECT_EQ(warned.warnings, resources);
    // Each Media now has two findings, an error for the missing link and a warning for HoleCount.
    // With the limit plus 500 resources and a full list, the limit plus 1000 findings are left
    // unlisted.
    EXPECT_EQ(warned.unlisted, 2 * resources - check::kMaxListedFindings);
}

// Many Parts of a resource of many partitions, each found only by walking the partitions' ranges:
// the check ends (the walks are bounded), and the Part that no partition holds, met first, is
// found.
TEST(Check, ManyPartsOfManyPartitionsAreChecked)
{
    // The partitions are 0 ~ 1, 2 ~ 3 and so on up to 5998 ~ 5999. The Parts ask for the odd pages
    // from 5999 down to 1, so each lies in a different partition, and they come in the opposite
    // order to the partitions.
    int const count = 3000;
    std::string partitions;
    std::string parts = R"(<Part RunIndex="999999"/>)";
    for (int i = 0; i < count; ++i) {
        partitions += "<DigitalPrintingParams RunIndex=\"" + std::to_string(2 * i) + " ~ " +
                      std::to_string(2 * i + 1) + "\"/>";
        parts += "<Part RunIndex=\"" + std::to_string(2 * (count - i) - 1) + "\"/>";
    }
    // The generated list has a partition 0 ~ 1 of its own; keeping this one would add a finding
    // for the duplicate.
    std::string document = replaced(kSound, R"(<DigitalPrintingParams RunIndex="0 ~ 1"/>)", "");
    // The second partition moves behind the generated ones, to 6000 ~ 6005, so that it overlaps
    // none of them. It is kept because its MediaRef is what uses m2.
    document = replaced(document, R"(<DigitalPrintingParams RunIndex="2 ~ 5">)",
                        partitions + R"(<DigitalPrintingParams RunIndex="6000 ~ 6005">)");
    document = replaced(document, R"(rRef="d1"/>)",
                        R"(rRef="d1">)" + parts + "</DigitalPrintingParamsLink>");
    Report const report = rulesOnly().check(document);
    ASSERT_EQ(report.findings.size(), 1u) << listed(report);
    EXPECT_NE(report.findings[0].message.find("RunIndex=\"999999\""), std::string::npos);
}

TEST(Check, OneCheckerServesSeveralThreads)
{
    // A document with a finding, so that the comparison has text to compare and not two empty
    // lists.
    std::string const document = withDanglingLink();
    std::string const reference = listed(withSchema().check(document));
    // Sized before the threads start and not changed in size afterwards. Each thread writes to its
    // own element, so the results need no lock; they are read after the threads have been joined.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results) {
        threads.emplace_back([&] {
            // Repeated to make checks overlap. The last of the five results is the one compared.
            for (int i = 0; i < 5; ++i) result = listed(withSchema().check(document));
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::string const& result : results) EXPECT_EQ(result, reference);
}

// Hostile input: a message, never a crash, a hang or a fetch.
TEST(Check, HostileDocumentsAreRefusedWithAMessage)
{
    // Looks random but is the same in each run. As 7919 is odd, any 256 bytes in a row hold each
    // byte value once, zero bytes and bytes that are not valid UTF-8 among them.
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
    // Entity a has 10 characters and each of b to j names its predecessor ten times, so j would
    // stand for 10 to the power of 10 characters, here inside an attribute value.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE JDF [\n <!ENTITY a \"aaaaaaaaaa\">\n";
    for (char e = 'b'; e <= 'j'; ++e) {
        laughs += std::string(" <!ENTITY ") + e + " \"";
        for (int i = 0; i < 10; ++i) laughs += std::string("&") + static_cast<char>(e - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" DescriptiveName=\"&j;\"/>\n";
    std::string deep;
    std::size_t const maxDepth = JDF::ReadLimits().maxDepth;
    // One element more than the reader's default limit, which is the smallest nesting that it
    // refuses. The number is read from ReadLimits so that the test follows a change of the limit.
    for (std::size_t i = 0; i <= maxDepth; ++i) deep += "<a>";
    for (std::size_t i = 0; i <= maxDepth; ++i) deep += "</a>";
    struct Case {
        char const* what;
        std::string document;
        char const* message;  // part of the reason
    };
    // An empty message matches any reason, so those cases ask only that there is one. The text
    // with the zero byte is given its length, 12, because a plain literal would end at that byte.
    Case const cases[] = {
        {"no bytes", "", ""},
        {"noise", noise, ""},
        {"a zero byte", std::string("<JDF>\0</JDF>", 12), ""},
        {"text that is not XML", "{not xml", ""},
        {"an unclosed element", "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\">", ""},
        {"deep nesting", deep, "nested deeper than"},
        // A DOCTYPE is refused before any entity is declared or expanded.
        {"entity expansion", laughs, "declares a document type"},
        {"an external entity",
         "<!DOCTYPE JDF [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<JDF "
         "xmlns=\"http://www.CIP4.org/JDFSchema_1_1\">&x;</JDF>",
         "declares a document type"},
        {"an external parameter entity",
         "<!DOCTYPE JDF [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/p.ent\"> %p;]>\n<JDF/>",
         "declares a document type"},
        {"an external DTD", "<!DOCTYPE JDF SYSTEM \"http://127.0.0.1:9/jdf.dtd\">\n<JDF/>",
         "declares a document type"},
        {"an entity naming a schema file",
         "<!DOCTYPE JDF [<!ENTITY x SYSTEM \"JDF.xsd\">]>\n<JDF>&x;</JDF>",
         "declares a document type"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (check::Checker const* checker : {&withSchema(), &rulesOnly()}) {
            try {
                Report const report = checker->check(c.document);
                // Reached when the checker took the document. The report is shown since it tells
                // how far the check went.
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

// A missing schema is no error of the checker: it is built, says why it has no schema and still
// applies the rules, which find the dangling link. The report repeats the reason, so a reader can
// tell a skipped pass from one without findings.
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

// The encoder and the checker agree: the document of any valid ticket has no finding beyond
// the expected ones.
TEST(Check, RandomValidTicketsEncodeToDocumentsWithoutErrors)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    fs::path const schema = fs::path(SOURCE_DIR) / "schema" / "ticket.schema.json";
    testsupport::RandomTickets tickets(nlohmann::json::parse(testsupport::readFile(schema)), 20261225);
    std::map<std::string, std::size_t> expected;  // by rule
    for (int i = 0; i < 300; ++i) {
        std::string const ticket = tickets.next().dump();
        SCOPED_TRACE(ticket);
        testsupport::Encoded const e = testsupport::encodeJson(ticket);
        ASSERT_TRUE(e.ok);
        Report const report = withSchema().check(e.xml);
        EXPECT_TRUE(report.ours);
        EXPECT_EQ(report.errors, 0u) << listed(report);
        // What it writes of earlier versions is known too.
        EXPECT_EQ(report.warnings, 0u) << listed(report);
        for (Finding const& f : report.findings) ++expected[check::ruleName(f.rule)];
    }
    // The tickets reach the forms that the encoder writes on purpose.
    EXPECT_GT(expected["schema"], 0u);
    EXPECT_GT(expected["run-index"], 0u);
    EXPECT_GT(expected["uri"], 0u);
    EXPECT_GT(expected["deprecated"], 0u);
}

// ---- jdfencode --check ----

namespace {

using Outcome = testsupport::ToolRunner::Outcome;

// A final line end does not make an empty last line, so the size is the number of lines printed.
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
    std::string const check = testsupport::checkFlag() + " ";
    struct Case {
        std::string arguments;
        std::string input;
        int status;
        char const* out;  // part of standard output
        char const* err;  // part of standard error
    };
    Case const cases[] = {
        {check + sound, "", 0, "sound.jdf: 0 errors, 0 expected", ""},
        {check + "-", kSound, 0, "standard input: 0 errors", ""},
        {check + full, "", 0, " expected", ""},
        {check + broken, "", 8,
         "/JDF/ResourceLinkPool/MediaLink@rRef: error: rRef \"m9\" names no ID", ""},
        {check + "-", "not xml", 2, "", "standard input: cannot be checked (line 1, column 1)"},
        {check + "/nonexistent/x.jdf", "", 2, "", "cannot read /nonexistent/x.jdf"},
        {check + "-", "{\"misc\": {\"plexity\": \"Duplx\"}}", 2, "", "misc.plexity: unknown value"},
        {"--check", "", 2, "", "FILE is required"},
        {"--check --format yaml " + sound, "", 2, "", "--format"},
        {"--schema /tmp " + sound, "", 2, "", "--check"},
        {"--check -o out.jdf " + sound, "", 2, "", "excludes"},
        {"--check --schema /nonexistent " + sound, "", 2, "",
         "--schema /nonexistent: no /nonexistent/JDF.xsd"},
        {check + "--max-input-size 1 -", std::string(1024 * 1024 + 1, ' '), 2, "",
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
        R"(\d+:\d+: /JDF(/[A-Za-z:]+(\[\d+\])?)*(@[A-Za-z]+)?: (error|expected|warning): .+)");
    // The last line is the summary and is left out of the pattern. The size of at least 2 asserted
    // above means that at least one finding is matched.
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
    // Status 8 again: leaving the schema out does not soften what the rules find.
    Outcome const skipped = tool.run("--check --no-schema " + broken);
    EXPECT_EQ(skipped.status, 8);
    EXPECT_NE(skipped.out.find(
                  "1 error, 0 expected; schema pass skipped (--no-schema: the rules alone)"),
              std::string::npos)
        << skipped.out;
}

// Warnings are counted in the summary, text and JSON, and leave the exit status at 0.
TEST(CheckCli, WarningsAreCountedAndAreNoErrors)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    testsupport::ToolRunner tool;
    std::string const file =
        tool.write("old.jdf", replaced(kSound, R"(<Media Class="Consumable" ID="m1")",
                                       R"(<Media Class="Consumable" HoleCount="2" ID="m1")"))
            .string();
    Outcome const text = tool.run("--check " + file);
    EXPECT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_NE(text.out.find("/JDF/ResourcePool/Media[1]@HoleCount: warning: the attribute "
                            "HoleCount is deprecated"),
              std::string::npos)
        << text.out;
    // The number of warnings follows the expected findings in the summary; the schema part comes
    // after the semicolon.
    EXPECT_NE(text.out.find("old.jdf: 0 errors, 0 expected, 1 warning; "), std::string::npos)
        << text.out;
    Outcome const json = tool.run("--check --format json " + file);
    EXPECT_EQ(json.status, 0) << json.out << json.err;
    std::vector<std::string> const objects = lines(json.out);
    // One line for the finding and one for the summary.
    ASSERT_EQ(objects.size(), 2u) << json.out;
    nlohmann::json const finding = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(finding["severity"], "warning");
    EXPECT_EQ(finding["rule"], "deprecated");
    nlohmann::json const summary = nlohmann::json::parse(objects[1]);
    EXPECT_EQ(summary["errors"], 0);
    EXPECT_EQ(summary["warnings"], 1);
}

TEST(CheckCli, JsonFormatIsOneObjectPerLine)
{
    testsupport::ToolRunner tool;
    // Two faults in one document: the partition "5 ~ 2" in the resource pool and the dangling rRef
    // in the link pool after it.
    std::string const broken =
        tool.write("broken.jdf", replaced(withDanglingLink(), "2 ~ 5", "5 ~ 2")).string();
    // Without the schema: its pass would add the validator's view of the dangling rRef.
    Outcome const r = tool.run("--check --no-schema --format json " + broken);
    EXPECT_EQ(r.status, 8) << r.err;
    std::vector<nlohmann::json> objects;
    for (std::string const& line : lines(r.out)) objects.push_back(nlohmann::json::parse(line));
    // Two findings in document order, then the summary as the last object.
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
