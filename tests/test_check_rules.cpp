// The checker on the forms of other systems' documents: what JDF allows gives no finding (a
// foreign process, foreign elements, Identical partitions, an older Version), and the rules of
// processes and pools find what they look for (the scope of links, the links that a process
// takes and needs, the ColorPool's colors), each with a clean counterpart; a check that people
// read: one finding per fault, value errors in words, the expected findings hidden on request.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CheckSupport.h"
#include "EncoderTestSupport.h"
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

// A node of a Type with its resources and links.
std::string node(std::string const& attributes, std::string const& resources,
                 std::string const& links, std::string const& children = "")
{
    return R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" xmlns:HDM="urn:hdm" ID="n1" )"
           R"(JobPartID="p1" Status="Waiting" Version="1.5" )" +
           attributes + "><ResourcePool>" + resources + "</ResourcePool><ResourceLinkPool>" +
           links + "</ResourceLinkPool>" + children + "</JDF>";
}

std::string const kRunList = R"(<RunList Class="Parameter" ID="r1" Status="Available"/>)";
std::string const kMedia = R"(<Media Class="Consumable" ID="m1" Status="Available"/>)";
std::string const kExposed =
    R"(<ExposedMedia Class="Handling" ID="e1" Status="Available"><MediaRef rRef="m1"/></ExposedMedia>)";

// An ImageSetting node: its RunList and Media in, its ExposedMedia out.
std::string imageSetting(std::string const& more = "", std::string const& moreLinks = "")
{
    return node(R"(Type="ImageSetting")", kRunList + kMedia + kExposed + more,
                R"(<RunListLink Usage="Input" rRef="r1"/><MediaLink Usage="Input" rRef="m1"/>)"
                R"(<ExposedMediaLink Usage="Output" rRef="e1"/>)" +
                    moreLinks);
}

// A resource of partitions by signature and sheet; the second signature is Identical to the
// first and has no sheets of its own.
std::string const kIdentical =
    R"(<ExposedMedia Class="Handling" ID="x1" PartIDKeys="SignatureName SheetName" Status="Available">)"
    R"(<ExposedMedia SignatureName="S1"><ExposedMedia SheetName="Sh1"/></ExposedMedia>)"
    R"(<ExposedMedia SignatureName="S2"><Identical><Part SignatureName="S1"/></Identical>)"
    R"(</ExposedMedia></ExposedMedia>)";

std::vector<Finding> ofRule(Report const& report, Rule rule)
{
    std::vector<Finding> found;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(found),
                 [&](Finding const& f) { return f.rule == rule; });
    return found;
}

std::vector<Finding> ofRules(Report const& report)
{
    std::vector<Finding> found;
    std::copy_if(report.findings.begin(), report.findings.end(), std::back_inserter(found),
                 [](Finding const& f) { return f.pass == check::Pass::Rules; });
    return found;
}

}  // namespace

// What other systems write and JDF allows: no finding of the rules, with the schema or without.
TEST(CheckRules, WhatOtherSystemsWriteAndJDFAllowsHasNoFindings)
{
    struct Case {
        char const* what;
        std::string document;
    };
    Case const cases[] = {
        {"a CombinedProcessIndex of a process of another namespace",
         node(R"(Type="Combined" Types="ImageSetting HDM:InkConsumptionCalculation")",
              kRunList + kMedia + kExposed +
                  R"(<ImageSetterParams Class="Parameter" ID="i1" Status="Available"/>)",
              R"(<RunListLink Usage="Input" rRef="r1"/><MediaLink Usage="Input" rRef="m1"/>)"
              R"(<ExposedMediaLink Usage="Output" rRef="e1"/>)"
              R"(<ImageSetterParamsLink CombinedProcessIndex="0 1" Usage="Input" rRef="i1"/>)")},
        {"a URL of another namespace's element",
         imageSetting("", R"(<HDM:Info URL="a b.pdf"/>)")},
        {"a Part that selects a partition through Identical",
         imageSetting(kIdentical, R"(<ExposedMediaLink Usage="Output" rRef="x1">)"
                                  R"(<Part SignatureName="S2" SheetName="Sh1"/></ExposedMediaLink>)")},
        {"a link to a resource of the parent's pool",
         node(R"(Type="ProcessGroup")", kRunList + kMedia, "",
              R"(<JDF ID="n2" JobPartID="p2" Status="Waiting" Type="ImageSetting">)"
              "<ResourcePool>" + kExposed + "</ResourcePool><ResourceLinkPool>"
              R"(<RunListLink Usage="Input" rRef="r1"/><MediaLink Usage="Input" rRef="m1"/>)"
              R"(<ExposedMediaLink Usage="Output" rRef="e1"/></ResourceLinkPool></JDF>)")},
        {"a ColorPool of the separations used",
         imageSetting(R"(<ColorPool Class="Parameter" ID="c1" Status="Available">)"
                      R"(<Color Name="Spot 1"/></ColorPool>)"
                      R"(<ColorantControl Class="Parameter" ID="cc1" Status="Available">)"
                      R"(<ColorPoolRef rRef="c1"/><ColorantParams><SeparationSpec Name="Spot 1"/>)"
                      R"(<SeparationSpec Name="Cyan"/></ColorantParams></ColorantControl>)",
                      R"(<ColorantControlLink Usage="Input" rRef="cc1"/>)")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        for (check::Checker const* checker : {&withSchema(), &rulesOnly()}) {
            Report const report = checker->check(c.document);
            EXPECT_TRUE(ofRules(report).empty()) << listed(report);
        }
    }
}

// A JDF 1.2 document, which the 1.5 schema takes: checked against it, and warned that it was.
TEST(CheckRules, AnOlderVersionThatTheSchemaTakesIsAWarning)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    Report const report =
        withSchema().check(replaced(imageSetting(), R"(Version="1.5")", R"(Version="1.2")"));
    std::vector<Finding> const found = ofRule(report, Rule::Version);
    ASSERT_EQ(found.size(), 1u) << listed(report);
    EXPECT_EQ(found[0].severity, check::Severity::Warning);
    EXPECT_EQ(found[0].message,
              "Version \"1.2\" is checked against the schema of JDF 1.5, which takes it (there is "
              "no schema of that version here)");
    EXPECT_EQ(report.errors, 0u) << listed(report);
}

// Each rule of processes and pools: its finding in a small document of that shape.
TEST(CheckRules, TheRulesOfProcessesAndPoolsFindWhatTheyLookFor)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    struct Case {
        char const* what;
        std::string document;
        Rule rule;
        char const* path;
        char const* message;  // part of it
        check::Severity severity;
    };
    Case const cases[] = {
        {"a link to a resource of a child node's pool",
         node(R"(Type="ProcessGroup")", "", R"(<RunListLink Usage="Input" rRef="r1"/>)",
              R"(<JDF ID="n2" JobPartID="p2" Status="Waiting" Type="ImageSetting">)"
              "<ResourcePool>" + kRunList + kMedia + kExposed + "</ResourcePool><ResourceLinkPool>"
              R"(<RunListLink Usage="Input" rRef="r1"/><MediaLink Usage="Input" rRef="m1"/>)"
              R"(<ExposedMediaLink Usage="Output" rRef="e1"/></ResourceLinkPool></JDF>)"),
         Rule::LinkScope, "/JDF/ResourceLinkPool/RunListLink",
         "rRef \"r1\" names a resource of a node that neither holds this one nor is it: "
         "/JDF/JDF/ResourcePool/RunList",
         check::Severity::Error},
        {"a link that the process does not take",
         imageSetting(R"(<FoldingParams Class="Parameter" ID="f1" Status="Available"/>)",
                      R"(<FoldingParamsLink Usage="Input" rRef="f1"/>)"),
         Rule::ProcessLink, "/JDF/ResourceLinkPool/FoldingParamsLink",
         "the process ImageSetting takes no FoldingParamsLink", check::Severity::Error},
        {"a link of a Usage that the process does not take",
         replaced(imageSetting(), R"(<MediaLink Usage="Input")", R"(<MediaLink Usage="Output")"),
         Rule::ProcessLink, "/JDF/ResourceLinkPool/MediaLink",
         "the process ImageSetting takes no MediaLink of Usage Output", check::Severity::Error},
        {"a separation without a Color of the ColorPool",
         imageSetting(R"(<ColorPool Class="Parameter" ID="c1" Status="Available">)"
                      R"(<Color Name="Spot 1"/></ColorPool>)"
                      R"(<ColorantControl Class="Parameter" ID="cc1" Status="Available">)"
                      R"(<ColorPoolRef rRef="c1"/><ColorantParams><SeparationSpec Name="Spot 1"/>)"
                      R"(<SeparationSpec Name="Spot 2"/></ColorantParams></ColorantControl>)",
                      R"(<ColorantControlLink Usage="Input" rRef="cc1"/>)"),
         Rule::ColorPool, "/JDF/ResourcePool/ColorantControl/ColorantParams/SeparationSpec[2]",
         "the separation \"Spot 2\" has no Color in the ColorPool", check::Severity::Warning},
        {"a Color of the ColorPool that no separation uses",
         imageSetting(R"(<ColorPool Class="Parameter" ID="c1" Status="Available">)"
                      R"(<Color Name="Spot 1"/><Color Name="Spot 2"/></ColorPool>)"
                      R"(<ColorantControl Class="Parameter" ID="cc1" Status="Available">)"
                      R"(<ColorPoolRef rRef="c1"/><ColorantParams><SeparationSpec Name="Spot 1"/>)"
                      R"(</ColorantParams></ColorantControl>)",
                      R"(<ColorantControlLink Usage="Input" rRef="cc1"/>)"),
         Rule::ColorPool, "/JDF/ResourcePool/ColorPool/Color[2]",
         "the Color \"Spot 2\" is a separation that nothing uses", check::Severity::Warning},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Report const report = withSchema().check(c.document);
        std::vector<Finding> const rules = ofRules(report);
        ASSERT_EQ(rules.size(), 1u) << listed(report);
        EXPECT_EQ(rules[0].rule, c.rule) << listed(report);
        EXPECT_EQ(rules[0].path, c.path);
        EXPECT_NE(rules[0].message.find(c.message), std::string::npos) << rules[0].message;
        EXPECT_EQ(rules[0].severity, c.severity);
    }
}

// With CheckOptions::complete: the links that a process needs and its node lacks, in a node of
// one process and in a Combined node (by CombinedProcessIndex); none without the option.
TEST(CheckRules, CompletenessFindsTheLinksThatAProcessNeeds)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    check::CheckOptions complete;
    complete.complete = true;
    EXPECT_TRUE(ofRules(withSchema().check(imageSetting(), complete)).empty());
    std::string const lacking = replaced(imageSetting(), R"(<MediaLink Usage="Input" rRef="m1"/>)",
                                         "");
    Report const report = withSchema().check(replaced(lacking, kMedia, ""), complete);
    std::vector<Finding> const found = ofRule(report, Rule::Complete);
    ASSERT_EQ(found.size(), 1u) << listed(report);
    EXPECT_EQ(found[0].path, "/JDF");
    EXPECT_EQ(found[0].message,
              "the process ImageSetting needs a MediaLink of Usage Input, which the node lacks");
    EXPECT_TRUE(ofRule(withSchema().check(lacking), Rule::Complete).empty());
    // In a Combined node the link of another process does not count.
    std::string const combined = replaced(
        replaced(imageSetting(), R"(Type="ImageSetting")",
                 R"(Type="Combined" Types="ImageSetting Folding")"),
        R"(<MediaLink Usage="Input")", R"(<MediaLink CombinedProcessIndex="1" Usage="Input")");
    std::vector<Finding> const inCombined = ofRule(withSchema().check(combined, complete), Rule::Complete);
    ASSERT_FALSE(inCombined.empty());
    EXPECT_NE(inCombined[0].message.find("the process ImageSetting (Types 0) needs a MediaLink"),
              std::string::npos)
        << inCombined[0].message;
}

// The encoder's documents with --complete: the links that it leaves out on purpose are expected,
// with their reasons, and nothing else is found.
TEST(CheckRules, TheEncodersDocumentsAreCompleteButForTheExpectedGaps)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    check::CheckOptions complete;
    complete.complete = true;
    for (auto const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        testsupport::Encoded const e =
            testsupport::encodeJson(testsupport::readFile(entry.path()));
        ASSERT_TRUE(e.ok);
        Report const report = withSchema().check(e.xml, complete);
        EXPECT_EQ(report.errors, 0u) << listed(report);
        EXPECT_EQ(report.warnings, 0u) << listed(report);
        for (Finding const& f : ofRule(report, Rule::Complete)) EXPECT_FALSE(f.reason.empty());
    }
}

// A dangling rRef is one finding, the rule's at its element: the validator's finding of the same
// ID at the end of the document is dropped, whether the document is validated whole or in
// slices. An IDREF that is no rRef keeps the validator's finding.
TEST(CheckRules, ADanglingRRefIsOneFindingAtItsElement)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    std::string const dangling = replaced(imageSetting(), R"(<MediaLink Usage="Input" rRef="m1"/>)",
                                          R"(<MediaLink Usage="Input" rRef="m9"/>)");
    for (std::size_t const slice : {std::size_t(0), std::size_t(1)}) {
        SCOPED_TRACE(slice == 0 ? "whole" : "sliced");
        check::testing::setSliceBytes(slice);
        Report const report = withSchema().check(dangling);
        check::testing::setSliceBytes(0);
        ASSERT_EQ(report.findings.size(), 1u) << listed(report);
        EXPECT_EQ(report.findings[0].rule, Rule::RefTarget);
        EXPECT_EQ(report.findings[0].path, "/JDF/ResourceLinkPool/MediaLink");
        EXPECT_EQ(report.errors, 1u);
    }
    Report const other = withSchema().check(
        replaced(imageSetting(), R"(<MediaLink Usage="Input" rRef="m1"/>)",
                 R"(<MediaLink Usage="Input" rRef="m1" rSubRef="q9"/>)"));
    ASSERT_EQ(other.findings.size(), 1u) << listed(other);
    EXPECT_EQ(other.findings[0].message, "ID attribute 'q9' is referenced but was never declared");
}

// --errors lists errors and warnings only; the summary still counts the expected findings, and
// says that they are not shown (text), or counts them (JSON).
TEST(CheckRules, ErrorsOnlyHidesTheExpectedFindings)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    testsupport::Encoded const e = testsupport::encodeJson(
        testsupport::readFile(fs::path(EXAMPLES_DIR) / "full.json"));
    ASSERT_TRUE(e.ok);
    testsupport::ToolRunner tool;
    std::string const file =
        tool.write("broken.jdf", replaced(e.xml, R"(Weight="150")", R"(Weight="heavy")")).string();
    testsupport::ToolRunner::Outcome const all = tool.run("--check " + file);
    EXPECT_NE(all.out.find(": expected: "), std::string::npos) << all.out;
    testsupport::ToolRunner::Outcome const text = tool.run("--check --errors " + file);
    EXPECT_EQ(text.status, 8) << text.err;
    EXPECT_EQ(text.out.find(": expected: "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("@Weight: error: "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("broken.jdf: 1 error, " + std::to_string(
                                withSchema().check(e.xml).expected) + " expected (not shown);"),
              std::string::npos)
        << text.out;
    testsupport::ToolRunner::Outcome const json =
        tool.run("--check --errors --format json " + file);
    EXPECT_EQ(json.status, 8) << json.err;
    std::istringstream lines(json.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(objects.size(), 2u) << json.out;
    EXPECT_EQ(objects[0]["severity"], "error");
    EXPECT_GT(objects[1]["expected"], 0);
}

// A value that its type in the schema does not take: the message says what the type takes and
// what the document gave, for the common types of JDF's attributes; where a type cannot be put in
// words (a length of its own), the validator's text stands.
TEST(CheckRules, ValueErrorsSayWhatWasExpectedAndWhatWasGiven)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    struct Case {
        char const* attribute;
        char const* value;
        char const* message;  // its start
    };
    // A name longer than the schema's JDF names may be, which the built-in name type takes.
    static char const kLongName[] =
        "n123456789012345678901234567890123456789012345678901234567890123";
    Case const cases[] = {
        {"Amount", "heavy", "Amount: expected a number, got 'heavy'"},
        {"SkipIndex", "1.5", "SkipIndex: expected an integer, -INF or INF, got '1.5'"},
        {"Locked", "yes", "Locked: expected true or false, got 'yes'"},
        {"Status", "Availble",
         "Status: 'Availble' is not one of Available, Complete, Draft, InUse, Incomplete, "
         "Rejected, Unavailable"},
        {"UpdateID", "a b", "UpdateID: expected a name (letters, digits, '.', '-', '_', ':'; no "
                            "blanks), got 'a b'"},
        {"Dimension", "1 x", "Dimension: expected a list of 2 numbers, got '1 x'"},
        {"Dimension", "1 2 3", "Dimension: expected a list of 2 numbers, got '1 2 3'"},
        {"UpdateID", "", "UpdateID: expected a name (letters, digits, '.', '-', '_', ':'; no "
                         "blanks), got ''"},
        {"UpdateID", kLongName, "attribute 'UpdateID': "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
        std::string const status =
            std::string(c.attribute) == "Status" ? "" : R"( Status="Available")";
        std::string const media = R"(<Media Class="Consumable" ID="m1")" + status + " " +
                                  c.attribute + "=\"" + c.value + "\"/>";
        Report const report = withSchema().check(replaced(imageSetting(), kMedia, media));
        ASSERT_FALSE(report.findings.empty());
        EXPECT_EQ(report.findings[0].attribute, c.attribute) << listed(report);
        EXPECT_EQ(report.findings[0].message.find(c.message), 0u) << listed(report);
    }
    Report const stamped = withSchema().check(
        replaced(imageSetting(), "</ResourceLinkPool>",
                 R"(</ResourceLinkPool><AuditPool><Created TimeStamp="today"/></AuditPool>)"));
    ASSERT_EQ(stamped.findings.size(), 1u) << listed(stamped);
    EXPECT_EQ(stamped.findings[0].message,
              "TimeStamp: expected a date and time (2026-01-31T09:30:00+01:00), -INF or INF, "
              "got 'today'");
}

// An element's type follows from its parent's type where the schema's content models tell it:
// the LayoutElement of a Layout's MarkObject (which the global MarkObject's declaration
// deprecates, and a MarkObject of the older type does not) is deprecated in JDF 1.5, not in
// 1.3; its DeviceMark is not.
TEST(CheckRules, DeprecationsFollowTheTypeThatTheParentGives)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    auto const layout = [](std::string const& version, std::string const& mark) {
        return R"(<JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" ID="n1" JobPartID="p1" )"
               R"(Status="Waiting" Type="Product" Version=")" +
               version +
               R"("><ResourcePool><Layout Class="Parameter" ID="l1" Status="Available">)"
               R"(<MarkObject CTM="1 0 0 1 0 0" Ord="0">)" +
               mark +
               R"(</MarkObject></Layout></ResourcePool><ResourceLinkPool>)"
               R"(<LayoutLink Usage="Input" rRef="l1"/></ResourceLinkPool></JDF>)";
    };
    struct Case {
        char const* what;
        std::string document;
        char const* path;  // of the one deprecation; null for none
    };
    Case const cases[] = {
        {"a LayoutElement in JDF 1.5", layout("1.5", "<LayoutElement/>"),
         "/JDF/ResourcePool/Layout/MarkObject/LayoutElement"},
        {"a LayoutElement in JDF 1.3", layout("1.3", "<LayoutElement/>"), nullptr},
        {"a DeviceMark in JDF 1.5", layout("1.5", "<DeviceMark/>"), nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Report const report = withSchema().check(c.document);
        std::vector<Finding> const found = ofRule(report, Rule::Deprecated);
        EXPECT_EQ(report.errors, 0u) << listed(report);
        if (c.path == nullptr) {
            EXPECT_TRUE(found.empty()) << listed(report);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << listed(report);
        EXPECT_EQ(found[0].path, c.path);
        EXPECT_EQ(found[0].severity, check::Severity::Warning);
        EXPECT_EQ(found[0].message.rfind("the element LayoutElement of MarkObject is deprecated: "
                                         "JDF 1.3 is the last version that has it",
                                         0),
                  0u)
            << found[0].message;
    }
}

// With CheckOptions::complete: the children that an element's constraints need, by its type;
// a child's Ref stands for it, a partitioned resource is not judged, and none without the option.
TEST(CheckRules, CompletenessFindsTheChildrenThatAnElementNeeds)
{
    if (!withSchema().hasSchema()) GTEST_SKIP() << "no JDF schema";
    check::CheckOptions complete;
    complete.complete = true;
    std::string const bare = replaced(imageSetting(), R"(<MediaRef rRef="m1"/>)", "");
    struct Case {
        char const* what;
        std::string document;
        char const* message;  // of the one finding; null for none
    };
    Case const cases[] = {
        {"an ExposedMedia of no Media", bare,
         "the element ExposedMedia needs a Media, which it lacks"},
        {"an ExposedMedia of a MediaRef", imageSetting(), nullptr},
        {"an ExposedMedia of a Media",
         replaced(bare, R"(Status="Available"></ExposedMedia>)",
                  R"(Status="Available"><Media/></ExposedMedia>)"),
         nullptr},
        {"a partitioned ExposedMedia of no Media",
         imageSetting(kIdentical, R"(<ExposedMediaLink Usage="Output" rRef="x1">)"
                                  R"(<Part SignatureName="S1" SheetName="Sh1"/></ExposedMediaLink>)"),
         nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Report const report = withSchema().check(c.document, complete);
        std::vector<Finding> const found = ofRule(report, Rule::Complete);
        if (c.message == nullptr) {
            EXPECT_TRUE(found.empty()) << listed(report);
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << listed(report);
        EXPECT_EQ(found[0].path, "/JDF/ResourcePool/ExposedMedia");
        EXPECT_EQ(found[0].message, c.message);
    }
    EXPECT_TRUE(ofRule(withSchema().check(bare), Rule::Complete).empty());
}
