// How the document layer builds and reads the Xerces DOM beneath it. Private to the layer.
//
// Two implementations give the same documents: DomAccessFast.cpp builds through the fast paths
// that the Xerces parser builds with and reads the DOM's node classes directly (only with the
// Xerces versions it was written for, chosen at build time), DomAccessPublic.cpp goes through
// the public DOM API.
//
// Every element of a document of this layer is made by createElement or by the DOM document
// itself, and every attribute by setAttribute or by the DOM's own setAttributeNS.
#pragma once

#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "DocContext.h"

namespace JDF {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

// A new element of the document under a namespace URI (null for none) and a name.
xml::DOMElement* createElement(DocContext& c, XMLCh const* uri, DocContext::Name const& name);
// Appends a child made by createElement (or a new text node) to an element of the same
// document.
void appendNewChild(xml::DOMElement* parent, xml::DOMNode* child);
// Sets an attribute by its name, as DOMElement::setAttributeNS does.
void setAttribute(xml::DOMDocument* doc, xml::DOMElement* element, DocContext::Name const& name,
                  XMLCh const* value);

// The parent of an element, as getParentNode gives it.
xml::DOMNode* parentOf(xml::DOMElement const* element);
xml::DOMNode const* firstChildOf(xml::DOMElement const* element);
xml::DOMNode const* nextSiblingOf(xml::DOMNode const* node);
// The text of a text or CDATA node, or null for any other node.
XMLCh const* textOf(xml::DOMNode const* node);
// The value of an attribute.
XMLCh const* valueOf(xml::DOMAttr const* attribute);
bool hasAttributes(xml::DOMElement const* element);

// The name and value of an attribute, as the writer takes them.
struct AttributeText {
    XMLCh const* name;
    XMLCh const* value;
};
// The tag name of an element; its attributes, in the order of its attribute map (by qualified
// name), replace what attributes held.
XMLCh const* readElement(xml::DOMElement const* element, std::vector<AttributeText>& attributes);

inline bool isElement(xml::DOMNode const* node)
{
    return node != nullptr && node->getNodeType() == xml::DOMNode::ELEMENT_NODE;
}

inline bool hasElementChild(xml::DOMElement const* element)
{
    for (auto const* c = firstChildOf(element); c != nullptr; c = nextSiblingOf(c)) {
        if (isElement(c)) return true;
    }
    return false;
}

}  // namespace detail
}  // namespace JDF
