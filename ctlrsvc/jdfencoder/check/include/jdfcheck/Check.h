// Checks a JDF document: against the JDF schema (XSD validation with a grammar loaded once per
// process and schema directory) and against the rules that a schema cannot express (unique IDs,
// rRefs that name an ID, links that point at a resource of their own name, resources that are
// linked or referenced, combined process indexes within the node's Types, partition keys,
// RunIndex ranges, URLs that are URIs, the partitions that links select, the Version of the
// schema, attributes and elements that the schema's version history deprecates: warnings; the
// links that a process takes, their scope, the ColorPool's colors; on request the links that a
// process needs).
//
//   jdfcheck::Checker checker(jdfcheck::defaultSchemaDirectory());
//   jdfcheck::Report report = checker.check(text);   // throws jdfcheck::Unreadable
//   for (jdfcheck::Finding const& f : report.findings) ...
//
// Each pass is one streaming parse (SAX) of its own, so time and memory grow linearly with the
// document; with a schema the rules pass reads on a second thread while the validator reads,
// and the validator reads a large document in slices on threads of their own.
// The document is never allowed to reach outside itself: it is read through the document
// layer's read side (a DOCTYPE is refused before anything is declared or expanded), and no
// schema that it names is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "jdfcheck/Api.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {

enum class Severity {
    Error,
    Expected,  // what the encoder writes on purpose, in one of its own documents
    Warning,   // allowed, but not in the document's version (deprecated); no error
};

enum class Pass {
    Schema,
    Rules,
};

// What a finding is about. Schema findings are all Rule::Schema.
enum class Rule {
    Schema,
    UniqueId,              // an ID used twice
    RefTarget,             // an rRef that names no ID
    LinkTarget,            // a link or ref that points at a resource of another name
    Unlinked,              // a resource of a pool that nothing links or references
    CombinedProcessIndex,  // an index beyond Types, or naming another process than its Params
    PartitionKeys,         // keys that partitions use and PartIDKeys declares disagree
    DuplicatePartition,    // sibling partitions with the same key value
    RunIndex,              // a RunIndex that is not a list of ascending ranges
    Version,               // a Version other than the schema's
    Uri,                   // a URL or URI attribute whose value is not a URI
    PartSelection,         // a link's Part that selects a partition the resource does not have
    Deprecated,            // an attribute or element that the document's version no longer has
    LinkScope,             // a link or ref to a resource of a pool that is not its node's or above
    ProcessLink,           // a link that the node's process does not take, or not so used
    ColorPool,             // a separation not in the ColorPool, a Color that nothing uses
    Complete,              // a link that a process needs and its node lacks (CheckOptions)
};

// The name of a rule as tools print it ("schema", "unique-id", ...).
JDFCHECK_API char const* ruleName(Rule rule);
JDFCHECK_API char const* severityName(Severity severity);
JDFCHECK_API char const* passName(Pass pass);

struct Finding {
    Severity severity = Severity::Error;
    Pass pass = Pass::Rules;
    Rule rule = Rule::Schema;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    // Element path from the root, "/JDF/ResourcePool/Media[3]": qualified names, with the
    // 1-based index among same-named siblings where the element has any. "/" for the document.
    std::string path;
    std::string attribute;  // the attribute concerned, "" for the element itself
    std::string message;    // one line of text
    std::string reason;     // for an expected finding: why the encoder writes it
    unsigned code = 0;      // a schema finding's Xerces validity code (XMLValid), else 0
};

struct Report {
    // In document order (line, column); at most kMaxListedFindings of them.
    std::vector<Finding> findings;
    std::size_t errors = 0;    // all errors, listed or not
    std::size_t expected = 0;  // all expected findings, listed or not
    std::size_t warnings = 0;  // all warnings, listed or not
    std::size_t unlisted = 0;  // findings beyond the list
    bool ours = false;         // the encoder's document (its Created audit's AgentName)
    bool schemaChecked = false;
    std::string schemaDirectory;
    std::string schemaVersion;  // "1.5"
    std::string schemaSkipped;  // why the schema pass did not run
    // How the grammar was got: read from which grammar cache, or why a cache was not used,
    // compiled, written into the user's cache.
    std::vector<std::string> grammarNotes;
};

constexpr std::size_t kMaxListedFindings = 10000;

// A document that cannot be checked: not well-formed XML, or one that the document layer's
// read side refuses (a DOCTYPE, which JDF never needs; elements nested deeper than 1000
// levels; ...). line and column are 0 when unknown.
class JDFCHECK_API Unreadable : public std::runtime_error {
public:
    Unreadable(std::string const& message, std::uint64_t line, std::uint64_t column);
    std::uint64_t line() const { return line_; }
    std::uint64_t column() const { return column_; }

private:
    std::uint64_t line_;
    std::uint64_t column_;
};

// The folder of the installed schemas, one folder per version (share/jdfencoder/schema beside
// the library's lib folder, wherever the library is installed); "" when it cannot be told.
JDFCHECK_API std::string installedSchemaDirectory();

// The schema directory to use when none is given: the environment variable JDFENC_SCHEMA_DIR
// when it is set and not empty, else the installed schemas when they are there, else "".
JDFCHECK_API std::string defaultSchemaDirectory();

// Compiles the schema of a directory (JDF.xsd) and writes its grammar into the file that a
// checker of that directory reads it from, DIR/JDF.grammar unless file is given. Throws
// std::runtime_error when the schema cannot be loaded or the file cannot be written.
JDFCHECK_API void compileGrammar(std::string const& schemaDirectory, std::string const& file = "");

// What a check looks at beyond the schema and the rules that always run.
struct CheckOptions {
    // The links that each process of a node needs by the schema's process tables, and the
    // children that an element needs by the schema's constraints (with a schema only): what a
    // document lacks to be complete, not what makes it invalid.
    bool complete = false;
};

struct LoadedSchema;

// Checks documents; one checker may serve several threads at once. The grammar of a schema
// directory is loaded by the first checker that needs it and kept for the process; it is read
// from a grammar cache when one belongs to the schema and this Xerces (the one shipped beside
// the schema, DIR/JDF.grammar, else the user's, under $XDG_CACHE_HOME or ~/.cache), and
// otherwise compiled and written into the user's cache.
class JDFCHECK_API Checker {
public:
    // schemaDirectory is one schema (a folder holding JDF.xsd: every document is checked
    // against it) or a folder of schemas by version (1.3/JDF.xsd, 1.5/JDF.xsd, ...: each
    // document against the schema of its root's Version, 1.5 when there is none of that
    // version). An empty directory, or one that holds neither or whose JDF.xsd cannot be
    // loaded, leaves the schema pass out (schemaProblem() says why); the rules run all the same.
    explicit Checker(std::string const& schemaDirectory);
    ~Checker();
    Checker(Checker const&) = delete;
    Checker& operator=(Checker const&) = delete;

    bool hasSchema() const;
    std::string const& schemaProblem() const { return schemaProblem_; }

    // Checks a document (XML text in any encoding that it declares). Throws Unreadable.
    Report check(std::string_view document) const;
    Report check(std::string_view document, CheckOptions const& options) const;

private:
    std::string directory_;
    std::shared_ptr<LoadedSchema const> schema_;  // the one schema, when not by version
    std::vector<std::string> versions_;           // the versions of a folder of schemas
    std::string schemaProblem_;
};

}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFCHECK_API
