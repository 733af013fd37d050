#include "DocumentScan.h"

#include <algorithm>
#include <climits>

#include <xercesc/framework/XMLValidityCodes.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/validators/datatype/DatatypeValidator.hpp>
#include <xercesc/validators/datatype/ListDatatypeValidator.hpp>
#include <xercesc/validators/datatype/UnionDatatypeValidator.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaAttDef.hpp>
#include <xercesc/validators/schema/SchemaValidator.hpp>

#include "PartSelection.h"
#include "ScanText.h"
#include "Tables.h"
#include "ValueText.h"
#include "Versions.h"
#include "jdf/Read.h"
#include "jdf/Text.h"

#ifndef JDFENC_AGENT_NAME
#error "JDFENC_AGENT_NAME must be set by the build"
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

using JDF::toUtf8;

// The AgentName of the encoder's Created audit: what marks a document as the encoder's.
constexpr TextView kAgentName = u"" JDFENC_AGENT_NAME;
// The namespace of xsi:type.
constexpr TextView kSchemaInstance = u"http://www.w3.org/2001/XMLSchema-instance";
// Where the validator's messages about an attribute name it.
constexpr TextView kAttribute = u"attribute '";

// The text between marker and the next quote, or "" when the message has no marker.
TextView quotedAfter(TextView message, TextView marker)
{
    std::size_t const start = message.find(marker);
    if (start == TextView::npos) return {};
    std::size_t const from = start + marker.size();
    std::size_t const end = message.find(u'\'', from);
    return end == TextView::npos ? TextView() : message.substr(from, end - from);
}

using JDF::localPart;

// What the encoder writes on purpose is expected in its own documents; a deprecation, or what
// is allowed but doubtful, a warning; anything else an error.
Severity severityOf(bool ours, bool known, bool warning)
{
    if (ours && known) return Severity::Expected;
    return warning ? Severity::Warning : Severity::Error;
}

std::string versionText(unsigned version)
{
    return std::to_string(version / 1000) + "." + std::to_string(version % 1000);
}

// Empties a map of a reused frame. A large one is dropped, not cleared: clearing costs as many
// buckets as the map once had, for every element that reuses the frame.
template <typename Map>
void emptied(Map& map)
{
    if (map.bucket_count() > 64) {
        Map().swap(map);
    } else {
        map.clear();
    }
}

Text expandedName(XMLCh const* uri, TextView localName)
{
    Text name = u"{";
    name += view(uri);
    name += u'}';
    name += localName;
    return name;
}

}  // namespace

DocumentScan::DocumentScan(Work work, std::string schemaVersion, PoolCounts const* slice)
    : schemaErrors_(work != Work::Rules),
      rules_(work != Work::SchemaErrors),
      schemaVersion_(std::move(schemaVersion)),
      slice_(slice),
      schemaVersionNumber_(versionNumber(Text(schemaVersion_.begin(), schemaVersion_.end())))
{
}

std::size_t& tally(Report& report, Severity severity)
{
    switch (severity) {
        case Severity::Expected: return report.expected;
        case Severity::Warning: return report.warnings;
        default: return report.errors;
    }
}

bool DocumentScan::ownAt(std::size_t depth) const
{
    return depth >= 3 && stack_[1].pool >= 0;
}

// A slice holds some children of a pool only: their indexes and the sibling counts of the
// whole pool come from the counts of all. A pool that the slicing's tag reader did not see
// (a malformed document, which the parser reads otherwise) has none.
void DocumentScan::countSliceChildren(Frame& pool, std::vector<NameCounts> const& counts)
{
    auto const at = static_cast<std::size_t>(pool.pool);
    if (at >= counts.size()) return;
    for (auto const& [name, count] : counts[at])
        pool.childCounts[intern(name)] = count;
}

std::uint64_t DocumentScan::line() const
{
    return locator_ == nullptr ? 0 : locator_->getLineNumber();
}

std::uint64_t DocumentScan::column() const
{
    return locator_ == nullptr ? 0 : locator_->getColumnNumber();
}

std::uint32_t DocumentScan::intern(TextView name)
{
    auto const found = names_.find(name);
    if (found != names_.end()) return found->second;
    nameTexts_.emplace_back(name);
    auto const id = static_cast<std::uint32_t>(nameUtf8_.size());
    names_.emplace(TextView(nameTexts_.back()), id);
    nameUtf8_.push_back(toUtf8(nameTexts_.back().c_str()));
    return id;
}

std::int32_t DocumentScan::persist(std::size_t at)
{
    Frame& frame = stack_[at];
    if (frame.node >= 0) return frame.node;
    std::int32_t const parent = at > 0 ? persist(at - 1) : -1;
    nodes_.push_back(
        {parent, frame.name, frame.index, at == 0 ? 1u : 0u, frame.line, frame.column});
    frame.node = static_cast<std::int32_t>(nodes_.size() - 1);
    if (at > 0) stack_[at - 1].namedChildren.push_back(frame.node);
    return frame.node;
}

void DocumentScan::add(Rule rule, std::size_t at, std::string attribute, std::string message,
                       std::int32_t other, char const* knownReason, bool warning)
{
    std::int32_t const node = persist(at);
    Draft draft{Pass::Rules, rule, nodes_[node].line, nodes_[node].column, node,
                std::move(attribute), std::move(message), other, knownReason};
    draft.warning = warning;
    addAt(std::move(draft));
}

void DocumentScan::addAt(Draft draft)
{
    // A slice lists all that it shares with the others: the IDREFs whose IDs are in other
    // slices are among them, which are dropped when slices are joined.
    draft.warning = draft.warning || draft.rule == Rule::Deprecated;
    if (listed_[draft.own] >= kMaxListedFindings && (slice_ == nullptr || draft.own)) {
        ++unlisted_[draft.own][draft.knownReason != nullptr][draft.warning];
        return;
    }
    ++listed_[draft.own];
    draft.message = JDF::neutralised(draft.message);
    drafts_.push_back(std::move(draft));
}

void DocumentScan::error(xml::SAXParseException const& e)
{
    if (!schemaErrors_) return;
    JDF::XercesErrorCode const code =
        reader_ != nullptr ? JDF::currentErrorCode(*reader_) : JDF::XercesErrorCode();
    pending_.push_back({e.getLineNumber(), e.getColumnNumber(), Text(view(e.getMessage())),
                        code.domain == JDF::XercesErrorCode::Domain::Validity ? code.code : 0});
}

void DocumentScan::fatalError(xml::SAXParseException const& e)
{
    throw Unreadable(JDF::neutralised(toUtf8(e.getMessage())), e.getLineNumber(), e.getColumnNumber());
}

// The attribute that a pending error is about, as far as its message tells: the attribute that
// it names, or the one that holds the value that it names.
TextView DocumentScan::attributeOf(PendingError const& error,
                                   xml::Attributes const* attributes) const
{
    TextView const message = error.message;
    bool const missing = error.code == xml::XMLValid::RequiredAttrNotProvided;
    if (missing || message.substr(0, kAttribute.size()) == kAttribute)
        return quotedAfter(message, kAttribute);
    if (attributes == nullptr) return {};
    // A value error names the value only: the attribute is the one that holds it.
    TextView const value = quotedAfter(message, u"alue '");
    TextView attribute;
    XMLSize_t holders = 0;
    for (XMLSize_t i = 0; i < attributes->getLength() && !value.empty(); ++i) {
        if (view(attributes->getValue(i)) == value) {
            attribute = view(attributes->getQName(i));
            ++holders;
        }
    }
    return holders == 1 ? attribute : TextView();
}

namespace {

// Whether values of a type are valid by what else the document holds (IDs, IDREFs, ENTITY and
// NOTATION, also as the items or members of a list or union).
bool dependsOnTheDocument(xml::DatatypeValidator const& datatype)
{
    switch (datatype.getType()) {
        case xml::DatatypeValidator::ID:
        case xml::DatatypeValidator::IDREF:
        case xml::DatatypeValidator::ENTITY:
        case xml::DatatypeValidator::NOTATION: return true;
        case xml::DatatypeValidator::List: {
            xml::DatatypeValidator const* item =
                static_cast<xml::ListDatatypeValidator const&>(datatype).getItemTypeDTV();
            return item == nullptr || dependsOnTheDocument(*item);
        }
        case xml::DatatypeValidator::Union: {
            xml::RefVectorOf<xml::DatatypeValidator> const* members =
                static_cast<xml::UnionDatatypeValidator const&>(datatype)
                    .getMemberTypeValidators();
            for (XMLSize_t m = 0; members != nullptr && m < members->size(); ++m) {
                if (dependsOnTheDocument(*members->elementAt(m))) return true;
            }
            return members == nullptr;
        }
        default: return false;
    }
}

}  // namespace

// The type in the schema of an attribute of no namespace of the element that starts, as the
// validator's type of the element declares it; null when it declares none or several.
xml::DatatypeValidator* DocumentScan::declaredType(TextView localName) const
{
    auto const* reader = dynamic_cast<xml::SAX2XMLReaderImpl const*>(reader_);
    auto const* validator =
        reader != nullptr ? dynamic_cast<xml::SchemaValidator const*>(reader->getValidator())
                          : nullptr;
    xml::ComplexTypeInfo const* type =
        validator != nullptr ? validator->getCurrentTypeInfo() : nullptr;
    if (type == nullptr) return nullptr;
    xml::XMLAttDefList& declared = type->getAttDefList();
    xml::SchemaAttDef const* definition = nullptr;
    std::size_t definitions = 0;
    for (XMLSize_t d = 0; d < declared.getAttDefCount(); ++d) {
        auto const& candidate = static_cast<xml::SchemaAttDef const&>(declared.getAttDef(d));
        if (view(candidate.getAttName()->getLocalPart()) != localName) continue;
        definition = &candidate;
        ++definitions;
    }
    return definitions == 1 ? definition->getDatatypeValidator() : nullptr;
}

// The attributes of the element that starts whose values their own types in the schema do
// not take (attributes whose types depend on the rest of the document, IDs, IDREFs, ENTITY and
// NOTATION, are left out).
std::vector<TextView> DocumentScan::invalidAttributes(xml::Attributes const& attributes) const
{
    std::vector<TextView> invalid;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        if (!view(attributes.getURI(i)).empty()) continue;
        xml::DatatypeValidator* const datatype = declaredType(view(attributes.getLocalName(i)));
        if (datatype == nullptr || dependsOnTheDocument(*datatype)) continue;
        try {
            datatype->validate(attributes.getValue(i), nullptr);
        } catch (xml::XMLException const&) {
            invalid.push_back(view(attributes.getQName(i)));
        }
    }
    return invalid;
}

// The message of a value error in words (ValueText.h), "" where it cannot be put so.
std::string DocumentScan::valueText(TextView attribute, xml::Attributes const* attributes) const
{
    XMLCh const* const value =
        attributes == nullptr || attribute.empty() ? nullptr : valueOf(*attributes, u"", attribute);
    xml::DatatypeValidator* const datatype = value == nullptr ? nullptr : declaredType(attribute);
    if (datatype == nullptr || dependsOnTheDocument(*datatype)) return std::string();
    return valueMessage(*datatype, attribute, view(value));
}

// Errors of a start tag whose messages name no attribute (a number that cannot be read:
// "invalid character encountered") are those of the attributes that their types do not take
// and no other error names: in the order of both, where there are as many of each.
void DocumentScan::nameByValidity(std::vector<TextView>& names,
                                  xml::Attributes const& attributes) const
{
    if (std::find(names.begin(), names.end(), TextView()) == names.end()) return;
    std::vector<TextView> unclaimed;
    for (TextView const name : invalidAttributes(attributes)) {
        if (std::find(names.begin(), names.end(), name) == names.end()) unclaimed.push_back(name);
    }
    if (static_cast<std::size_t>(std::count(names.begin(), names.end(), TextView())) !=
        unclaimed.size())
        return;
    auto next = unclaimed.begin();
    for (TextView& name : names) {
        if (name.empty()) name = *next++;
    }
}

// The validator reports the errors of a start tag before the element starts, and those of an
// element's content before it ends or its next child starts: pending errors belong to the
// element that the next event names.
void DocumentScan::attachPending(std::size_t depth, xml::Attributes const* attributes)
{
    std::vector<TextView> names;
    for (PendingError const& error : pending_) names.push_back(attributeOf(error, attributes));
    if (attributes != nullptr && !pending_.empty()) nameByValidity(names, *attributes);
    for (std::size_t e = 0; e < pending_.size(); ++e) {
        PendingError const& error = pending_[e];
        std::int32_t const node = depth > 0 ? persist(depth - 1) : -1;
        TextView const message = error.message;
        bool const missing = error.code == xml::XMLValid::RequiredAttrNotProvided;
        TextView const attribute = names[e];
        char const* reason = nullptr;
        if (node >= 0 && !attribute.empty()) {
            JDF::ElementAttribute const where{localPart(nameTexts_[nodes_[node].name]), attribute};
            if (JDF::KnownSchemaError const* known =
                    missing ? lookup(JDF::kKnownSchemaErrors, where)
                            : lookup(JDF::kKnownValueErrors, where)) {
                reason = known->reason;
            }
        }
        // A message about a value in words, else the validator's, given the attribute's name
        // where it does not name it.
        std::string text = missing ? std::string() : valueText(attribute, attributes);
        if (text.empty()) {
            text = utf8(message);
            if (!attribute.empty() && text.find("'" + utf8(attribute) + "'") == std::string::npos)
                text = "attribute '" + utf8(attribute) + "': " + text;
        }
        addAt({Pass::Schema, Rule::Schema, error.line, error.column, node, utf8(attribute),
               std::move(text), -1, reason, ownAt(depth), error.code});
    }
    pending_.clear();
}

DocumentScan::Role DocumentScan::roleOf(TextView localName, std::uint32_t name,
                                        XMLCh const* uri)
{
    if (depth_ == 0) return localName == u"JDF" ? Role::Node : Role::Other;
    Frame const& parent = stack_[depth_ - 1];
    switch (parent.role) {
        case Role::Node:
            if (localName == u"JDF") return Role::Node;
            if (localName == u"AuditPool") return Role::AuditPool;
            if (localName == u"ResourcePool") return Role::ResourcePool;
            if (localName == u"ResourceLinkPool") return Role::LinkPool;
            return Role::Other;
        case Role::AuditPool: return Role::Audit;
        // Elements of another namespace than the pool's are extensions, not resources.
        case Role::ResourcePool:
            return intern(view(uri)) == parent.uri ? Role::Resource : Role::Other;
        case Role::LinkPool: return Role::Link;
        case Role::Link: return localName == u"Part" ? Role::LinkPart : Role::Other;
        case Role::Resource:
        case Role::Partition:
            if (name == resources_.back().name) return Role::Partition;
            return localName == u"Identical" ? Role::Identical : Role::Other;
        case Role::Identical: return localName == u"Part" ? Role::IdenticalPart : Role::Other;
        default: return Role::Other;
    }
}

void DocumentScan::startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const* qName,
                                xml::Attributes const& attributes)
{
    TextView const local = view(localName);
    std::uint32_t const name = intern(view(qName));
    std::uint32_t const index = depth_ > 0 ? ++top().childCounts[name] : 1;
    Role const role = rules_ ? roleOf(local, name, uri) : Role::Other;
    std::uint32_t const level = role == Role::Partition ? top().level + 1 : 0;
    if (depth_ == stack_.size()) stack_.emplace_back();
    Frame& frame = stack_[depth_++];
    frame.name = name;
    frame.index = index;
    frame.line = line();
    frame.column = column();
    frame.node = -1;
    frame.role = role;
    frame.level = level;
    emptied(frame.childCounts);
    frame.namedChildren.clear();
    emptied(frame.partitionValues);
    frame.pool = -1;
    frame.uri = role == Role::ResourcePool ? intern(view(uri)) : 0;
    if (depth_ == 1) rootUri_ = intern(view(uri));
    if (slice_ != nullptr && depth_ == 2 &&
        (local == u"ResourcePool" || local == u"ResourceLinkPool")) {
        frame.pool = static_cast<std::int32_t>(pools_++);
        countSliceChildren(frame, slice_->before);
    }

    attachPending(depth_, &attributes);
    if (slice_ != nullptr && ownAt(depth_)) {
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
            if (view(attributes.getType(i)) == u"ID") ownIds_.emplace_back(attributes.getValue(i));
        }
    }
    if (!rules_) return;

    XMLCh const* id = nullptr;
    XMLCh const* rRef = nullptr;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        if (!view(attributes.getURI(i)).empty()) continue;
        TextView const attribute = view(attributes.getLocalName(i));
        XMLCh const* value = attributes.getValue(i);
        if (attribute == u"ID") {
            id = value;
        } else if (attribute == u"rRef") {
            rRef = value;
        } else if (attribute == u"RunIndex") {
            checkRunIndex(view(value));
        } else if (isUriAttribute(attribute) && intern(view(uri)) == rootUri_) {
            checkUri(attribute, view(value));
        } else if (attribute == u"AgentName" && role == Role::Audit && depth_ == 3 &&
                   local == u"Created") {
            ours_ = view(value) == kAgentName;
        }
    }
    switch (role) {
        case Role::Node: checkNode(attributes); break;
        case Role::Link:
            checkLink(local, attributes);
            checkProcessLink(local, uri, attributes);
            linkRef_ = view(rRef);
            break;
        case Role::LinkPart: addLinkPart(attributes); break;
        case Role::Resource: startResource(name, attributes); break;
        case Role::Partition: checkPartition(attributes); break;
        case Role::IdenticalPart: addIdentical(attributes); break;
        default: break;
    }
    placeInSchema(uri, local, attributes);
    checkDeprecated(uri, local, attributes);
    noteColor(local, attributes);
    std::size_t const at = depth_ - 1;
    if (role == Role::Resource) pool_.push_back({persist(at), id != nullptr, Text(view(id))});
    if (id != nullptr) {
        std::int32_t const pool =
            role == Role::Resource && !openNodes_.empty() ? openNodes_.back().ordinal : -1;
        auto const entry = ids_.try_emplace(Text(view(id)), IdEntry{-1, 0, false, pool});
        if (entry.second) {
            entry.first->second.node = persist(at);
            entry.first->second.expandedName = intern(expandedName(uri, local));
        } else {
            add(Rule::UniqueId, at, "ID", "ID " + quoted(view(id)) + " is already the ID of ",
                entry.first->second.node);
        }
    }
    if (rRef != nullptr) {
        TextView const suffix = role == Role::Link ? TextView(u"Link") : TextView(u"Ref");
        std::int32_t expected = -1;
        if (endsWith(local, suffix)) {
            expected = static_cast<std::int32_t>(
                intern(expandedName(uri, local.substr(0, local.size() - suffix.size()))));
        }
        refs_.push_back({persist(at), Text(view(rRef)), expected,
                         openNodes_.empty() ? -1 : openNodes_.back().ordinal});
    }
}

void DocumentScan::endElement(XMLCh const*, XMLCh const*, XMLCh const*)
{
    attachPending(depth_, nullptr);
    Frame& frame = top();
    if (frame.pool >= 0) countSliceChildren(frame, slice_->total);
    for (std::int32_t child : frame.namedChildren) {
        nodes_[child].sameNamed = frame.childCounts[nodes_[child].name];
    }
    if (frame.role == Role::Node) {
        if (complete_) checkComplete();
        openNodes_.pop_back();
    }
    if (frame.needs != nullptr) checkNeeds(frame);
    if (frame.role == Role::Resource) endResource();
    --depth_;
}

void DocumentScan::characters(XMLCh const*, XMLSize_t)
{
    attachPending(depth_, nullptr);
}

void DocumentScan::ignorableWhitespace(XMLCh const*, XMLSize_t)
{
    attachPending(depth_, nullptr);
}

void DocumentScan::endDocument()
{
    attachPending(0, nullptr);
}

// RunIndex: ranges "a ~ b" and single indexes (the document layer's grammar), each range
// ascending (negative indexes count from the end, so a range from one side to the other cannot
// be compared). An empty list is a list, as for the schema.
void DocumentScan::checkRunIndex(TextView value)
{
    std::string const text = utf8(value);
    std::optional<std::vector<JDF::RunRange>> const items = JDF::parseRunIndex(text);
    if (!items) {
        add(Rule::RunIndex, depth_ - 1, "RunIndex",
            "RunIndex " + quoted(value) + " is not a list of indexes and ranges \"a ~ b\"");
        return;
    }
    for (JDF::RunRange const& item : *items) {
        if (item.range && (item.first < 0) == (item.last < 0) && item.first > item.last) {
            add(Rule::RunIndex, depth_ - 1, "RunIndex",
                "RunIndex " + quoted(value) + ": the range \"" + std::string(item.firstText) +
                    " ~ " + std::string(item.lastText) + "\" descends",
                -1, JDF::kDescendingRunIndexReason);
        }
    }
}

void DocumentScan::checkNode(xml::Attributes const& attributes)
{
    auto const ordinal = static_cast<std::int32_t>(nodeParents_.size());
    nodeParents_.push_back(openNodes_.empty() ? -1 : openNodes_.back().ordinal);
    openNodes_.push_back({Text(view(valueOf(attributes, u"", u"Type"))), {}, ordinal, {}});
    for (TextView type : tokens(view(valueOf(attributes, u"", u"Types"))))
        openNodes_.back().types.emplace_back(type);
    checkVersion(valueOf(attributes, u"", u"Version"));
}

// A Version other than the schema's is an error, unless the schema takes it (its
// JDFJMFVersion lists it): then the document was checked against a schema of another version
// than its own, which is a warning.
void DocumentScan::checkVersion(XMLCh const* version)
{
    if (version == nullptr || schemaVersion_.empty() || toUtf8(version) == schemaVersion_) return;
    if (versions_ != nullptr && versions_->allowsVersion(view(version))) {
        add(Rule::Version, depth_ - 1, "Version",
            "Version " + quoted(view(version)) + " is checked against the schema of JDF " +
                schemaVersion_ + ", which takes it (there is no schema of that version here)",
            -1, nullptr, true);
        return;
    }
    add(Rule::Version, depth_ - 1, "Version",
        "Version " + quoted(view(version)) + " is not the version of the schema (" +
            schemaVersion_ + ")");
}

void DocumentScan::checkLink(TextView localName, xml::Attributes const& attributes)
{
    XMLCh const* indexes = valueOf(attributes, u"", u"CombinedProcessIndex");
    if (indexes == nullptr) return;
    std::vector<Text> const& types = openNodes_.back().types;
    TextView const params = endsWith(localName, u"ParamsLink")
                                ? localName.substr(0, localName.size() - 4)
                                : TextView();
    TextView const process = params.empty() ? TextView() : params.substr(0, params.size() - 6);
    for (TextView token : tokens(view(indexes))) {
        long long index = 0;
        if (!parseInteger(token, index) || token == u"INF" || token == u"-INF") {
            add(Rule::CombinedProcessIndex, depth_ - 1, "CombinedProcessIndex",
                "CombinedProcessIndex " + quoted(view(indexes)) + " is not a list of integers");
            return;
        }
        if (index < 0 || index >= static_cast<long long>(types.size())) {
            add(Rule::CombinedProcessIndex, depth_ - 1, "CombinedProcessIndex",
                "CombinedProcessIndex " + utf8(token) + " lies beyond Types (" +
                    std::to_string(types.size()) + " processes)");
            continue;
        }
        TextView const type = types[static_cast<std::size_t>(index)];
        // Nothing is known of the resources of another namespace's process ("HDM:...").
        bool const foreign = type.find(u':') != TextView::npos;
        if (!process.empty() && !foreign && type != process &&
            lookup(kParamsProcesses, NamePair{params, type}) == nullptr) {
            add(Rule::CombinedProcessIndex, depth_ - 1, "CombinedProcessIndex",
                "CombinedProcessIndex " + utf8(token) + " names " + utf8(type) +
                    ", not a process of " + utf8(params));
        }
    }
}

// A URL or URI holds no blank, control, character that a URI never holds ("<>\"{}|\\^`") or
// "%" that two hexadecimal digits do not follow; characters beyond ASCII are those of an IRI.
void DocumentScan::checkUri(TextView attribute, TextView value)
{
    constexpr TextView kNever = u"<>\"{}|\\^`";
    auto const isHex = [](char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        char16_t const c = value[i];
        char const* fault = nullptr;
        if (c == u' ') {
            fault = "a blank";
        } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            fault = "a control character";
        } else if (kNever.find(c) != TextView::npos) {
            fault = "a character that a URI never holds";
        } else if (c == u'%' && !(i + 2 < value.size() && isHex(value[i + 1]) &&
                                  isHex(value[i + 2]))) {
            fault = "a \"%\" that is not an escape";
        }
        if (fault == nullptr) continue;
        bool const profile = localPart(nameTexts_[top().name]) == JDF::kProfileUrl.element &&
                             attribute == JDF::kProfileUrl.attribute &&
                             value.substr(0, JDF::kProfileUrlStart.size()) == JDF::kProfileUrlStart;
        add(Rule::Uri, depth_ - 1, utf8(attribute),
            utf8(attribute) + " " + quoted(value) + " is not a URI: " + fault + " at character " +
                std::to_string(i + 1),
            -1, profile ? JDF::kProfileUrlReason : nullptr);
        return;
    }
}

// An attribute, a child element or an element whose last version in the schema's history lies
// before the document's version (the Version of the nearest JDF node or JMF message that has
// one, else the schema's). An element that names its type (xsi:type) goes by that type.
// The version of the document at the element that starts, its type in the schema where the
// schema tells it (xsi:type, the root's declaration, the parent's type's content), else what all
// the types of its name say, and the children that it needs; the parent learns that it has it.
void DocumentScan::placeInSchema(XMLCh const* uri, TextView localName,
                                 xml::Attributes const& attributes)
{
    std::size_t const at = depth_ - 1;
    Frame& frame = stack_[at];
    frame.version = at > 0 ? stack_[at - 1].version : schemaVersionNumber_;
    frame.deprecations = nullptr;
    frame.type = TextView();
    frame.needs = nullptr;
    frame.present.clear();
    if (versions_ == nullptr || view(uri) != versions_->targetNamespace()) return;
    if (at > 0 && stack_[at - 1].needs != nullptr) stack_[at - 1].present.push_back(intern(localName));
    // A JDF node and a JMF message carry the version of what they hold.
    if (localName == u"JDF" || localName == u"JMF") {
        unsigned const own = versionNumber(view(valueOf(attributes, u"", u"Version")));
        if (own != 0) frame.version = own;
    }
    XMLCh const* type = valueOf(attributes, kSchemaInstance, u"type");
    TextView const parentType = at > 0 ? stack_[at - 1].type : TextView();
    std::optional<Typed> const typed =
        type != nullptr       ? versions_->ofType(localPart(view(type)))
        : at == 0             ? versions_->rootOf(localName)
        : !parentType.empty() ? versions_->childOf(parentType, localName)
                              : std::nullopt;
    frame.type = typed ? typed->type : TextView();
    frame.deprecations = typed ? typed->deprecations : versions_->forElement(localName);
    frame.needs = complete_ && typed ? typed->needs : nullptr;
}

void DocumentScan::checkDeprecated(XMLCh const* uri, TextView localName,
                                   xml::Attributes const& attributes)
{
    std::size_t const at = depth_ - 1;
    Frame& frame = stack_[at];
    if (versions_ == nullptr || view(uri) != versions_->targetNamespace()) return;
    // what() names what is deprecated; made only for what the document's version lacks.
    auto const report = [&](Deprecation const& deprecation, auto const& what) {
        if (deprecation.last >= frame.version) return false;
        bool const attribute = deprecation.kind == Deprecation::Kind::Attribute;
        JDF::KnownSchemaError const* known =
            attribute ? lookup(JDF::kKnownDeprecations,
                               JDF::ElementAttribute{localName, deprecation.name})
                      : nullptr;
        add(Rule::Deprecated, at, attribute ? utf8(deprecation.name) : std::string(),
            what() + " is deprecated: JDF " + deprecation.lastText +
                " is the last version that has it, the document is JDF " +
                versionText(frame.version),
            -1, known != nullptr ? known->reason : nullptr);
        return true;
    };
    auto const element = [&] { return "the element " + utf8(localName); };
    // An element that its parent's history and its own deprecate is reported once.
    bool elementReported = false;
    if (std::vector<Deprecation> const* parent = at > 0 ? stack_[at - 1].deprecations : nullptr) {
        for (Deprecation const& deprecation : *parent) {
            if (deprecation.kind == Deprecation::Kind::Child && deprecation.name == localName &&
                !elementReported) {
                elementReported = report(deprecation, [&] {
                    return element() + " of " + utf8(localPart(nameTexts_[stack_[at - 1].name]));
                });
            }
        }
    }
    if (frame.deprecations == nullptr) return;
    for (Deprecation const& deprecation : *frame.deprecations) {
        if (deprecation.last >= frame.version) continue;
        if (deprecation.kind == Deprecation::Kind::Element) {
            if (!elementReported) elementReported = report(deprecation, element);
        } else if (deprecation.kind == Deprecation::Kind::Attribute &&
                   valueOf(attributes, u"", deprecation.name) != nullptr) {
            report(deprecation, [&] { return "the attribute " + utf8(deprecation.name); });
        }
    }
}

void DocumentScan::startResource(std::uint32_t name, xml::Attributes const& attributes)
{
    Resource resource{name, Text(view(valueOf(attributes, u"", u"ID"))), {}, {}};
    for (TextView key : tokens(view(valueOf(attributes, u"", u"PartIDKeys"))))
        resource.partitions.keys.emplace_back(key);
    XMLCh const* usage = valueOf(attributes, u"", u"PartUsage");
    resource.partitions.explicitUsage = usage == nullptr || view(usage) == u"Explicit";
    resources_.push_back(std::move(resource));
}

void DocumentScan::checkPartition(xml::Attributes const& attributes)
{
    std::size_t const at = depth_ - 1;
    Resource& resource = resources_.back();
    std::vector<Text> const& keys = resource.partitions.keys;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        TextView const attribute = view(attributes.getLocalName(i));
        if (!view(attributes.getURI(i)).empty() || !isPartitionKey(attribute)) continue;
        if (std::find(keys.begin(), keys.end(), attribute) == keys.end()) {
            add(Rule::PartitionKeys, at, utf8(attribute),
                "the partition key " + utf8(attribute) + " is not declared in PartIDKeys");
        }
    }
    std::uint32_t const level = stack_[at].level;
    if (keys.empty()) return;
    if (level > keys.size()) {
        add(Rule::PartitionKeys, at, "",
            "a partition of level " + std::to_string(level) + ", but PartIDKeys declares " +
                std::to_string(keys.size()) + " keys");
        return;
    }
    Text const& key = keys[level - 1];
    XMLCh const* value = valueOf(attributes, u"", key);
    // What a Part of a link may select: this partition's key value and its parents'.
    if (!resource.id.empty()) {
        resource.open.resize(level - 1);
        resource.open.push_back(resource.partitions.add(
            resource.open.empty() ? -1 : resource.open.back(), view(value)));
    }
    if (value == nullptr) {
        add(Rule::PartitionKeys, at, utf8(key),
            "the partition of level " + std::to_string(level) + " lacks its key " + utf8(key));
        return;
    }
    auto const seen =
        stack_[at - 1].partitionValues.try_emplace(joined(tokens(view(value))), stack_[at].line);
    if (!seen.second) {
        add(Rule::DuplicatePartition, at, utf8(key),
            utf8(key) + " " + quoted(view(value)) +
                " is the key of a sibling partition too (line " +
                std::to_string(seen.first->second) + ")");
    }
}

// A key that PartIDKeys declares and no partition uses is allowed: partitions need not reach
// every level that the keys name.
void DocumentScan::endResource()
{
    Resource& resource = resources_.back();
    if (!resource.partitions.keys.empty() && !resource.id.empty())
        partitioned_.insert_or_assign(resource.id, std::move(resource.partitions));
    resources_.pop_back();
}

namespace {

// The partition keys that a Part gives.
PartKeys partKeys(xml::Attributes const& attributes)
{
    PartKeys part;
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        TextView const attribute = view(attributes.getLocalName(i));
        if (view(attributes.getURI(i)).empty() && isPartitionKey(attribute))
            part.emplace_back(attribute, view(attributes.getValue(i)));
    }
    return part;
}

}  // namespace

void DocumentScan::addLinkPart(xml::Attributes const& attributes)
{
    std::int32_t const link = persist(depth_ - 2);
    if (linkParts_.empty() || linkParts_.back().node != link)
        linkParts_.push_back({link, linkRef_, {}});
    linkParts_.back().parts.push_back(partKeys(attributes));
}

// The Part of an Identical element of a partition: the partition stands for the one it selects.
void DocumentScan::addIdentical(xml::Attributes const& attributes)
{
    Resource& resource = resources_.back();
    if (!resource.open.empty())
        resource.partitions.addIdentical(resource.open.back(), partKeys(attributes));
}

// Each Part of a link selects a partition of the resource that the link names, where the
// resource is partitioned and a missing partition is not taken for its parent (PartUsage
// "Explicit").
void DocumentScan::checkLinkParts()
{
    std::size_t walked = 0;
    for (LinkParts const& link : linkParts_) {
        auto const resource = partitioned_.find(link.rRef);
        if (resource == partitioned_.end() || !resource->second.explicitUsage) continue;
        Partitions const& partitions = resource->second;
        for (PartKeys const& part : link.parts) {
            if (partitions.selects(part, walked)) continue;
            std::string selection;
            for (auto const& [key, value] : part) {
                if (std::find(partitions.keys.begin(), partitions.keys.end(), key) ==
                    partitions.keys.end())
                    continue;
                if (!selection.empty()) selection += ' ';
                selection += utf8(key) + "=" + quoted(value);
            }
            Node const& holder = nodes_[link.node];
            addAt({Pass::Rules, Rule::PartSelection, holder.line, holder.column, link.node, "",
                   "a Part selects " + selection + ", a partition that the resource " +
                       quoted(link.rRef) + " does not have",
                   -1, nullptr});
        }
    }
}

std::string DocumentScan::pathOf(std::int32_t node) const
{
    if (node < 0) return "/";
    std::vector<std::int32_t> chain;
    for (std::int32_t n = node; n >= 0; n = nodes_[n].parent) chain.push_back(n);
    std::string path;
    for (auto n = chain.rbegin(); n != chain.rend(); ++n) {
        Node const& element = nodes_[*n];
        path += '/';
        path += nameUtf8_[element.name];
        if (element.sameNamed > 1) path += "[" + std::to_string(element.index) + "]";
    }
    return path;
}

Report DocumentScan::finish(bool ours, Part part)
{
    for (Ref const& ref : refs_) {
        Node const& holder = nodes_[ref.node];
        auto const target = ids_.find(ref.value);
        if (target == ids_.end()) {
            addAt({Pass::Rules, Rule::RefTarget, holder.line, holder.column, ref.node, "rRef",
                   "rRef " + quoted(ref.value) + " names no ID", -1, nullptr});
            if (std::find(dangling_.begin(), dangling_.end(), ref.value) == dangling_.end())
                dangling_.push_back(ref.value);
            continue;
        }
        target->second.referenced = true;
        checkScope(ref, target->second);
        if (ref.expectedName >= 0 &&
            target->second.expandedName != static_cast<std::uint32_t>(ref.expectedName)) {
            TextView const expected = nameTexts_[static_cast<std::size_t>(ref.expectedName)];
            TextView const found = nameTexts_[target->second.expandedName];
            TextView const expectedLocal = expected.substr(expected.rfind(u'}') + 1);
            std::string named = nameUtf8_[nodes_[target->second.node].name];
            // Names that differ in their namespace only: the message shows the namespace.
            if (found.substr(found.rfind(u'}') + 1) == expectedLocal) {
                TextView const uri = found.substr(1, found.rfind(u'}') - 1);
                named += uri.empty() ? " of no namespace" : " of namespace " + utf8(uri);
            }
            addAt({Pass::Rules, Rule::LinkTarget, holder.line, holder.column, ref.node, "rRef",
                   "rRef " + quoted(ref.value) + " names a " + named + ", not a " +
                       utf8(expectedLocal) + ": ",
                   target->second.node, nullptr});
        }
    }
    checkLinkParts();
    checkColorPool();
    for (PoolEntry const& resource : pool_) {
        Node const& element = nodes_[resource.node];
        if (resource.hasId && ids_.at(resource.id).referenced) continue;
        addAt({Pass::Rules, Rule::Unlinked, element.line, element.column, resource.node, "",
               resource.hasId
                   ? "the resource " + quoted(resource.id) + " is neither linked nor referenced"
                   : std::string("the resource has no ID, so nothing can link it"),
               -1, nullptr});
    }

    std::stable_sort(drafts_.begin(), drafts_.end(), [](Draft const& a, Draft const& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    Report report;
    report.ours = ours;
    report.findings.reserve(drafts_.size());
    for (Draft& draft : drafts_) {
        if (part != Part::All && draft.own != (part == Part::Own)) continue;
        Finding finding;
        bool const expected = ours && draft.knownReason != nullptr;
        finding.severity = severityOf(ours, draft.knownReason != nullptr, draft.warning);
        finding.pass = draft.pass;
        finding.rule = draft.rule;
        finding.line = draft.line;
        finding.column = draft.column;
        finding.path = pathOf(draft.node);
        finding.attribute = std::move(draft.attribute);
        finding.message = std::move(draft.message);
        finding.code = draft.code;
        if (draft.other >= 0) finding.message += pathOf(draft.other);
        if (expected) finding.reason = draft.knownReason;
        ++tally(report, finding.severity);
        report.findings.push_back(std::move(finding));
    }
    for (bool const own : {false, true}) {
        if (part != Part::All && own != (part == Part::Own)) continue;
        for (bool const known : {false, true}) {
            for (bool const deprecated : {false, true}) {
                std::size_t const count = unlisted_[own][known][deprecated];
                report.unlisted += count;
                tally(report, severityOf(ours, known, deprecated)) += count;
            }
        }
    }
    return report;
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
