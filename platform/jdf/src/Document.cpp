// The JDF document layer over the Xerces DOM: element handles, nodes, resources and links,
// documents and their serialisation.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/dom/impl/DOMAttrImpl.hpp>
#include <xercesc/dom/impl/DOMAttrMapImpl.hpp>
#include <xercesc/dom/impl/DOMAttrNSImpl.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>
#include <xercesc/dom/impl/DOMElementImpl.hpp>
#include <xercesc/dom/impl/DOMElementNSImpl.hpp>
#include <xercesc/dom/impl/DOMNodeVector.hpp>
#include <xercesc/dom/impl/DOMStringPool.hpp>
#include <xercesc/dom/impl/DOMTextImpl.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "DocContext.h"
#include "jdf/JDFStrings.h"
#include "jdf/Node.h"
#include "jdf/Testing.h"
#include "jdf/TimeStamp.h"

namespace JDF {

namespace xml = XERCES_CPP_NAMESPACE;

namespace detail {

struct Access {
    static KElement make(xml::DOMElement* element, DocContext* context)
    {
        return KElement(element, context);
    }
};

namespace {

thread_local long long tFailAt = 0;
thread_local long long tLastOperationCount = 0;
thread_local bool tPlatformFailure = false;

std::string prefixOf(std::string const& qualifiedName)
{
    auto colon = qualifiedName.find(':');
    return colon == std::string::npos ? std::string() : qualifiedName.substr(0, colon);
}

// The layer builds one node with flat resources: an argument that asks for more (a partition,
// another resource root, a parent node, a resource to replace) fails instead of being ignored.
void requireDefault(bool isDefault, char const* what)
{
    if (!isDefault) throw Exception(WString(std::string(what) + " are not supported"));
}

// Whether an element is in the namespace asked for; an empty URI asks for any.
bool inNamespace(xml::DOMElement const* e, XString const& uri)
{
    if (uri.empty()) return true;
    XMLCh const* own = e->getNamespaceURI();
    return own != nullptr && uri == own;
}

// Runs a DOM operation and turns the DOM's failures into JDF::Exception.
template <typename F>
auto guarded(F f) -> decltype(f())
{
    try {
        return f();
    } catch (xml::DOMException const& e) {
        throw Exception(WString("XML DOM error: " + toUtf8(e.getMessage())));
    } catch (xml::OutOfMemoryException const&) {
        throw std::bad_alloc();
    } catch (xml::XMLException const& e) {
        throw Exception(WString("XML error: " + toUtf8(e.getMessage())));
    }
}

// ---- building through the DOM's fast paths ----
//
// The Xerces DOM checks every child it appends and every attribute it sets with several
// dynamic casts, which cost more than the rest of building a document. Its own parser builds
// documents through fast paths that leave those checks out; the layer uses the same paths
// where the checks hold by construction: a child that the layer has just created and appends
// to an element of the same document, and an attribute that the element does not have yet.
// Everything else goes through the ordinary DOM calls. Every element of a document of this
// layer is a DOMElementImpl (createDocument and createElementNS make them).

// Access to the node vector of an attribute map, which is made with the map's first attribute.
struct AttributeMapAccess : xml::DOMAttrMapImpl {
    static constexpr auto nodes = &AttributeMapAccess::fNodes;
};

// The node and sibling parts of a node that the layer makes (an element or a text), read with
// static casts by its node type; null for any other kind of node.
struct NodeParts {
    xml::DOMNodeImpl* node = nullptr;
    xml::DOMChildNode* child = nullptr;
};

NodeParts partsOf(xml::DOMNode* n)
{
    switch (n->getNodeType()) {
    case xml::DOMNode::ELEMENT_NODE: {
        auto* e = static_cast<xml::DOMElementImpl*>(n);
        return {&e->fNode, &e->fChild};
    }
    case xml::DOMNode::TEXT_NODE: {
        auto* t = static_cast<xml::DOMTextImpl*>(n);
        return {&t->fNode, &t->fChild};
    }
    default:
        return {};
    }
}

// Appends a newly made child as DOMParentNode::appendChildFast does (owner, flags, sibling
// ring through the first child's previous sibling), without its four dynamic casts; children of
// another kind take the DOM's own path.
void linkNewChild(xml::DOMParentNode& parent, xml::DOMNode* containing, xml::DOMNode* child)
{
    NodeParts const added = partsOf(child);
    NodeParts const first =
        parent.fFirstChild != nullptr ? partsOf(parent.fFirstChild) : NodeParts{};
    NodeParts const last = first.child != nullptr && first.child->previousSibling != nullptr
                               ? partsOf(first.child->previousSibling)
                               : NodeParts{};
    if (added.node == nullptr || (parent.fFirstChild != nullptr && last.child == nullptr)) {
        parent.appendChildFast(child);
        return;
    }
    added.node->fOwnerNode = containing;
    added.node->isOwned(true);
    if (parent.fFirstChild == nullptr) {
        parent.fFirstChild = child;
        added.node->isFirstChild(true);
        added.child->previousSibling = child;
    } else {
        last.child->nextSibling = child;
        added.child->previousSibling = first.child->previousSibling;
        first.child->previousSibling = child;
    }
}

void appendNewChild(xml::DOMElement* parent, xml::DOMNode* child)
{
    auto* impl = static_cast<xml::DOMElementImpl*>(parent);
    linkNewChild(impl->fParent, parent, child);
    impl->fParent.changed();  // node lists of the document read it afresh
}

// The value of a new attribute, as DOMAttrImpl::setValueFast sets it: one text child.
void setNewAttributeValue(xml::DOMDocument* doc, xml::DOMAttrImpl* attribute, XMLCh const* value)
{
    linkNewChild(attribute->fParent, attribute, doc->createTextNode(value));
    attribute->fNode.isSpecified(true);
}

// A name without a prefix that createElementNS and createAttributeNS would take: a valid name
// (without a colon, so a local name) other than the one of namespace declarations. For such a
// name the only check that those make is this one, and nodes of it are made with the DOM's
// constructors for parsing, which take the parts of the name as they are instead of splitting
// it and interning each part again.
bool isPlainName(XString const& name)
{
    return name.find(u':') == XString::npos && name != u"xmlns" &&
           xml::XMLChar1_0::isValidName(name.c_str());
}

// Access to the parts of the name of a namespace-aware element.
struct ElementNameAccess : xml::DOMElementNSImpl {
    static constexpr auto namespaceURI = &ElementNameAccess::fNamespaceURI;
    static constexpr auto localName = &ElementNameAccess::fLocalName;
};

// Access to the parts of the name of a namespace-aware attribute.
struct AttributeNameAccess : xml::DOMAttrNSImpl {
    static constexpr auto localName = &AttributeNameAccess::fLocalName;
};

// A plain name as the document's string pool holds it, interned once per document.
XMLCh const* pooledName(xml::DOMDocumentImpl* doc, DocContext::Name const& name)
{
    if (name.pooled == nullptr) name.pooled = doc->getPooledString(name.text.c_str());
    return name.pooled;
}

// Nodes of plain names are made by the DOM's constructors for parsing under the empty name,
// and then given their name (and local name) as the pool holds it, and an element its namespace
// as the pool holds it: what those constructors make, without interning the name and the
// namespace URI again for every node.
constexpr XMLCh kNoName[] = u"";

xml::DOMElement* createElement(DocContext& c, XMLCh const* uri, DocContext::Name const& name)
{
    if (!name.plain) return c.doc->createElementNS(uri, name.text.c_str());
    auto* doc = static_cast<xml::DOMDocumentImpl*>(c.doc);
    XMLCh const* pooledUri = nullptr;
    if (uri == c.jdfNamespace.c_str()) {
        if (c.pooledJdfNamespace == nullptr) c.pooledJdfNamespace = doc->getPooledString(uri);
        pooledUri = c.pooledJdfNamespace;
    } else if (uri != nullptr && *uri != 0) {
        pooledUri = doc->getPooledString(uri);
    }
    auto* element = new (doc, xml::DOMMemoryManager::ELEMENT_NS_OBJECT)
        xml::DOMElementNSImpl(c.doc, kNoName);
    element->fName = pooledName(doc, name);
    element->*ElementNameAccess::localName = element->fName;
    element->*ElementNameAccess::namespaceURI = pooledUri;
    return element;
}

xml::DOMAttr* createAttribute(xml::DOMDocument* doc, DocContext::Name const& name)
{
    if (!name.plain) return doc->createAttributeNS(name.uri, name.text.c_str());
    auto* impl = static_cast<xml::DOMDocumentImpl*>(doc);
    auto* attribute = new (impl, xml::DOMMemoryManager::ATTR_NS_OBJECT)
        xml::DOMAttrNSImpl(doc, name.uri, nullptr, kNoName, kNoName);
    attribute->fName = pooledName(impl, name);
    attribute->*AttributeNameAccess::localName = attribute->fName;
    return attribute;
}

// Sets an attribute by its name, as DOMElement::setAttributeNS does.
void setAttributeNS(xml::DOMDocument* doc, xml::DOMElement* element, DocContext::Name const& name,
                    XMLCh const* value)
{
    xml::DOMAttrMapImpl* map = static_cast<xml::DOMElementImpl*>(element)->fAttributes;
    XString const& qualifiedName = name.text;
    XMLCh const* localName = qualifiedName.c_str() + name.localStart;
    if (map == nullptr || map->findNamePoint(name.uri, localName) >= 0) {
        element->setAttributeNS(name.uri, qualifiedName.c_str(), value);  // replaces the attribute
        return;
    }
    // The name and its namespace are checked as setAttributeNS would.
    auto* attribute = static_cast<xml::DOMAttrImpl*>(createAttribute(doc, name));
    setNewAttributeValue(doc, attribute, value);
    if (map->*AttributeMapAccess::nodes == nullptr) map->reserve(4);
    // The map keeps its attributes sorted by qualified name; findNamePoint gives the place of a
    // name that is not there as -1 - place. The attribute is linked in there directly, without
    // the dynamic casts of setNamedItemNSFast, which remains for a qualified name already held
    // (under another namespace).
    int const at = map->findNamePoint(qualifiedName.c_str());
    if (at >= 0) {
        map->setNamedItemNSFast(attribute);
        return;
    }
    attribute->fNode.fOwnerNode = element;
    attribute->fNode.isOwned(true);
    (map->*AttributeMapAccess::nodes)->insertElementAt(attribute, static_cast<XMLSize_t>(-1 - at));
}

// The parent of an element, as getParentNode gives it, read without the DOM's dynamic casts:
// an element that is owned has its parent as owner node.
xml::DOMNode* parentOf(xml::DOMElement const* element)
{
    xml::DOMNodeImpl const& node = static_cast<xml::DOMElementImpl const*>(element)->fNode;
    return node.isOwned() ? node.fOwnerNode : nullptr;
}

bool isElement(xml::DOMNode const* node)
{
    return node != nullptr && node->getNodeType() == xml::DOMNode::ELEMENT_NODE;
}

// ---- reading the document ----
//
// The writer and the erasing of empty elements read names, values and links from the DOM's
// node classes directly: the DOM's accessors are virtual and check their arguments, which
// costs more than the work done with what they return.
// Every element of the layer's documents is a DOMElementImpl and every attribute a DOMAttrImpl;
// other kinds of nodes are read through the DOM's own accessors.

xml::DOMNode const* firstChildOf(xml::DOMElement const* e)
{
    return static_cast<xml::DOMElementImpl const*>(e)->fParent.fFirstChild;
}

xml::DOMNode const* nextSiblingOf(xml::DOMNode const* n)
{
    NodeParts const parts = partsOf(const_cast<xml::DOMNode*>(n));
    return parts.child != nullptr ? parts.child->nextSibling : n->getNextSibling();
}

// The text of a text node, or null for any other node.
XMLCh const* textOf(xml::DOMNode const* n)
{
    auto const type = n->getNodeType();
    if (type == xml::DOMNode::TEXT_NODE) {
        return static_cast<xml::DOMTextImpl const*>(n)->fCharacterData.fDataBuf->getRawBuffer();
    }
    return type == xml::DOMNode::CDATA_SECTION_NODE ? n->getNodeValue() : nullptr;
}

bool hasTextChild(xml::DOMElement const* e)
{
    for (auto const* c = firstChildOf(e); c != nullptr; c = nextSiblingOf(c)) {
        XMLCh const* text = textOf(c);
        if (text != nullptr && *text != 0) return true;
    }
    return false;
}

bool hasElementChild(xml::DOMElement const* e)
{
    for (auto const* c = firstChildOf(e); c != nullptr; c = nextSiblingOf(c)) {
        if (isElement(c)) return true;
    }
    return false;
}

// The first element child of an element, and the next element sibling of an element.
xml::DOMElement* elementFrom(xml::DOMNode const* n)
{
    while (n != nullptr && !isElement(n)) n = nextSiblingOf(n);
    return static_cast<xml::DOMElement*>(const_cast<xml::DOMNode*>(n));
}

bool hasAttributes(xml::DOMElement const* e)
{
    xml::DOMAttrMapImpl const* map = static_cast<xml::DOMElementImpl const*>(e)->fAttributes;
    xml::DOMNodeVector* nodes = map != nullptr ? map->*AttributeMapAccess::nodes : nullptr;
    return nodes != nullptr && nodes->size() != 0;
}

bool isEmptyElement(xml::DOMElement const* e)
{
    return !hasAttributes(e) && !hasElementChild(e) && !hasTextChild(e);
}

int eraseEmpty(xml::DOMElement* e, bool recursive)
{
    int removed = 0;
    xml::DOMElement* child = elementFrom(firstChildOf(e));
    while (child != nullptr) {
        xml::DOMElement* next = elementFrom(nextSiblingOf(child));
        if (recursive) removed += eraseEmpty(child, true);
        if (isEmptyElement(child)) {
            e->removeChild(child);
            ++removed;
        }
        child = next;
    }
    return removed;
}

std::mutex gAgentMutex;
std::string gAgentName;
std::string gAgentVersion;

std::mutex gPlatformMutex;
std::atomic<bool> gPlatformInitialized{false};

// The value of an attribute. An attribute that the layer set holds its value as one text
// child, which is read directly: asking the attribute itself for its value costs several
// dynamic casts inside the DOM.
XMLCh const* attributeValue(xml::DOMNode const* attribute)
{
    static constexpr XMLCh empty[] = u"";
    xml::DOMNode const* first = attribute->getFirstChild();
    if (first == nullptr) return empty;
    if (first->getNodeType() == xml::DOMNode::TEXT_NODE && first->getNextSibling() == nullptr) {
        return first->getNodeValue();
    }
    return attribute->getNodeValue();
}

void writeIndent(TextSink& out, int depth)
{
    for (int i = 0; i < depth; ++i) out.put("  ");
}

// The value of an attribute: one text child as the layer sets it, read directly.
XMLCh const* valueOf(xml::DOMAttrImpl const* attribute)
{
    xml::DOMNode const* first = attribute->fParent.fFirstChild;
    if (first == nullptr) return u"";
    if (first->getNodeType() == xml::DOMNode::TEXT_NODE && nextSiblingOf(first) == nullptr) {
        return textOf(first);
    }
    return attribute->getNodeValue();
}

// Writes one element per line, indented by depth; elements with text keep it inline.
void writeElement(TextSink& out, xml::DOMElement const* e, int depth)
{
    auto const* impl = static_cast<xml::DOMElementImpl const*>(e);
    writeIndent(out, depth);
    out.put('<');
    out.putUtf8(impl->fName, kNoEscapes);
    xml::DOMNodeVector* attributes =
        impl->fAttributes != nullptr ? impl->fAttributes->*AttributeMapAccess::nodes : nullptr;
    XMLSize_t const count = attributes != nullptr ? attributes->size() : 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        auto const* a = static_cast<xml::DOMAttrImpl const*>(attributes->elementAt(i));
        out.put(' ');
        out.putUtf8(a->fName, kNoEscapes);
        out.put("=\"");
        out.putUtf8(valueOf(a), kAttributeEscapes);
        out.put('"');
    }
    xml::DOMNode const* first = firstChildOf(e);
    if (first == nullptr) {
        out.put("/>\n");
        return;
    }
    // Elements one per line; an element with text among its children is written again from its
    // children on, with the text inline (found while writing rather than by reading all the
    // children first).
    std::size_t const children = out.length();
    bool inlineText = !hasElementChild(e);
    if (!inlineText) {
        out.put(">\n");
        for (auto const* c = first; c != nullptr; c = nextSiblingOf(c)) {
            if (isElement(c)) {
                writeElement(out, static_cast<xml::DOMElement const*>(c), depth + 1);
            } else if (XMLCh const* text = textOf(c); text != nullptr && *text != 0) {
                inlineText = true;
                out.rewind(children);
                break;
            }
        }
        if (!inlineText) writeIndent(out, depth);
    }
    if (inlineText) {
        // Text content: written inline, exactly.
        out.put('>');
        for (auto const* c = first; c != nullptr; c = nextSiblingOf(c)) {
            if (isElement(c)) {
                std::string inner;
                TextSink innerSink(inner);
                writeElement(innerSink, static_cast<xml::DOMElement const*>(c), 0);
                innerSink.flush();
                inner.pop_back();  // no line break inside text content
                out.put(inner);
            } else if (XMLCh const* text = textOf(c)) {
                out.putUtf8(text, kTextEscapes);
            }
        }
    }
    out.put("</");
    out.putUtf8(impl->fName, kNoEscapes);
    out.put(">\n");
}

}  // namespace

// The documents of this layer and their contexts. The context is not kept as user data of the
// DOM document: a document with user data calls the user data handlers for each of its nodes
// when it is released, which costs more than building the document.
std::mutex gDocumentsMutex;
std::unordered_map<xml::DOMDocument const*, DocContext*> gDocuments;

std::size_t References::numberOf(std::string const& id) const
{
    // "r", then a number without leading zeros.
    if (id.size() < 2 || id.size() > 20 || id[0] != 'r' || id[1] == '0') return kNone;
    std::size_t number = 0;
    for (std::size_t i = 1; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return kNone;
        number = number * 10 + static_cast<std::size_t>(id[i] - '0');
        if (number >= bound_) return kNone;
    }
    return number;
}

void References::add(std::string const& id, xml::DOMElement* holder, unsigned long nextNumber)
{
    bound_ = std::max<std::size_t>(bound_, nextNumber);
    std::size_t const number = numberOf(id);
    if (number == kNone) {
        others_.emplace(id, holder);
    } else if (number >= first_.size() || first_[number] == nullptr) {
        if (number >= first_.size()) first_.resize(std::max(number + 1, 2 * first_.size()));
        first_[number] = holder;
    } else {
        more_[number].push_back(holder);
    }
}

std::vector<xml::DOMElement*> References::holders(std::string const& id) const
{
    std::vector<xml::DOMElement*> found;
    // An ID of the layer's own may also have been added before its number was given.
    if (!others_.empty()) {
        auto const range = others_.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
    }
    std::size_t const number = numberOf(id);
    if (number >= first_.size() || first_[number] == nullptr) return found;
    found.push_back(first_[number]);
    auto const more = more_.find(number);
    if (more != more_.end()) found.insert(found.end(), more->second.begin(), more->second.end());
    return found;
}

std::vector<xml::DOMElement*> References::take(std::string const& id)
{
    std::vector<xml::DOMElement*> found = holders(id);
    others_.erase(id);
    std::size_t const number = numberOf(id);
    if (number < first_.size()) {
        first_[number] = nullptr;
        more_.erase(number);
    }
    return found;
}

void DocContext::attach()
{
    std::lock_guard<std::mutex> lock(gDocumentsMutex);
    gDocuments[doc] = this;
}

void DocContext::detach()
{
    std::lock_guard<std::mutex> lock(gDocumentsMutex);
    gDocuments.erase(doc);
}

DocContext* DocContext::of(xml::DOMElement* element)
{
    if (element == nullptr) return nullptr;
    xml::DOMDocument const* doc = element->getOwnerDocument();
    if (doc == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(gDocumentsMutex);
    auto it = gDocuments.find(doc);
    return it != gDocuments.end() ? it->second : nullptr;
}

XMLCh const* DocContext::namespaceOf(std::string const& qualifiedName, std::string const& uri)
{
    if (!uri.empty()) {
        givenUri = toUtf16(uri);
        return givenUri.c_str();
    }
    std::string prefix = prefixOf(qualifiedName);
    if (prefix.empty()) return nullptr;
    if (prefix == "xmlns") return xml::XMLUni::fgXMLNSURIName;
    for (auto const& declared : prefixes) {
        if (declared.first == prefix) return declared.second.c_str();
    }
    throw Exception(WString("namespace prefix \"" + prefix + "\" of \"" + qualifiedName +
                            "\" is not declared"));
}

DocContext::Name const& DocContext::nameOf(std::string const& qualifiedName,
                                           std::string const& uri)
{
    if (uri.empty()) {
        auto found = names.find(qualifiedName);
        if (found != names.end()) return found->second;
    }
    Name made;
    made.uri = namespaceOf(qualifiedName, uri);
    made.text = toUtf16(qualifiedName);
    std::size_t const colon = made.text.find(u':');
    made.localStart = colon == XString::npos ? 0 : colon + 1;
    made.plain = isPlainName(made.text);
    if (!uri.empty()) {
        scratchName = std::move(made);
        return scratchName;
    }
    return names.emplace(qualifiedName, std::move(made)).first->second;
}

}  // namespace detail

using detail::Access;
using detail::appendUtf16;
using detail::DocContext;
using detail::guarded;
using detail::toUtf16;
using detail::toUtf8;
using detail::XString;
using detail::isElement;

// ---- testing switches ----

namespace testing {
void SetFailAtOperation(long long k) { detail::tFailAt = k; }
long long LastOperationCount() { return detail::tLastOperationCount; }
void SetPlatformInitializeFailure(bool fail) { detail::tPlatformFailure = fail; }
}  // namespace testing

// ---- KElement ----

KElement::KElement(xml::DOMElement* element)
    : element_(element), context_(DocContext::of(element))
{
    if (element_ != nullptr && context_ == nullptr) element_ = nullptr;  // not one of ours
}

xml::DOMElement* KElement::checked() const
{
    if (element_ == nullptr) throw Exception(WString("operation on a null element"));
    context_->tick();
    return element_;
}

DocContext& KElement::context() const { return *context_; }

WString KElement::GetNodeName() const
{
    return guarded([&] { return WString(toUtf8(checked()->getTagName())); });
}

void KElement::SetAttribute(WString const& name, WString const& value, WString const& nameSpaceURI)
{
    guarded([&] {
        xml::DOMElement* e = checked();
        DocContext& c = context();
        DocContext::Name const& n = c.nameOf(name.getBytes(), nameSpaceURI.getBytes());
        c.value.clear();
        appendUtf16(c.value, value.c_str(), value.length());
        detail::setAttributeNS(c.doc, e, n, c.value.c_str());
        c.boundAttribute(n.text.size(), c.value.size());
        if (name.getBytes() == JDFStrings::atr_rRef) {
            c.references.add(value.getBytes(), e, c.nextResourceId);
        }
    });
}

void KElement::SetAttribute(WString const& name, int value, WString const& nameSpaceURI)
{
    SetAttribute(name, WString(value), nameSpaceURI);
}

void KElement::SetAttribute(WString const& name, bool value, WString const& nameSpaceURI)
{
    SetAttribute(name, WString(value ? JDFStrings::atr_true : JDFStrings::atr_false), nameSpaceURI);
}

void KElement::SetAttribute(WString const& name, double value, WString const& nameSpaceURI)
{
    SetAttribute(name, FormatNumber(value), nameSpaceURI);
}

void KElement::SetAttribute(WString const& name, JDFNumList const& value, WString const& nameSpaceURI)
{
    SetAttribute(name, value.GetString(), nameSpaceURI);
}

void KElement::SetAttribute(WString const& name, JDFIntegerList const& value,
                            WString const& nameSpaceURI)
{
    SetAttribute(name, value.GetString(), nameSpaceURI);
}

void KElement::SetAttribute(WString const& name, vWString const& value, WString const& nameSpaceURI)
{
    SetAttribute(name, WString(value, WString::blank), nameSpaceURI);
}

void KElement::SetEnumAttribute(WString const& name, int value, char const* const* names, int count)
{
    if (value == 0) {
        RemoveAttribute(name);
        return;
    }
    if (value < 0 || value >= count) {
        throw Exception(WString(name.getBytes() + ": no enumerator " + std::to_string(value)));
    }
    SetAttribute(name, WString(names[value]));
}

WString KElement::GetAttribute(WString const& name, WString const&) const
{
    return guarded([&] {
        xml::DOMElement* e = checked();
        xml::DOMAttr const* attribute = e->getAttributeNode(toUtf16(name.getBytes()).c_str());
        if (attribute == nullptr) return WString();
        return WString(toUtf8(detail::attributeValue(attribute)));
    });
}

bool KElement::HasAttribute(WString const& name, WString const&) const
{
    return guarded([&] { return checked()->hasAttribute(toUtf16(name.getBytes()).c_str()); });
}

void KElement::RemoveAttribute(WString const& name, WString const&)
{
    guarded([&] {
        xml::DOMElement* e = checked();
        DocContext& c = context();
        c.name.clear();
        appendUtf16(c.name, name.c_str(), name.length());
        if (e->hasAttribute(c.name.c_str())) e->removeAttribute(c.name.c_str());
    });
}

KElement KElement::AppendElement(WString const& name, WString const& nameSpaceURI)
{
    return guarded([&] {
        xml::DOMElement* e = checked();
        DocContext& c = context();
        DocContext::Name const& n = c.nameOf(name.getBytes(), nameSpaceURI.getBytes());
        XMLCh const* uri = n.uri != nullptr ? n.uri : c.jdfNamespace.c_str();
        xml::DOMElement* child = detail::createElement(c, uri, n);
        detail::appendNewChild(e, child);
        int depth = 1;
        for (xml::DOMNode* p = detail::parentOf(e); isElement(p);
             p = detail::parentOf(static_cast<xml::DOMElement*>(p))) {
            ++depth;
        }
        c.boundElement(depth, n.text.size());
        return Access::make(child, context_);
    });
}

KElement KElement::AppendElementN(WString const& name, int maxCount, WString const& nameSpaceURI)
{
    if (static_cast<int>(GetChildElements(name).size()) >= maxCount) {
        throw Exception(WString("no more than " + std::to_string(maxCount) + " " +
                                name.getBytes() + " elements allowed"));
    }
    return AppendElement(name, nameSpaceURI);
}

KElement KElement::GetElement(WString const& name, WString const& nameSpaceURI, int index) const
{
    return guarded([&] {
        xml::DOMElement* e = checked();
        XString wanted = toUtf16(name.getBytes());
        XString const uri = toUtf16(nameSpaceURI.getBytes());
        int seen = 0;
        for (auto* c = e->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling()) {
            if (wanted == c->getTagName() && detail::inNamespace(c, uri) && seen++ == index) {
                return Access::make(c, context_);
            }
        }
        return KElement();
    });
}

vElement KElement::GetChildElements(WString const& name) const
{
    return guarded([&] {
        xml::DOMElement* e = checked();
        XString wanted = toUtf16(name.getBytes());
        vElement result;
        for (auto* c = e->getFirstElementChild(); c != nullptr; c = c->getNextElementSibling()) {
            if (wanted.empty() || wanted == c->getTagName()) result.push_back(Access::make(c, context_));
        }
        return result;
    });
}

KElement KElement::GetParentNode() const
{
    xml::DOMNode* parent = detail::parentOf(checked());
    return isElement(parent) ? Access::make(static_cast<xml::DOMElement*>(parent), context_)
                             : KElement();
}

void KElement::AddNameSpace(WString const& prefix, WString const& nameSpaceURI)
{
    guarded([&] {
        xml::DOMElement* e = checked();
        DocContext& c = context();
        XString uri = toUtf16(nameSpaceURI.getBytes());
        bool known = false;
        for (auto& declared : c.prefixes) {
            if (declared.first == prefix.getBytes()) {
                declared.second = uri;
                known = true;
            }
        }
        if (!known) c.prefixes.emplace_back(prefix.getBytes(), uri);
        c.names.clear();
        XString qualified = toUtf16("xmlns:" + prefix.getBytes());
        c.boundAttribute(qualified.size(), uri.size());
        e->setAttributeNS(xml::XMLUni::fgXMLNSURIName, qualified.c_str(), uri.c_str());
    });
}

void KElement::SetText(WString const& text)
{
    guarded([&] {
        xml::DOMElement* e = checked();
        DocContext& c = context();
        for (auto* child = e->getFirstChild(); child != nullptr;) {
            auto* next = child->getNextSibling();
            if (child->getNodeType() == xml::DOMNode::TEXT_NODE) e->removeChild(child);
            child = next;
        }
        c.value.clear();
        appendUtf16(c.value, text.c_str(), text.length());
        e->appendChild(c.doc->createTextNode(c.value.c_str()));
        c.boundAttribute(0, c.value.size());
    });
}

int KElement::EraseEmptyNodes(bool recursive)
{
    return guarded([&] { return detail::eraseEmpty(checked(), recursive); });
}

void KElement::Flush()
{
    guarded([&] {
        xml::DOMElement* e = checked();
        while (xml::DOMNode* child = e->getFirstChild()) e->removeChild(child);
        xml::DOMNamedNodeMap* attributes = e->getAttributes();
        while (attributes != nullptr && attributes->getLength() != 0) {
            e->removeAttributeNode(static_cast<xml::DOMAttr*>(attributes->item(0)));
        }
    });
}

void KElement::DeleteNode()
{
    guarded([&] {
        xml::DOMElement* e = checked();
        if (xml::DOMNode* parent = e->getParentNode()) parent->removeChild(e);
    });
}

// ---- JDFElement ----

void JDFElement::SetID(WString const& id)
{
    WString old = GetID();
    SetAttribute(JDFStrings::atr_ID, id);
    if (old.empty() || old == id) return;
    DocContext& c = context();
    for (xml::DOMElement* e : c.references.take(old.getBytes())) {
        KElement ref = Access::make(e, &c);
        if (ref.GetAttribute(JDFStrings::atr_rRef) == old) ref.SetAttribute(JDFStrings::atr_rRef, id);
    }
}

WString JDFElement::GetID() const { return GetAttribute(JDFStrings::atr_ID); }

void JDFElement::SetDescriptiveName(WString const& name)
{
    SetAttribute(JDFStrings::atr_DescriptiveName, name);
}

JDFComment JDFElement::AppendComment() { return JDFComment(AppendElement(JDFStrings::elm_Comment)); }

KElement JDFElement::RefElement(JDFResource const& target)
{
    WString id = target.GetID();
    if (id.empty()) throw Exception(WString("cannot refer to an element without ID"));
    KElement ref = AppendElement(target.GetNodeName() + WString("Ref"));
    ref.SetAttribute(JDFStrings::atr_rRef, id);
    return ref;
}

void JDFComment::SetName(WString const& name) { SetAttribute(JDFStrings::atr_Name, name); }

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
        if (rRef == nullptr || wantedId != detail::attributeValue(rRef)) continue;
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
    std::lock_guard<std::mutex> lock(detail::gAgentMutex);
    detail::gAgentName = name.getBytes();
}

void JDFAudit::setStaticAgentVersion(WString const& version)
{
    std::lock_guard<std::mutex> lock(detail::gAgentMutex);
    detail::gAgentVersion = version.getBytes();
}

WString JDFAudit::getStaticAgentName()
{
    std::lock_guard<std::mutex> lock(detail::gAgentMutex);
    return WString(detail::gAgentName);
}

WString JDFAudit::getStaticAgentVersion()
{
    std::lock_guard<std::mutex> lock(detail::gAgentMutex);
    return WString(detail::gAgentVersion);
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

// ---- platform and documents ----

void PlatformUtils::Initialize()
{
    if (detail::tPlatformFailure) throw Exception(WString("XML platform initialization failed"));
    std::lock_guard<std::mutex> lock(detail::gPlatformMutex);
    if (detail::gPlatformInitialized.load()) return;
    try {
        xml::XMLPlatformUtils::Initialize();
    } catch (xml::XMLException const& e) {
        throw Exception(WString("XML platform initialization failed: " + toUtf8(e.getMessage())));
    }
    detail::gPlatformInitialized.store(true);
}

bool PlatformUtils::IsInitialized()
{
    return !detail::tPlatformFailure && detail::gPlatformInitialized.load();
}

XMLDoc::XMLDoc() : context_(std::make_unique<DocContext>()) {}

XMLDoc::~XMLDoc()
{
    detail::tLastOperationCount =
        context_->serialisedAt != 0 ? context_->serialisedAt : context_->operations;
    if (context_->doc != nullptr) {
        context_->detach();
        context_->doc->release();
    }
}

KElement XMLDoc::GetRoot(WString const&, WString const&)
{
    if (context_->doc == nullptr) return KElement();
    context_->tick();
    return Access::make(context_->doc->getDocumentElement(), context_.get());
}

WString XMLDoc::ToString() const
{
    context_->tick();
    context_->serialisedAt = context_->operations;
    context_->failAt = 0;
    static constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string out;
    xml::DOMElement const* root = context_->doc->getDocumentElement();
    guarded([&] {
        // Allocated once, at the bound of its size that building the document kept: a text
        // that grows holds its old and new buffers at once while it is copied, and the pages
        // of the bound that the text does not reach are never touched.
        out.reserve(sizeof declaration - 1 + context_->textBound);
        out += declaration;
        // Its pages are faulted in ahead of the writing, as the document's are.
        struct Following {
            detail::DocumentMemory& memory;
            ~Following() { memory.written(); }
        } following{context_->memory};
        detail::TextSink sink(out, &context_->memory);
        if (root != nullptr) detail::writeElement(sink, root, 0);
        sink.flush();
    });
    return WString(std::move(out));
}

JDFDoc::JDFDoc(int type)
{
    if (!PlatformUtils::IsInitialized()) {
        throw Exception(WString("the XML platform is not initialized"));
    }
    if (type != DocType_JDF && type != DocType_JMF) {
        throw Exception(WString("unsupported document type " + std::to_string(type)));
    }
    DocContext& c = *context_;
    c.failAt = detail::tFailAt;
    c.tick();
    c.jdfNamespace = toUtf16(kJDFNamespaceURI);
    guarded([&] {
        static XMLCh const core[] = u"Core";
        xml::DOMImplementation* impl = xml::DOMImplementationRegistry::getDOMImplementation(core);
        char const* root = type == DocType_JMF ? JDFStrings::elm_JMF : JDFStrings::elm_JDF;
        c.doc = impl->createDocument(c.jdfNamespace.c_str(), toUtf16(root).c_str(), nullptr,
                                     &c.memory);
        c.attach();
        c.doc->getDocumentElement()->setAttributeNS(xml::XMLUni::fgXMLNSURIName, u"xmlns",
                                                    c.jdfNamespace.c_str());
        c.boundElement(0, std::char_traits<char>::length(root));
        c.boundAttribute(5, c.jdfNamespace.size());
    });
}

}  // namespace JDF
