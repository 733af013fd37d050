#include "jdfcheck/Check.h"

#include <algorithm>
#include <cstdlib>
#include <future>
#include <iterator>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "DocumentScan.h"
#include "Schema.h"
#include "Tables.h"
#include "Text.h"

#ifndef JDFENC_SCHEMA_DIR
#error "JDFENC_SCHEMA_DIR must be set by the build"
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {

using JDF::detail::toUtf8;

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
};

}  // namespace

char const* ruleName(Rule rule)
{
    return detail::lookup(kRuleNames, rule)->name;
}

char const* severityName(Severity severity)
{
    return severity == Severity::Expected ? "expected" : "error";
}

char const* passName(Pass pass)
{
    return pass == Pass::Schema ? "schema" : "rules";
}

Unreadable::Unreadable(std::string const& message, std::uint64_t line, std::uint64_t column)
    : std::runtime_error(message), line_(line), column_(column)
{
}

std::string defaultSchemaDirectory()
{
    char const* dir = std::getenv("JDFENC_SCHEMA_DIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string(JDFENC_SCHEMA_DIR);
}

Checker::Checker(std::string const& schemaDirectory) : directory_(schemaDirectory)
{
    detail::ensureXerces();
    if (directory_.empty()) {
        schemaProblem_ = "no schema directory";
        return;
    }
    schema_ = detail::loadSchema(directory_, schemaProblem_);
}

Checker::~Checker() = default;

bool Checker::hasSchema() const
{
    return schema_ != nullptr;
}

namespace {

namespace xml = XERCES_CPP_NAMESPACE;

// Reads the document through one scan, validating against the schema when one is given.
// Throws Unreadable.
void scanDocument(std::string_view document, detail::DocumentScan& scan, LoadedSchema const* schema)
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
    xml::SecurityManager security;
    security.setEntityExpansionLimit(kMaxEntityExpansions);
    reader->setProperty(xml::XMLUni::fgXercesSecurityManager, &security);
    reader->setContentHandler(&scan);
    reader->setErrorHandler(&scan);
    reader->setLexicalHandler(&scan);

    xml::MemBufInputSource source(reinterpret_cast<XMLByte const*>(document.data()),
                                  document.size(), "document");
    // A refused entity reads as empty, and whatever follows from that is not the document's
    // fault: the refusal is what is reported.
    auto const unreadable = [&](std::string const& message, std::uint64_t line,
                                std::uint64_t column) {
        return gate.refused().empty() ? Unreadable(message, line, column)
                                      : Unreadable(gate.refused(), 0, 0);
    };
    try {
        reader->parse(source);
    } catch (Unreadable const& e) {
        throw unreadable(e.what(), e.line(), e.column());
    } catch (xml::SAXParseException const& e) {
        throw unreadable(detail::oneLine(toUtf8(e.getMessage())), e.getLineNumber(),
                         e.getColumnNumber());
    } catch (xml::OutOfMemoryException const&) {
        throw std::bad_alloc();
    } catch (xml::XMLException const& e) {
        throw unreadable(detail::oneLine(toUtf8(e.getMessage())), scan.line(), scan.column());
    }
    if (!gate.refused().empty()) throw unreadable("", 0, 0);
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
    into.unlisted += from.unlisted;
    if (findings.size() > kMaxListedFindings) {
        into.unlisted += findings.size() - kMaxListedFindings;
        findings.resize(kMaxListedFindings);
    }
    into.findings = std::move(findings);
}

}  // namespace

Report Checker::check(std::string_view document) const
{
    using Work = detail::DocumentScan::Work;
    if (schema_ == nullptr) {
        detail::DocumentScan scan(Work::Both, std::string());
        scanDocument(document, scan, nullptr);
        Report report = scan.finish(scan.ours());
        report.schemaDirectory = directory_;
        report.schemaSkipped = schemaProblem_;
        return report;
    }
    // The validator is the slower reader by far: the rules take a plain reader of their own
    // on another thread meanwhile. A document that the plain reader cannot read is reported
    // as such, whatever the validator says.
    detail::DocumentScan rules(Work::Rules, schema_->version);
    auto rulesDone =
        std::async(std::launch::async, [&] { scanDocument(document, rules, nullptr); });
    detail::DocumentScan validation(Work::SchemaErrors, std::string());
    std::exception_ptr validationFailure;
    try {
        scanDocument(document, validation, schema_.get());
    } catch (...) {
        validationFailure = std::current_exception();
    }
    rulesDone.get();
    if (validationFailure) std::rethrow_exception(validationFailure);

    Report report = validation.finish(rules.ours());
    merge(report, rules.finish(rules.ours()));
    report.ours = rules.ours();
    report.schemaChecked = true;
    report.schemaDirectory = directory_;
    report.schemaVersion = schema_->version;
    return report;
}

}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
