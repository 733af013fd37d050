// The rules of processes and pools that the schema cannot see: the links that a node's process
// takes (by the schema's process tables) and, on request, those that it needs; the scope of
// links and refs; the colors of the ColorPool and the separations that the document uses.
#include <algorithm>

#include "DocumentScan.h"
#include "ScanText.h"
#include "Tables.h"
#include "Versions.h"
#include "jdf/KnownErrors.h"
#include "jdf/Read.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

// The node types whose links the processes of their Types, not their Type, govern.
bool isGroup(TextView type)
{
    return type == u"Combined" || type == u"ProcessGroup";
}

// The node types that are no process: a product's node takes whatever describes the product.
bool isProcess(TextView type)
{
    return !isGroup(type) && type != u"Product";
}

// The separations that need no Color of their own in a ColorPool: the process colors and the
// names that stand for several separations or none.
constexpr std::u16string_view kImpliedSeparations[] = {
    u"All", u"Black", u"Composite", u"Cyan", u"Magenta", u"None", u"Yellow",
};

bool isImplied(TextView separation)
{
    return std::find(std::begin(kImpliedSeparations), std::end(kImpliedSeparations),
                     separation) != std::end(kImpliedSeparations);
}

bool hasUsage(std::vector<LinkUse> const& uses, TextView link, TextView usage)
{
    return std::any_of(uses.begin(), uses.end(), [&](LinkUse const& use) {
        return (use.link == link || use.link == u"*") && use.usage == usage;
    });
}

}  // namespace

// A link of a node whose Type is a process of the schema's tables: a link that its pool takes
// (else CheckJDF's UnknownResourceLink), in a Usage that the table names for it, where it names
// any (else its InvalidResourceLink). The links of Combined nodes and process groups go by
// their CombinedProcessIndex (that rule's), those of other namespaces are extensions.
void DocumentScan::checkProcessLink(TextView localName, XMLCh const* uri,
                                    xml::Attributes const& attributes)
{
    OpenNode& node = openNodes_.back();
    TextView const usage = view(valueOf(attributes, u"", u"Usage"));
    SeenLink seen{Text(localName), Text(usage),
                  Text(view(valueOf(attributes, u"", u"ProcessUsage"))), {}};
    for (TextView token : tokens(view(valueOf(attributes, u"", u"CombinedProcessIndex")))) {
        long long index = 0;
        if (parseInteger(token, index)) seen.indexes.push_back(index);
    }
    node.links.push_back(std::move(seen));
    if (versions_ == nullptr || view(uri) != versions_->targetNamespace()) return;
    ProcessTable const* table = isProcess(node.type) ? versions_->forProcess(node.type) : nullptr;
    if (table == nullptr) return;
    bool const named =
        std::find(table->links.begin(), table->links.end(), localName) != table->links.end();
    if (!named && !hasUsage(table->uses, localName, usage)) {
        add(Rule::ProcessLink, depth_ - 1, "",
            "the process " + utf8(node.type) + " takes no " + utf8(localName));
        return;
    }
    bool const used = std::any_of(table->uses.begin(), table->uses.end(),
                                  [&](LinkUse const& use) { return use.link == localName; });
    if (used && !usage.empty() && !hasUsage(table->uses, localName, usage)) {
        add(Rule::ProcessLink, depth_ - 1, "Usage",
            "the process " + utf8(node.type) + " takes no " + utf8(localName) + " of Usage " +
                utf8(usage));
    }
}

// At the end of an element (the open one) whose constraints need children, with --complete:
// each of them, or its Ref (a child and its Ref stand for each other). A partitioned resource
// and its partitions are not judged: what a leaf needs may lie in any partition above it.
void DocumentScan::checkNeeds(Frame const& frame)
{
    if (frame.role == Role::Partition) return;
    if (frame.role == Role::Resource && !resources_.back().partitions.keys.empty()) return;
    std::vector<Text> const& needs = *frame.needs;
    for (Text const& child : needs) {
        bool const ref = endsWith(child, u"Ref");
        Text const plain = ref ? child.substr(0, child.size() - 3) : child;
        if (ref && std::find(needs.begin(), needs.end(), plain) != needs.end()) continue;
        bool const has =
            std::any_of(frame.present.begin(), frame.present.end(), [&](std::uint32_t name) {
                return nameTexts_[name] == plain || nameTexts_[name] == plain + u"Ref";
            });
        if (has) continue;
        add(Rule::Complete, depth_ - 1, "",
            "the element " + utf8(JDF::localPart(nameTexts_[frame.name])) + " needs a " +
                utf8(child) + ", which it lacks");
    }
}

// At the end of a JDF node: each process of it (its Type, or each of the Types of a Combined
// node or process group) has the links that its table needs at least once.
void DocumentScan::checkComplete()
{
    OpenNode const& node = openNodes_.back();
    if (isProcess(node.type)) {
        checkCompleteProcess(node.type, 0, false);
        return;
    }
    if (!isGroup(node.type)) return;
    for (std::size_t i = 0; i < node.types.size(); ++i)
        checkCompleteProcess(node.types[i], i, true);
}

void DocumentScan::checkCompleteProcess(TextView process, std::size_t index, bool combined)
{
    ProcessTable const* table = versions_ == nullptr ? nullptr : versions_->forProcess(process);
    if (table == nullptr) return;
    OpenNode const& node = openNodes_.back();
    for (LinkUse const& use : table->uses) {
        if (use.minimum == 0 || use.link == u"*") continue;
        bool const present = std::any_of(node.links.begin(), node.links.end(), [&](auto const& l) {
            bool const ofProcess =
                !combined || l.indexes.empty() ||
                std::find(l.indexes.begin(), l.indexes.end(), static_cast<long long>(index)) !=
                    l.indexes.end();
            return ofProcess && l.name == use.link && (use.usage.empty() || l.usage == use.usage) &&
                   (use.processUsage.empty() || l.processUsage.empty() ||
                    l.processUsage == use.processUsage);
        });
        if (present) continue;
        JDF::KnownProcessGap const* known =
            lookup(JDF::kKnownProcessGaps, JDF::ProcessLinkName{process, use.link, use.usage});
        add(Rule::Complete, depth_ - 1, "",
            "the process " + utf8(process) +
                (combined ? " (Types " + std::to_string(index) + ")" : std::string()) +
                " needs a " + utf8(use.link) + " of Usage " + utf8(use.usage) +
                (use.processUsage.empty() ? std::string()
                                          : " and ProcessUsage " + utf8(use.processUsage)) +
                ", which the node lacks",
            -1, known != nullptr ? known->reason : nullptr);
    }
}

bool DocumentScan::isWithin(std::int32_t ancestor, std::int32_t node) const
{
    for (std::int32_t n = node; n >= 0; n = nodeParents_[static_cast<std::size_t>(n)]) {
        if (n == ancestor) return true;
    }
    return false;
}

// A link or ref names a resource of the pool of its own JDF node or of a node above it
// (CheckJDF's finding of a link to a resource outside its scope).
void DocumentScan::checkScope(Ref const& ref, IdEntry const& target)
{
    if (target.jdfNode < 0 || ref.jdfNode < 0 || isWithin(target.jdfNode, ref.jdfNode)) return;
    Node const& holder = nodes_[ref.node];
    addAt({Pass::Rules, Rule::LinkScope, holder.line, holder.column, ref.node, "rRef",
           "rRef " + quoted(ref.value) +
               " names a resource of a node that neither holds this one nor is it: ",
           target.node, nullptr});
}

// The Colors of a ColorPool (or its partitions), the separations that a SeparationSpec names
// and the values of Separation partitions.
void DocumentScan::noteColor(TextView localName, xml::Attributes const& attributes)
{
    if (depth_ < 2) return;
    TextView const parent = JDF::localPart(nameTexts_[stack_[depth_ - 2].name]);
    if (localName == u"ColorPool" && stack_[depth_ - 1].role == Role::Resource) colorPool_ = true;
    XMLCh const* name = valueOf(attributes, u"", u"Name");
    if (localName == u"Color" && parent == u"ColorPool" && name != nullptr)
        colors_.push_back({persist(depth_ - 1), Text(view(name))});
    if (localName == u"SeparationSpec" && name != nullptr)
        separations_.push_back({persist(depth_ - 1), Text(view(name))});
    XMLCh const* separation = valueOf(attributes, u"", u"Separation");
    if (stack_[depth_ - 1].role == Role::Partition && separation != nullptr)
        separations_.push_back({persist(depth_ - 1), Text(view(separation))});
}

// Where the document has a ColorPool: each separation that it uses has a Color there (the
// process colors and All, Composite, None aside), and each Color is used where the document
// names separations at all. Warnings: a ColorPool may hold more than the job needs.
void DocumentScan::checkColorPool()
{
    if (!colorPool_) return;
    std::unordered_map<TextView, std::int32_t> colors;
    for (ColorName const& color : colors_) colors.try_emplace(color.name, color.node);
    // A warning of the ColorPool rule at the node of a Color or a separation.
    auto const warn = [this](std::int32_t node, char const* attribute, std::string message) {
        Draft draft{Pass::Rules, Rule::ColorPool, nodes_[node].line, nodes_[node].column, node,
                    attribute, std::move(message), -1, nullptr};
        draft.warning = true;
        addAt(std::move(draft));
    };
    std::unordered_map<TextView, bool> used;
    for (ColorName const& separation : separations_) {
        if (!used.try_emplace(separation.name, true).second || isImplied(separation.name) ||
            colors.count(separation.name) != 0)
            continue;
        warn(separation.node, "",
             "the separation " + quoted(separation.name) + " has no Color in the ColorPool");
    }
    if (separations_.empty()) return;
    for (ColorName const& color : colors_) {
        if (used.count(color.name) != 0 || colors.at(color.name) != color.node) continue;
        warn(color.node, "Name",
             "the Color " + quoted(color.name) + " is a separation that nothing uses");
    }
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
