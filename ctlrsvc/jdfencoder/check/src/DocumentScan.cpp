#include "DocumentScan.h"

#include <algorithm>
#include <climits>

#include <xercesc/framework/XMLValidityCodes.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>

#include "Tables.h"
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
// Where the validator's messages about an attribute name it.
constexpr TextView kAttribute = u"attribute '";

TextView view(XMLCh const* text)
{
    return text == nullptr ? TextView() : TextView(text);
}

std::string utf8(TextView text)
{
    return toUtf8(Text(text).c_str());
}

std::string quoted(TextView text)
{
    return "\"" + utf8(text) + "\"";
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool endsWith(TextView text, TextView end)
{
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// The tokens of a list value.
std::vector<TextView> tokens(TextView text)
{
    std::vector<TextView> result;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !isSpace(text[j])) ++j;
        result.push_back(text.substr(i, j - i));
        i = j;
    }
    return result;
}

Text joined(std::vector<TextView> const& parts)
{
    Text text;
    for (TextView part : parts) {
        if (!text.empty()) text += u' ';
        text += part;
    }
    return text;
}

// An integer of a JDF list (INF and -INF included, as the ends of the range of long long);
// values beyond that range are held at its ends.
bool parseInteger(TextView token, long long& value)
{
    if (token == u"INF") {
        value = LLONG_MAX;
        return true;
    }
    if (token == u"-INF") {
        value = LLONG_MIN;
        return true;
    }
    std::size_t i = 0;
    bool const negative = !token.empty() && token[0] == u'-';
    if (!token.empty() && (token[0] == u'-' || token[0] == u'+')) ++i;
    if (i == token.size()) return false;
    unsigned long long magnitude = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < u'0' || token[i] > u'9') return false;
        unsigned const digit = static_cast<unsigned>(token[i] - u'0');
        magnitude = magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : magnitude * 10 + digit;
    }
    if (negative) {
        value = magnitude > static_cast<unsigned long long>(LLONG_MAX)
                    ? LLONG_MIN
                    : -static_cast<long long>(magnitude);
    } else {
        value = magnitude > static_cast<unsigned long long>(LLONG_MAX)
                    ? LLONG_MAX
                    : static_cast<long long>(magnitude);
    }
    return true;
}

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
      slice_(slice)
{
}

bool DocumentScan::ownAt(std::size_t depth) const
{
    return depth >= 3 && stack_[1].pool >= 0;
}

// A slice holds some children of a pool only: their indexes and the sibling counts of the
// whole pool come from the counts of all.
void DocumentScan::countSliceChildren(Frame& pool, std::vector<NameCounts> const& counts)
{
    for (auto const& [name, count] : counts[static_cast<std::size_t>(pool.pool)])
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
                       std::int32_t other)
{
    std::int32_t const node = persist(at);
    addAt({Pass::Rules, rule, nodes_[node].line, nodes_[node].column, node, std::move(attribute),
           std::move(message), other, nullptr});
}

void DocumentScan::addAt(Draft draft)
{
    // A slice lists all that it shares with the others: the IDREFs whose IDs are in other
    // slices are among them, which are dropped when slices are joined.
    if (listed_[draft.own] >= kMaxListedFindings && (slice_ == nullptr || draft.own)) {
        ++(draft.knownReason != nullptr ? unlistedKnown_ : unlistedOther_)[draft.own];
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

// The validator reports the errors of a start tag before the element starts, and those of an
// element's content before it ends or its next child starts: pending errors belong to the
// element that the next event names.
void DocumentScan::attachPending(std::size_t depth, xml::Attributes const* attributes)
{
    for (PendingError& error : pending_) {
        std::int32_t const node = depth > 0 ? persist(depth - 1) : -1;
        TextView const message = error.message;
        bool const missing = error.code == xml::XMLValid::RequiredAttrNotProvided;
        TextView attribute = missing || message.substr(0, kAttribute.size()) == kAttribute
                                 ? quotedAfter(message, kAttribute)
                                 : TextView();
        if (attribute.empty() && attributes != nullptr) {
            // A value error names the value only: the attribute is the one that holds it.
            TextView const value = quotedAfter(message, u"alue '");
            XMLSize_t holders = 0;
            for (XMLSize_t i = 0; i < attributes->getLength() && !value.empty(); ++i) {
                if (view(attributes->getValue(i)) == value) {
                    attribute = view(attributes->getQName(i));
                    ++holders;
                }
            }
            if (holders != 1) attribute = {};
        }
        char const* reason = nullptr;
        if (node >= 0 && missing) {
            TextView const element = localPart(nameTexts_[nodes_[node].name]);
            if (KnownError const* known = lookup(kKnownErrors, NamePair{element, attribute})) {
                reason = known->reason;
            }
        }
            addAt({Pass::Schema, Rule::Schema, error.line, error.column, node, utf8(attribute),
               utf8(error.message), -1, reason, ownAt(depth), error.code});
    }
    pending_.clear();
}

DocumentScan::Role DocumentScan::roleOf(TextView localName, std::uint32_t name) const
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
        case Role::ResourcePool: return Role::Resource;
        case Role::LinkPool: return Role::Link;
        case Role::Resource:
        case Role::Partition: return name == resources_.back().name ? Role::Partition : Role::Other;
        default: return Role::Other;
    }
}

void DocumentScan::startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const* qName,
                                xml::Attributes const& attributes)
{
    TextView const local = view(localName);
    std::uint32_t const name = intern(view(qName));
    std::uint32_t const index = depth_ > 0 ? ++top().childCounts[name] : 1;
    Role const role = rules_ ? roleOf(local, name) : Role::Other;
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
        } else if (attribute == u"AgentName" && role == Role::Audit && depth_ == 3 &&
                   local == u"Created") {
            ours_ = view(value) == kAgentName;
        }
    }
    switch (role) {
        case Role::Node: checkNode(attributes); break;
        case Role::Link: checkLink(view(qName), attributes); break;
        case Role::Resource: startResource(name, attributes); break;
        case Role::Partition: checkPartition(attributes); break;
        default: break;
    }
    std::size_t const at = depth_ - 1;
    if (role == Role::Resource) pool_.push_back({persist(at), id != nullptr, Text(view(id))});
    if (id != nullptr) {
        auto const entry = ids_.try_emplace(Text(view(id)), IdEntry{-1, 0, false});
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
        refs_.push_back({persist(at), Text(view(rRef)), expected});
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
    if (frame.role == Role::Node) types_.pop_back();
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
                    " ~ " + std::string(item.lastText) + "\" descends");
        }
    }
}

void DocumentScan::checkNode(xml::Attributes const& attributes)
{
    types_.push_back({});
    for (TextView type : tokens(view(attributes.getValue(u"", u"Types"))))
        types_.back().emplace_back(type);
    XMLCh const* version = attributes.getValue(u"", u"Version");
    if (version != nullptr && !schemaVersion_.empty() && toUtf8(version) != schemaVersion_) {
        add(Rule::Version, depth_ - 1, "Version",
            "Version " + quoted(view(version)) + " is not the version of the schema (" +
                schemaVersion_ + ")");
    }
}

void DocumentScan::checkLink(TextView qName, xml::Attributes const& attributes)
{
    XMLCh const* indexes = attributes.getValue(u"", u"CombinedProcessIndex");
    if (indexes == nullptr) return;
    std::vector<Text> const& types = types_.back();
    TextView const params =
        endsWith(qName, u"ParamsLink") ? qName.substr(0, qName.size() - 4) : TextView();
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
        if (!process.empty() && type != process &&
            lookup(kParamsProcesses, NamePair{localPart(params), type}) == nullptr) {
            add(Rule::CombinedProcessIndex, depth_ - 1, "CombinedProcessIndex",
                "CombinedProcessIndex " + utf8(token) + " names " + utf8(type) +
                    ", not a process of " + utf8(params));
        }
    }
}

void DocumentScan::startResource(std::uint32_t name, xml::Attributes const& attributes)
{
    Resource resource{name, {}, {}};
    for (TextView key : tokens(view(attributes.getValue(u"", u"PartIDKeys"))))
        resource.keys.emplace_back(key);
    resource.used.assign(resource.keys.size(), false);
    resources_.push_back(std::move(resource));
}

void DocumentScan::checkPartition(xml::Attributes const& attributes)
{
    std::size_t const at = depth_ - 1;
    Resource& resource = resources_.back();
    for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
        TextView const attribute = view(attributes.getLocalName(i));
        if (!view(attributes.getURI(i)).empty() || !isPartitionKey(attribute)) continue;
        auto const declared = std::find(resource.keys.begin(), resource.keys.end(), attribute);
        if (declared == resource.keys.end()) {
            add(Rule::PartitionKeys, at, utf8(attribute),
                "the partition key " + utf8(attribute) + " is not declared in PartIDKeys");
        } else {
            resource.used[static_cast<std::size_t>(declared - resource.keys.begin())] = true;
        }
    }
    std::uint32_t const level = stack_[at].level;
    if (resource.keys.empty()) return;
    if (level > resource.keys.size()) {
        add(Rule::PartitionKeys, at, "",
            "a partition of level " + std::to_string(level) + ", but PartIDKeys declares " +
                std::to_string(resource.keys.size()) + " keys");
        return;
    }
    Text const& key = resource.keys[level - 1];
    XMLCh const* value = attributes.getValue(u"", key.c_str());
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

void DocumentScan::endResource()
{
    Resource const& resource = resources_.back();
    for (std::size_t i = 0; i < resource.keys.size(); ++i) {
        if (!resource.used[i]) {
            add(Rule::PartitionKeys, depth_ - 1, "PartIDKeys",
                "PartIDKeys declares " + utf8(resource.keys[i]) + ", which no partition uses");
        }
    }
    resources_.pop_back();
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
            continue;
        }
        target->second.referenced = true;
        if (ref.expectedName >= 0 &&
            target->second.expandedName != static_cast<std::uint32_t>(ref.expectedName)) {
            std::string const& expected = nameUtf8_[static_cast<std::size_t>(ref.expectedName)];
            addAt({Pass::Rules, Rule::LinkTarget, holder.line, holder.column, ref.node, "rRef",
                   "rRef " + quoted(ref.value) + " names a " +
                       nameUtf8_[nodes_[target->second.node].name] + ", not a " +
                       expected.substr(expected.find('}') + 1) + ": ",
                   target->second.node, nullptr});
        }
    }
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
        finding.severity = expected ? Severity::Expected : Severity::Error;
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
        ++(expected ? report.expected : report.errors);
        report.findings.push_back(std::move(finding));
    }
    for (bool const own : {false, true}) {
        if (part != Part::All && own != (part == Part::Own)) continue;
        report.unlisted += unlistedKnown_[own] + unlistedOther_[own];
        report.expected += ours ? unlistedKnown_[own] : 0;
        report.errors += unlistedOther_[own] + (ours ? 0 : unlistedKnown_[own]);
    }
    return report;
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
