// One streaming pass over a document: it takes the validator's errors as they come, checks the
// rules that need one element at a time as the elements start and end, and keeps only what the
// rules across the document need (IDs, rRefs, the resources of the pools). Private to the
// checking library.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>

#include "PartSelection.h"
#include "Slices.h"
#include "jdfcheck/Check.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

struct Deprecation;
class SchemaVersions;

// The count of a report that a finding of a severity adds to.
std::size_t& tally(Report& report, Severity severity);

using Text = std::u16string;
using TextView = std::u16string_view;

class DocumentScan : public xml::DefaultHandler {
public:
    // What a scan does: take the validator's errors, check the rules, or both. schemaVersion:
    // the version that JDF nodes must carry ("" checks none).
    enum class Work { SchemaErrors, Rules, Both };
    // slice: the counts of the pools' children when the scan reads a slice of the document
    // (then paths are those of the whole document).
    DocumentScan(Work work, std::string schemaVersion, PoolCounts const* slice = nullptr);
    // Whether the completeness rule runs: the links that each process needs.
    void setComplete(bool complete) { complete_ = complete; }

    void setDocumentLocator(xml::Locator const* locator) override { locator_ = locator; }
    // The reader whose events the scan gets, for the codes of its errors.
    void setReader(xml::SAX2XMLReader const* reader) { reader_ = reader; }
    // The schema's version history, for the rule of deprecated attributes and elements (a
    // rules scan; none without).
    void setVersions(SchemaVersions const* versions) { versions_ = versions; }
    void startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const* qName,
                      xml::Attributes const& attributes) override;
    void endElement(XMLCh const* uri, XMLCh const* localName, XMLCh const* qName) override;
    void characters(XMLCh const* text, XMLSize_t length) override;
    void ignorableWhitespace(XMLCh const* text, XMLSize_t length) override;
    void endDocument() override;

    void warning(xml::SAXParseException const&) override {}
    void error(xml::SAXParseException const& e) override;
    void fatalError(xml::SAXParseException const& e) override;  // throws Unreadable

    // Where the parser is, for errors that are not the parser's.
    std::uint64_t line() const;
    std::uint64_t column() const;

    // Whether the document is the encoder's: its Created audit's AgentName (rule scans only).
    bool ours() const { return ours_; }
    // The findings of the whole document, once it has been read to its end; ours decides
    // whether the encoder's known errors are expected.
    // A slice's findings are its own (inside the pool children that it holds) or shared
    // (those of the text that every slice holds).
    enum class Part { All, Own, Shared };
    Report finish(bool ours, Part part = Part::All);
    // The IDs that the validator saw in the slice's own pool children.
    std::vector<Text> const& ownIds() const { return ownIds_; }
    // The IDs that rRefs name and the document lacks, each once (known once finished).
    std::vector<Text> const& danglingRefs() const { return dangling_; }

private:
    enum class Role : std::uint8_t {
        Other,
        Node,
        AuditPool,
        Audit,
        ResourcePool,
        Resource,
        Partition,
        LinkPool,
        Link,
        LinkPart,
        Identical,     // of a partition: it stands for the partition that its Part selects
        IdenticalPart
    };

    // An element that a finding may name after it has ended: what its path needs.
    struct Node {
        std::int32_t parent;
        std::uint32_t name;       // qualified name
        std::uint32_t index;      // 1-based among same-named siblings
        std::uint32_t sameNamed;  // same-named siblings in all (known once the parent ends)
        std::uint64_t line;       // where its start tag ends
        std::uint64_t column;
    };

    // An element that is open.
    struct Frame {
        std::uint32_t name = 0;
        std::uint32_t index = 1;
        std::uint64_t line = 0;
        std::uint64_t column = 0;
        std::int32_t node = -1;  // its Node, once a finding or a rule needs one
        Role role = Role::Other;
        std::uint32_t level = 0;  // partition level: 0 for the resource itself
        std::int32_t pool = -1;   // in a slice, the ordinal of a pool of the root
        std::unordered_map<std::uint32_t, std::uint32_t> childCounts;  // by name
        std::vector<std::int32_t> namedChildren;                       // children with a Node
        std::unordered_map<Text, std::uint64_t>
            partitionValues;  // child partition key value -> line
        std::uint32_t uri = 0;  // of a ResourcePool: the namespace of its resources
        unsigned version = 0;   // the document's version here (versionNumber)
        std::vector<Deprecation> const* deprecations = nullptr;  // of the schema's element
        std::u16string_view type;  // its type in the schema, where the schema tells it
        std::vector<std::u16string> const* needs = nullptr;  // children (with complete_ only)
        std::vector<std::uint32_t> present;  // local names of its children, where it needs some
    };

    struct Resource {
        std::uint32_t name;
        Text id;
        Partitions partitions;
        std::vector<std::int32_t> open;  // the open partitions, level by level
    };

    // The Part elements of a link: the partition key values that each selects.
    struct LinkParts {
        std::int32_t node;
        Text rRef;
        std::vector<PartKeys> parts;
    };

    struct PendingError {
        std::uint64_t line;
        std::uint64_t column;
        Text message;
        unsigned code;  // the validator's XMLValid code, 0 when none
    };

    struct Draft {
        Pass pass;
        Rule rule;
        std::uint64_t line;
        std::uint64_t column;
        std::int32_t node;
        std::string attribute;
        std::string message;
        std::int32_t other;       // an element whose path ends the message, or -1
        char const* knownReason;  // the reason when the encoder writes it on purpose
        bool own = false;         // in a slice, inside one of its own pool children
        unsigned code = 0;        // a schema finding's XMLValid code
        bool warning = false;     // allowed, but doubtful (a deprecation, ...): no error
    };

    struct IdEntry {
        std::int32_t node;
        std::uint32_t expandedName;
        bool referenced;
        std::int32_t jdfNode;  // of a resource of a pool: the JDF node of the pool, else -1
    };

    struct Ref {
        std::int32_t node;
        Text value;
        std::int32_t expectedName;  // expanded name of the resource it must point at, or -1
        std::int32_t jdfNode;       // the JDF node that holds it, or -1
    };

    // A link of a JDF node as the completeness rule needs it.
    struct SeenLink {
        Text name;  // local name
        Text usage;
        Text processUsage;
        std::vector<long long> indexes;  // CombinedProcessIndex; none: every process
    };

    // A JDF node that is open.
    struct OpenNode {
        Text type;
        std::vector<Text> types;
        std::int32_t ordinal;  // among the document's JDF nodes
        std::vector<SeenLink> links;
    };

    // A separation that a SeparationSpec or a Separation partition names, or a Color of a
    // ColorPool.
    struct ColorName {
        std::int32_t node;
        Text name;
    };

    struct PoolEntry {
        std::int32_t node;
        bool hasId;
        Text id;
    };

    std::uint32_t intern(TextView name);
    std::int32_t persist(std::size_t at);
    Frame& top() { return stack_[depth_ - 1]; }
    // A rule finding about the open element at index at of the stack.
    void add(Rule rule, std::size_t at, std::string attribute, std::string message,
             std::int32_t other = -1, char const* knownReason = nullptr, bool warning = false);
    void addAt(Draft draft);
    // Gives the pending validator errors to the open element at depth (none for 0).
    void attachPending(std::size_t depth, xml::Attributes const* attributes);
    TextView attributeOf(PendingError const& error, xml::Attributes const* attributes) const;
    xml::DatatypeValidator* declaredType(TextView localName) const;
    std::vector<TextView> invalidAttributes(xml::Attributes const& attributes) const;
    std::string valueText(TextView attribute, xml::Attributes const* attributes) const;
    void nameByValidity(std::vector<TextView>& names, xml::Attributes const& attributes) const;
    Role roleOf(TextView localName, std::uint32_t name, XMLCh const* uri);
    // Whether the open element at depth lies inside one of a slice's own pool children.
    bool ownAt(std::size_t depth) const;
    void countSliceChildren(Frame& pool, std::vector<NameCounts> const& counts);

    void checkRunIndex(TextView value);
    void checkNode(xml::Attributes const& attributes);
    void checkVersion(XMLCh const* version);
    // The rules of processes and pools beyond the schema (NodeRules.cpp): the links that a
    // process takes and needs, the scope of links and refs, the ColorPool's colors.
    void checkProcessLink(TextView localName, XMLCh const* uri, xml::Attributes const& attributes);
    void checkComplete();
    void checkNeeds(Frame const& frame);
    void checkCompleteProcess(TextView process, std::size_t index, bool combined);
    void checkScope(Ref const& ref, IdEntry const& target);
    bool isWithin(std::int32_t ancestor, std::int32_t node) const;
    void noteColor(TextView localName, xml::Attributes const& attributes);
    void checkColorPool();
    void checkLink(TextView localName, xml::Attributes const& attributes);
    void checkUri(TextView attribute, TextView value);
    void placeInSchema(XMLCh const* uri, TextView localName, xml::Attributes const& attributes);
    void checkDeprecated(XMLCh const* uri, TextView localName, xml::Attributes const& attributes);
    void addLinkPart(xml::Attributes const& attributes);
    void addIdentical(xml::Attributes const& attributes);
    void checkLinkParts();
    void startResource(std::uint32_t name, xml::Attributes const& attributes);
    void checkPartition(xml::Attributes const& attributes);
    void endResource();
    std::string pathOf(std::int32_t node) const;

    bool schemaErrors_;
    bool rules_;
    std::string schemaVersion_;
    PoolCounts const* slice_;
    std::size_t pools_ = 0;  // pools of the root so far
    std::vector<Text> ownIds_;
    xml::Locator const* locator_ = nullptr;

    std::deque<Text> nameTexts_;  // owns the keys of names_
    std::unordered_map<TextView, std::uint32_t> names_;
    std::vector<std::string> nameUtf8_;

    std::vector<Frame> stack_;  // frames are reused; depth_ of them are open
    std::size_t depth_ = 0;
    xml::SAX2XMLReader const* reader_ = nullptr;
    SchemaVersions const* versions_ = nullptr;
    unsigned schemaVersionNumber_ = 0;
    std::vector<Node> nodes_;
    std::vector<Resource> resources_;
    std::vector<OpenNode> openNodes_;
    std::vector<std::int32_t> nodeParents_;  // of each JDF node by ordinal: its parent's, or -1
    std::uint32_t rootUri_ = 0;              // the namespace of the root element
    bool complete_ = false;
    bool colorPool_ = false;                  // the document has a ColorPool
    std::vector<ColorName> colors_;           // of the ColorPools
    std::vector<ColorName> separations_;      // used

    std::vector<PendingError> pending_;

    std::vector<Draft> drafts_;
    // Findings listed and beyond the list, by part: shared (or all), own.
    std::size_t listed_[2] = {};
    // [own][known][warning]: known, the encoder's on purpose; warning, a deprecation.
    std::size_t unlisted_[2][2][2] = {};

    std::unordered_map<Text, IdEntry> ids_;
    std::vector<Ref> refs_;
    std::vector<Text> dangling_;
    std::vector<PoolEntry> pool_;
    std::unordered_map<Text, Partitions> partitioned_;  // by the resource's ID
    Text linkRef_;                                      // the rRef of the open link
    std::vector<LinkParts> linkParts_;
    bool ours_ = false;
};

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
