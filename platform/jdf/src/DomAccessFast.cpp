// The DOM access of the document layer through the fast paths of the Xerces DOM's own node
// classes.
//
// The Xerces DOM checks every child it appends and every attribute it sets with several
// dynamic casts, which cost more than the rest of building a document. Its own parser builds
// documents through fast paths that leave those checks out; the layer uses the same paths
// where the checks hold by construction: a child that the layer has just created and appends
// to an element of the same document, and an attribute that the element does not have yet.
// Everything else goes through the ordinary DOM calls. Reading (the writer, the erasing of empty
// elements, parents and attribute values) reads names, values and links from the node classes
// directly, as the DOM's accessors are virtual and check their arguments, which costs more than
// the work done with what they return. Every element of a document of this layer is a
// DOMElementImpl (createDocument and createElementNS make them) and every attribute a
// DOMAttrImpl; other kinds of nodes are read through the DOM's own accessors.
//
// The node classes are private to Xerces and change between its versions: the build compiles
// this file only with the versions it was written and tested against (cmake/DomFastPaths.cmake).
#include <xercesc/dom/impl/DOMAttrImpl.hpp>
#include <xercesc/dom/impl/DOMAttrMapImpl.hpp>
#include <xercesc/dom/impl/DOMAttrNSImpl.hpp>
#include <xercesc/dom/impl/DOMDocumentImpl.hpp>
#include <xercesc/dom/impl/DOMElementImpl.hpp>
#include <xercesc/dom/impl/DOMElementNSImpl.hpp>
#include <xercesc/dom/impl/DOMNodeVector.hpp>
#include <xercesc/dom/impl/DOMStringPool.hpp>
#include <xercesc/dom/impl/DOMTextImpl.hpp>
#include <xercesc/util/XercesVersion.hpp>

#include "DomAccess.h"

#if XERCES_VERSION_MAJOR != 3 || XERCES_VERSION_MINOR != 2
#error "the DOM fast paths are written for Xerces-C 3.2; build with JDFENC_DOM_FAST_PATHS=OFF"
#endif

namespace JDF {
namespace detail {

namespace {

// Access to the node vector of an attribute map, which is made with the map's first attribute.
struct AttributeMapAccess : xml::DOMAttrMapImpl {
    static constexpr auto nodes = &AttributeMapAccess::fNodes;
};

// Access to the parts of the name of a namespace-aware element.
struct ElementNameAccess : xml::DOMElementNSImpl {
    static constexpr auto namespaceURI = &ElementNameAccess::fNamespaceURI;
    static constexpr auto localName = &ElementNameAccess::fLocalName;
};

// Access to the parts of the name of a namespace-aware attribute.
struct AttributeNameAccess : xml::DOMAttrNSImpl {
    static constexpr auto localName = &AttributeNameAccess::fLocalName;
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

xml::DOMNodeVector* attributeNodes(xml::DOMElement const* e)
{
    xml::DOMAttrMapImpl const* map = static_cast<xml::DOMElementImpl const*>(e)->fAttributes;
    return map != nullptr ? map->*AttributeMapAccess::nodes : nullptr;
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

// The value of a new attribute, as DOMAttrImpl::setValueFast sets it: one text child.
void setNewAttributeValue(xml::DOMDocument* doc, xml::DOMAttrImpl* attribute, XMLCh const* value)
{
    linkNewChild(attribute->fParent, attribute, doc->createTextNode(value));
    attribute->fNode.isSpecified(true);
}

// A plain name as the document's string pool holds it, interned once per document.
XMLCh const* pooledName(xml::DOMDocumentImpl* doc, DocContext::Name const& name)
{
    if (name.pooled == nullptr) name.pooled = doc->getPooledString(name.text.c_str());
    return name.pooled;
}

// Nodes of plain names are made by the DOM's constructors for parsing under the empty name,
// and then given their name (and local name) as the pool holds it, and an element its namespace
// as the pool holds it: what those constructors make, without interning the name and the
// namespace URI again for every node. For a plain name the only check that createElementNS and
// createAttributeNS make is the one that made it plain (DocContext::Name).
constexpr XMLCh kNoName[] = u"";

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

}  // namespace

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

void appendNewChild(xml::DOMElement* parent, xml::DOMNode* child)
{
    auto* impl = static_cast<xml::DOMElementImpl*>(parent);
    linkNewChild(impl->fParent, parent, child);
    impl->fParent.changed();  // node lists of the document read it afresh
}

void setAttribute(xml::DOMDocument* doc, xml::DOMElement* element, DocContext::Name const& name,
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

// An element that is owned has its parent as owner node.
xml::DOMNode* parentOf(xml::DOMElement const* element)
{
    xml::DOMNodeImpl const& node = static_cast<xml::DOMElementImpl const*>(element)->fNode;
    return node.isOwned() ? node.fOwnerNode : nullptr;
}

xml::DOMNode const* firstChildOf(xml::DOMElement const* element)
{
    return static_cast<xml::DOMElementImpl const*>(element)->fParent.fFirstChild;
}

xml::DOMNode const* nextSiblingOf(xml::DOMNode const* node)
{
    NodeParts const parts = partsOf(const_cast<xml::DOMNode*>(node));
    return parts.child != nullptr ? parts.child->nextSibling : node->getNextSibling();
}

XMLCh const* textOf(xml::DOMNode const* node)
{
    auto const type = node->getNodeType();
    if (type == xml::DOMNode::TEXT_NODE) {
        return static_cast<xml::DOMTextImpl const*>(node)->fCharacterData.fDataBuf->getRawBuffer();
    }
    return type == xml::DOMNode::CDATA_SECTION_NODE ? node->getNodeValue() : nullptr;
}

// An attribute that the layer set holds its value as one text child, which is read directly.
XMLCh const* valueOf(xml::DOMAttr const* attribute)
{
    auto const* impl = static_cast<xml::DOMAttrImpl const*>(attribute);
    xml::DOMNode const* first = impl->fParent.fFirstChild;
    if (first == nullptr) return u"";
    if (first->getNodeType() == xml::DOMNode::TEXT_NODE && nextSiblingOf(first) == nullptr) {
        return textOf(first);
    }
    return attribute->getNodeValue();
}

bool hasAttributes(xml::DOMElement const* element)
{
    xml::DOMNodeVector* nodes = attributeNodes(element);
    return nodes != nullptr && nodes->size() != 0;
}

XMLCh const* readElement(xml::DOMElement const* element, std::vector<AttributeText>& attributes)
{
    attributes.clear();
    xml::DOMNodeVector* nodes = attributeNodes(element);
    XMLSize_t const count = nodes != nullptr ? nodes->size() : 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        auto const* a = static_cast<xml::DOMAttrImpl const*>(nodes->elementAt(i));
        attributes.push_back({a->fName, valueOf(a)});
    }
    return static_cast<xml::DOMElementImpl const*>(element)->fName;
}

}  // namespace detail
}  // namespace JDF
