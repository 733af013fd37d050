// Resources, links, audits and nodes of the document layer.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "DocContext.h"
#include "DomAccess.h"
#include "Operations.h"
#include "jdf/JDFStrings.h"
#include "jdf/Node.h"
#include "jdf/TimeStamp.h"

namespace JDF {

namespace xml = XERCES_CPP_NAMESPACE;

using detail::Access;
using detail::DocContext;
using detail::isElement;
using detail::toUtf16;
using detail::XString;

// ---- JDFResource and JDFResourceLink ----

JDFResource const JDFResource::DefJDFResource;

namespace {

char const* const kClassNames[] = {"",         "Parameter", "Intent",        "Consumable",
                                   "Quantity", "Handling",  "Implementation"};
char const* const kUsageNames[] = {"", "Input", "Output"};
char const* const kOrientationNames[] = {"",      "Rotate0", "Rotate90", "Rotate180", "Rotate270",
                                         "Flip0", "Flip90",  "Flip180",  "Flip270"};
char const* const kNodeTypeNames[] = {"", "ProcessGroup", "Product", "Combined"};
char const* const kVersionNames[] = {"", "1.0", "1.1", "1.2", "1.3", "1.4", "1.5"};
char const* const kAuditTypeNames[] = {"", "Created", "Modified"};

template <std::size_t N>
char const* enumName(char const* const (&names)[N], int value, char const* what)
{
    if (value <= 0 || value >= static_cast<int>(N)) {
        throw Exception(WString(std::string(what) + ": no enumerator " + std::to_string(value)));
    }
    return names[value];
}

constexpr XMLCh kRRef[] = u"rRef";

// The agent of the Created audits of new nodes, for the whole process.
std::mutex gAgentMutex;
std::string gAgentName;
std::string gAgentVersion;

// The JDF node that holds an element (the nearest JDF ancestor).
KElement owningNode(xml::DOMElement const* element, DocContext* c)
{
    static constexpr XMLCh jdf[] = u"JDF";
    for (xml::DOMNode* p = detail::parentOf(element); isElement(p);
         p = detail::parentOf(static_cast<xml::DOMElement*>(p))) {
        if (xml::XMLString::equals(static_cast<xml::DOMElement*>(p)->getTagName(), jdf)) {
            return Access::make(static_cast<xml::DOMElement*>(p), c);
        }
    }
    return KElement();
}

KElement getCreateChild(KElement parent, char const* name)
{
    KElement child = parent.GetElement(name);
    return child.isNull() ? parent.AppendElement(name) : child;
}

// The resource pool or the resource link pool of a node, made when asked to and missing. The
// pools of the last node asked for are remembered, so that adding a resource does not look
// through the node's children each time; a remembered pool counts only while it is still a
// child of the node (EraseEmptyNodes or Flush may have removed it).
KElement nodePool(KElement node, DocContext& c, bool links, bool create)
{
    xml::DOMElement* nodeElement = node.GetDOMElement();
    if (c.pools.node != nodeElement) c.pools = DocContext::Pools{nodeElement, nullptr, nullptr};
    xml::DOMElement*& pool = links ? c.pools.links : c.pools.resources;
    if (pool != nullptr && detail::parentOf(pool) == nodeElement) {
        c.tick();
        return Access::make(pool, &c);
    }
    char const* name = links ? JDFStrings::elm_ResourceLinkPool : JDFStrings::elm_ResourcePool;
    KElement found = create ? getCreateChild(node, name) : node.GetElement(name);
    pool = found.GetDOMElement();
    return found;
}

}  // namespace

WString JDFResource::GetLinkString() const { return GetNodeName() + WString("Link"); }

vElement JDFResource::GetLinks(WString const& linkName, WString const& nameSpaceURI) const
{
    vElement links;
    WString id = GetID();
    DocContext& c = context();
    KElement node = owningNode(element_, &c);
    if (id.empty() || node.isNull()) return links;
    KElement pool = nodePool(node, c, true, false);
    if (pool.isNull()) return links;
    // The links are found through the index of rRef holders rather than by reading every link
    // of the pool, so that adding a resource costs the same in a pool of any size. An entry
    // counts only while its element is still a child of this pool, has the link name asked for
    // and still refers to this resource.
    xml::DOMElement const* poolElement = pool.GetDOMElement();
    XString const wanted = toUtf16(linkName.getBytes());
    XString const wantedId = toUtf16(id.getBytes());
    XString const uri = toUtf16(nameSpaceURI.getBytes());
    std::vector<xml::DOMElement*> found;
    for (xml::DOMElement* link : c.references.holders(id.getBytes())) {
        if (detail::parentOf(link) != poolElement) continue;
        if (!wanted.empty() && wanted != link->getTagName()) continue;
        if (!detail::inNamespace(link, uri)) continue;
        xml::DOMAttr const* rRef = link->getAttributeNode(kRRef);
        if (rRef == nullptr || wantedId != detail::valueOf(rRef)) continue;
        if (std::find(found.begin(), found.end(), link) == found.end()) found.push_back(link);
    }
    if (found.size() > 1) {
        // Several links to one resource: in document order.
        std::vector<xml::DOMElement*> ordered;
        for (auto* e = poolElement->getFirstElementChild();
             e != nullptr && ordered.size() < found.size(); e = e->getNextElementSibling()) {
            if (std::find(found.begin(), found.end(), e) != found.end()) ordered.push_back(e);
        }
        found.swap(ordered);
    }
    for (xml::DOMElement* link : found) links.push_back(Access::make(link, &c));
    return links;
}

KElement JDFResource::appendGeneralID(WString const& idUsage)
{
    KElement generalId = AppendElement(JDFStrings::elm_GeneralID);
    generalId.SetAttribute(JDFStrings::atr_IDUsage, idUsage);
    return generalId;
}

KElement JDFResource::appendGeneralID(WString const& idUsage, WString const& idValue)
{
    KElement generalId = appendGeneralID(idUsage);
    generalId.SetAttribute(JDFStrings::atr_IDValue, idValue);
    return generalId;
}

void JDFResource::SetNoOp(bool noOp) { SetAttribute(JDFStrings::atr_NoOp, noOp); }

void JDFResourceLink::SetCombinedProcessIndex(JDFIntegerList const& indexes)
{
    SetAttribute(JDFStrings::atr_CombinedProcessIndex, indexes);
}

void JDFResourceLink::SetAmount(double amount, MapWString const& partition)
{
    detail::requireDefault(partition.empty(), "partitioned amounts");
    SetAttribute(JDFStrings::atr_Amount, amount);
}

void JDFResourceLink::SetOrientation(int orientation)
{
    SetEnumAttribute(JDFStrings::atr_Orientation, orientation, kOrientationNames,
                     static_cast<int>(std::size(kOrientationNames)));
}

int JDFResourceLink::OrientationOf(std::string_view name) { return EnumValueOf(name, kOrientationNames); }

// ---- audits ----

void JDFAudit::SetAgentName(WString const& name) { SetAttribute(JDFStrings::atr_AgentName, name); }

void JDFAudit::SetAgentVersion(WString const& version)
{
    SetAttribute(JDFStrings::atr_AgentVersion, version);
}

void JDFAudit::setStaticAgentName(WString const& name)
{
    std::lock_guard<std::mutex> lock(gAgentMutex);
    gAgentName = name.getBytes();
}

void JDFAudit::setStaticAgentVersion(WString const& version)
{
    std::lock_guard<std::mutex> lock(gAgentMutex);
    gAgentVersion = version.getBytes();
}

WString JDFAudit::getStaticAgentName()
{
    std::lock_guard<std::mutex> lock(gAgentMutex);
    return WString(gAgentName);
}

WString JDFAudit::getStaticAgentVersion()
{
    std::lock_guard<std::mutex> lock(gAgentMutex);
    return WString(gAgentVersion);
}

JDFAudit JDFAuditPool::GetAudit(int index, int auditType, MapWString const& partition)
{
    detail::requireDefault(partition.empty(), "audits of partitions");
    char const* name = enumName(kAuditTypeNames, auditType, "audit type");
    KElement audit = GetElement(name, WString::emptyStr, index);
    if (audit.isNull()) {
        throw Exception(WString(std::string("the audit pool holds no ") + name + " audit"));
    }
    return JDFAudit(audit);
}

// ---- JDFNode ----

JDFNode const JDFNode::DefJDFNode;

void JDFNode::init(bool withCreatedAudit, JDFNode const& parent)
{
    detail::requireDefault(parent.isNull(), "nodes inside other nodes");
    DocContext& c = (checked(), context());
    std::string number = std::to_string(c.nextNodeId++);
    SetAttribute(JDFStrings::atr_ID, WString("n" + number));
    SetAttribute(JDFStrings::atr_JobPartID, WString("p" + number));
    SetAttribute(JDFStrings::atr_Status, "Waiting");
    SetAttribute(JDFStrings::atr_Version, "1.5");
    if (!withCreatedAudit) return;
    KElement created = getCreateChild(*this, JDFStrings::elm_AuditPool).AppendElement(JDFStrings::elm_Created);
    WString agentName = JDFAudit::getStaticAgentName();
    WString agentVersion = JDFAudit::getStaticAgentVersion();
    if (!agentName.empty()) created.SetAttribute(JDFStrings::atr_AgentName, agentName);
    if (!agentVersion.empty()) created.SetAttribute(JDFStrings::atr_AgentVersion, agentVersion);
    created.SetAttribute(JDFStrings::atr_TimeStamp, WString(currentTimeStamp()));
}

void JDFNode::SetEnumType(int type)
{
    SetAttribute(JDFStrings::atr_Type, enumName(kNodeTypeNames, type, "node type"));
}

void JDFNode::SetTypes(vWString const& types) { SetAttribute(JDFStrings::atr_Types, types); }

void JDFNode::SetCategory(WString const& category) { SetAttribute(JDFStrings::atr_Category, category); }

void JDFNode::SetVersion(int version)
{
    SetAttribute(JDFStrings::atr_Version, enumName(kVersionNames, version, "version"));
}

void JDFNode::SetDescriptiveName(WString name) { JDFElement::SetDescriptiveName(name); }

JDFAuditPool JDFNode::GetAuditPool() { return JDFAuditPool(GetElement(JDFStrings::elm_AuditPool)); }

JDFResource JDFNode::addResource(WString const& name, int resourceClass, int usage,
                                 WString const& processUsage, JDFNode resourceRoot,
                                 WString const& nameSpaceURI, JDFResource const& toReplace)
{
    detail::requireDefault(resourceRoot.isNull(), "resource roots other than the node");
    detail::requireDefault(toReplace.isNull(), "resources that replace others");
    char const* className = enumName(kClassNames, resourceClass, "resource class");
    char const* usageName = enumName(kUsageNames, usage, "link usage");
    DocContext& c = (checked(), context());

    JDFResource resource(nodePool(*this, c, false, true).AppendElement(name, nameSpaceURI));
    WString id("r" + std::to_string(c.nextResourceId++));
    resource.SetAttribute(JDFStrings::atr_ID, id);
    resource.SetAttribute(JDFStrings::atr_Class, className);
    resource.SetAttribute(JDFStrings::atr_Status, "Available");

    JDFResourceLink link(nodePool(*this, c, true, true)
                             .AppendElement(resource.GetLinkString(), nameSpaceURI));
    link.SetAttribute(JDFStrings::atr_rRef, id);
    link.SetAttribute(JDFStrings::atr_Usage, usageName);
    if (!processUsage.empty()) link.SetAttribute(JDFStrings::atr_ProcessUsage, processUsage);

    // A <Process>Params resource serves <Process> when the node's Types hold it.
    std::string const& resourceName = name.getBytes();
    static std::string const suffix = "Params";
    if (resourceName.size() > suffix.size() &&
        resourceName.compare(resourceName.size() - suffix.size(), suffix.size(), suffix) == 0) {
        std::string process = resourceName.substr(0, resourceName.size() - suffix.size());
        std::string types = GetAttribute(JDFStrings::atr_Types).getBytes();
        int index = 0;
        std::size_t start = 0;
        while (start <= types.size() && !types.empty()) {
            std::size_t end = types.find(' ', start);
            if (end == std::string::npos) end = types.size();
            if (types.compare(start, end - start, process) == 0) {
                link.SetCombinedProcessIndex(JDFIntegerList(index));
                break;
            }
            ++index;
            start = end + 1;
        }
    }
    return resource;
}

JDFResource JDFNode::AppendCustomerInfo()
{
    return addResource(JDFStrings::elm_CustomerInfo, JDFResource::Class_Parameter,
                       JDFResourceLink::Usage_Input);
}

}  // namespace JDF
