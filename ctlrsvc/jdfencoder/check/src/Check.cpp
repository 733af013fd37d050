#include "jdfcheck/Check.h"
#include "jdfcheck/CheckTesting.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLValidityCodes.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "DocumentScan.h"
#include "Schema.h"
#include "Slices.h"
#include "Tables.h"
#include "Versions.h"
#include "jdf/Read.h"
#include "jdf/Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {

using JDF::toUtf8;

namespace {

struct Name {
    Rule key;
    char const* name;
};

constexpr Name kRuleNames[] = {
    {Rule::Schema, "schema"},
    {Rule::UniqueId, "unique-id"},
    {Rule::RefTarget, "ref-target"},
    {Rule::LinkTarget, "link-target"},
    {Rule::Unlinked, "unlinked"},
    {Rule::CombinedProcessIndex, "combined-process-index"},
    {Rule::PartitionKeys, "partition-keys"},
    {Rule::DuplicatePartition, "duplicate-partition"},
    {Rule::RunIndex, "run-index"},
    {Rule::Version, "version"},
    {Rule::Uri, "uri"},
    {Rule::PartSelection, "part-selection"},
    {Rule::Deprecated, "deprecated"},
    {Rule::LinkScope, "link-scope"},
    {Rule::ProcessLink, "process-link"},
    {Rule::ColorPool, "color-pool"},
    {Rule::Complete, "complete"},
};

struct SeverityName {
    Severity key;
    char const* name;
};

constexpr SeverityName kSeverityNames[] = {
    {Severity::Error, "error"},
    {Severity::Expected, "expected"},
    {Severity::Warning, "warning"},
};

}  // namespace

char const* ruleName(Rule rule)
{
    return detail::lookup(kRuleNames, rule)->name;
}

char const* severityName(Severity severity)
{
    return detail::lookup(kSeverityNames, severity)->name;
}

char const* passName(Pass pass)
{
    return pass == Pass::Schema ? "schema" : "rules";
}

Unreadable::Unreadable(std::string const& message, std::uint64_t line, std::uint64_t column)
    : std::runtime_error(message), line_(line), column_(column)
{
}

std::string installedSchemaDirectory()
{
    return detail::installedSchemaDirectory();
}

std::string defaultSchemaDirectory()
{
    char const* dir = std::getenv("JDFENC_SCHEMA_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    std::string const installed = installedSchemaDirectory();
    return detail::schemaVersions(installed).empty() ? std::string() : installed;
}

void compileGrammar(std::string const& schemaDirectory, std::string const& file)
{
    detail::compileGrammarFile(schemaDirectory, file);
}

Checker::Checker(std::string const& schemaDirectory) : directory_(schemaDirectory)
{
    detail::ensureXerces();
    if (directory_.empty()) {
        schemaProblem_ = "no schema directory";
        return;
    }
    versions_ = detail::schemaVersions(directory_);
    if (versions_.empty()) {
        schema_ = detail::loadSchema(directory_, schemaProblem_);
    }
}

Checker::~Checker() = default;

bool Checker::hasSchema() const
{
    return schema_ != nullptr || !versions_.empty();
}

namespace {

namespace xml = XERCES_CPP_NAMESPACE;
using Work = detail::DocumentScan::Work;

// A document is validated in slices on threads of their own when its pool children make at
// least two slices of this many bytes; at most kMaxSlices of them.
constexpr std::size_t kSliceBytes = 512 * 1024;
// The JDF version that the encoder writes.
constexpr char kEncoderVersion[] = "1.5";
constexpr unsigned kMaxSlices = 8;
thread_local std::size_t sliceBytes = kSliceBytes;


// Reads a document through one scan, validating against the schema when one is given.
// Throws Unreadable.
void scanSource(xml::InputSource const& source, detail::DocumentScan& scan,
                LoadedSchema const* schema)
{
    bool const validate = schema != nullptr;
    detail::EntityGate gate("");
    std::unique_ptr<xml::SAX2XMLReader> reader =
        detail::makeReader(validate ? schema->pool.get() : nullptr, gate);
    reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, validate);
    reader->setFeature(xml::XMLUni::fgXercesDynamic, false);
    reader->setFeature(xml::XMLUni::fgXercesSchema, validate);
    reader->setFeature(xml::XMLUni::fgXercesUseCachedGrammarInParse, validate);
    reader->setFeature(xml::XMLUni::fgXercesIdentityConstraintChecking, false);
    reader->setContentHandler(&scan);
    scan.setReader(reader.get());
    reader->setErrorHandler(&scan);

    // A refused entity reads as empty, and whatever follows from that is not the document's
    // fault: the refusal is what is reported.
    auto const unreadable = [&](std::string const& message, std::uint64_t line,
                                std::uint64_t column) {
        return gate.refused().empty() ? Unreadable(message, line, column)
                                      : Unreadable(gate.refused(), 0, 0);
    };
    try {
        try {
            reader->parse(source);
        } catch (Unreadable const&) {
            throw;
        } catch (xml::XMLException const&) {
            // Thrown while the scanner still stands where it failed.
            JDF::rethrowAsReadError(scan.line(), scan.column());
        } catch (...) {
            JDF::rethrowAsReadError();
        }
    } catch (Unreadable const& e) {
        throw unreadable(e.what(), e.line(), e.column());
    } catch (JDF::ReadError const& e) {
        throw unreadable(e.reasonText(), e.line(), e.column());
    }
    if (!gate.refused().empty()) throw unreadable("", 0, 0);
}

void scanDocument(std::string_view document, detail::DocumentScan& scan, LoadedSchema const* schema)
{
    xml::MemBufInputSource const source(reinterpret_cast<XMLByte const*>(document.data()),
                                        document.size(), "document");
    scanSource(source, scan, schema);
}

// Adds the findings of another report, keeping document order (into's first where both have
// one at the same place) and the limit of the list.
void merge(Report& into, Report&& from)
{
    std::vector<Finding> findings;
    findings.reserve(into.findings.size() + from.findings.size());
    std::merge(std::make_move_iterator(into.findings.begin()),
               std::make_move_iterator(into.findings.end()),
               std::make_move_iterator(from.findings.begin()),
               std::make_move_iterator(from.findings.end()), std::back_inserter(findings),
               [](Finding const& a, Finding const& b) {
                   return a.line != b.line ? a.line < b.line : a.column < b.column;
               });
    into.errors += from.errors;
    into.expected += from.expected;
    into.warnings += from.warnings;
    into.unlisted += from.unlisted;
    if (findings.size() > kMaxListedFindings) {
        into.unlisted += findings.size() - kMaxListedFindings;
        findings.resize(kMaxListedFindings);
    }
    into.findings = std::move(findings);
}

// The ID of an IDREF that the validator found no ID for (the first quoted text of its
// message); "" for any other finding.
std::string undeclaredId(Finding const& finding)
{
    if (finding.code != xml::XMLValid::IDNotDeclared) return std::string();
    std::size_t const start = finding.message.find('\'');
    std::size_t const end = start == std::string::npos ? start : finding.message.find('\'', start + 1);
    return end == std::string::npos ? std::string() : finding.message.substr(start + 1, end - start - 1);
}

bool sameFinding(Finding const& a, Finding const& b)
{
    return a.line == b.line && a.column == b.column && a.severity == b.severity &&
           a.path == b.path && a.attribute == b.attribute && a.message == b.message;
}

// A dangling rRef is one fault: the rules name it at its element, so the validator's finding of
// the same ID (at the end of the document) is dropped.
void dropDanglingRefs(Report& report, std::vector<detail::Text> const& dangling)
{
    auto const same = [&](Finding const& finding) {
        std::string const id = undeclaredId(finding);
        return !id.empty() &&
               std::any_of(dangling.begin(), dangling.end(), [&](detail::Text const& ref) {
                   return toUtf8(ref.c_str()) == id;
               });
    };
    for (Finding const& finding : report.findings) {
        if (same(finding)) --detail::tally(report, finding.severity);
    }
    report.findings.erase(std::remove_if(report.findings.begin(), report.findings.end(), same),
                          report.findings.end());
}

Report listing(std::vector<Finding> findings)
{
    Report report;
    for (Finding const& finding : findings) ++detail::tally(report, finding.severity);
    report.findings = std::move(findings);
    return report;
}

using Scans = std::vector<std::unique_ptr<detail::DocumentScan>>;

// Validates each slice on a thread of its own (the first on the calling one); none when one
// of them cannot be read.
Scans validateSlices(std::string_view document, std::vector<detail::Slice> const& slices,
                     LoadedSchema const& schema)
{
    Scans scans;
    for (detail::Slice const& slice : slices)
        scans.push_back(std::make_unique<detail::DocumentScan>(Work::SchemaErrors, std::string(),
                                                               &slice.counts));
    auto const validate = [&](std::size_t s) {
        detail::SliceSource const source(document, slices[s]);
        try {
            scanSource(source, *scans[s], &schema);
            return true;
        } catch (Unreadable const&) {
            return false;
        }
    };
    std::vector<std::future<bool>> others;
    for (std::size_t s = 1; s < slices.size(); ++s)
        others.push_back(std::async(std::launch::async, validate, s));
    bool readable = validate(0);
    for (std::future<bool>& other : others) readable = other.get() && readable;
    if (!readable) scans.clear();
    return scans;
}

// The findings of the slices as a validation of the whole document gives them: the own ones
// of every slice, the shared ones once, and of the IDREFs that a slice found no ID for those
// whose ID no slice holds. None where slices cannot stand for the whole document: slices that
// disagree about the text they share, an ID in two slices' own children, or more than one
// IDREF without an ID (the validator's order of those is its own).
std::optional<Report> joinSlices(Scans const& scans, bool ours)
{
    std::map<std::string, std::size_t> owner;  // ID -> slice
    for (std::size_t s = 0; s < scans.size(); ++s) {
        for (detail::Text const& id : scans[s]->ownIds()) {
            if (owner.try_emplace(toUtf8(id.c_str()), s).first->second != s) return std::nullopt;
        }
    }
    std::optional<std::vector<Finding>> shared;
    std::map<std::string, Finding> undeclared;
    for (auto const& scan : scans) {
        Report part = scan->finish(ours, detail::DocumentScan::Part::Shared);
        std::vector<Finding> kept;
        for (Finding& finding : part.findings) {
            std::string const id = undeclaredId(finding);
            if (id.empty()) {
                kept.push_back(std::move(finding));
            } else if (owner.count(id) == 0) {
                undeclared.try_emplace(id, std::move(finding));
            }
        }
        if (!shared) {
            shared = std::move(kept);
        } else if (!std::equal(shared->begin(), shared->end(), kept.begin(), kept.end(),
                               sameFinding)) {
            return std::nullopt;
        }
    }
    if (undeclared.size() > 1) return std::nullopt;
    Report report = listing(std::move(*shared));
    for (auto& [id, finding] : undeclared) merge(report, listing({std::move(finding)}));
    for (auto const& scan : scans)
        merge(report, scan->finish(ours, detail::DocumentScan::Part::Own));
    return report;
}

}  // namespace

namespace testing {

void setSliceBytes(std::size_t bytes)
{
    sliceBytes = bytes == 0 ? kSliceBytes : bytes;
}

}  // namespace testing

namespace {

// The version whose schema a document is checked against: its own, else the encoder's, else
// the newest.
std::string const& chooseVersion(std::vector<std::string> const& versions,
                                 std::string const& documentVersion)
{
    for (std::string const& wanted : {documentVersion, std::string(kEncoderVersion)}) {
        auto const found = std::find(versions.begin(), versions.end(), wanted);
        if (found != versions.end()) return *found;
    }
    return versions.back();
}

}  // namespace

Report Checker::check(std::string_view document) const
{
    return check(document, CheckOptions());
}

Report Checker::check(std::string_view document, CheckOptions const& options) const
{
    std::string directory = directory_;
    std::string problem = schemaProblem_;
    std::shared_ptr<LoadedSchema const> schema = schema_;
    if (!versions_.empty()) {
        directory += "/" + chooseVersion(versions_, detail::documentVersion(document));
        schema = detail::loadSchema(directory, problem);
    }
    if (schema == nullptr) {
        detail::DocumentScan scan(Work::Both, std::string());
        scanDocument(document, scan, nullptr);
        Report report = scan.finish(scan.ours());
        report.schemaDirectory = directory;
        report.schemaSkipped = problem;
        return report;
    }
    // The validator is the slower reader by far: the rules take a plain reader of their own
    // on another thread meanwhile. A document that the plain reader cannot read is reported
    // as such, whatever the validator says.
    detail::DocumentScan rules(Work::Rules, schema->version);
    rules.setVersions(schema->history.get());
    rules.setComplete(options.complete);
    auto rulesDone =
        std::async(std::launch::async, [&] { scanDocument(document, rules, nullptr); });
    // A large document is validated in slices meanwhile, when they can stand for it.
    unsigned const threads = std::thread::hardware_concurrency();
    std::vector<detail::Slice> const slices = detail::slicesOf(
        document, sliceBytes, std::clamp(threads > 0 ? threads - 1 : 0, 2u, kMaxSlices));
    Scans const scans = slices.empty() ? Scans() : validateSlices(document, slices, *schema);
    std::optional<Report> sliced;
    detail::DocumentScan validation(Work::SchemaErrors, std::string());
    std::exception_ptr validationFailure;
    try {
        if (!scans.empty()) {
            rulesDone.wait();
            sliced = joinSlices(scans, rules.ours());
        }
        if (!sliced) scanDocument(document, validation, schema.get());
    } catch (...) {
        validationFailure = std::current_exception();
    }
    rulesDone.get();
    if (validationFailure) std::rethrow_exception(validationFailure);

    Report report = sliced ? std::move(*sliced) : validation.finish(rules.ours());
    merge(report, rules.finish(rules.ours()));
    dropDanglingRefs(report, rules.danglingRefs());
    report.ours = rules.ours();
    report.schemaChecked = true;
    report.schemaDirectory = directory;
    report.schemaVersion = schema->version;
    report.grammarNotes = schema->notes;
    return report;
}

}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
