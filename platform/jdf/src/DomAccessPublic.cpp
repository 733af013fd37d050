// The DOM access of the document layer through the public Xerces DOM API: what the build uses
// where the fast paths of DomAccessFast.cpp are off or not written for the Xerces found. It
// gives the same documents, more slowly.
#include "DomAccess.h"

namespace JDF {
namespace detail {

xml::DOMElement* createElement(DocContext& c, XMLCh const* uri, DocContext::Name const& name)
{
    return c.doc->createElementNS(uri, name.text.c_str());
}

void appendNewChild(xml::DOMElement* parent, xml::DOMNode* child) { parent->appendChild(child); }

void setAttribute(xml::DOMDocument*, xml::DOMElement* element, DocContext::Name const& name,
                  XMLCh const* value)
{
    element->setAttributeNS(name.uri, name.text.c_str(), value);
}

xml::DOMNode* parentOf(xml::DOMElement const* element) { return element->getParentNode(); }

xml::DOMNode const* firstChildOf(xml::DOMElement const* element)
{
    return element->getFirstChild();
}

xml::DOMNode const* nextSiblingOf(xml::DOMNode const* node) { return node->getNextSibling(); }

XMLCh const* textOf(xml::DOMNode const* node)
{
    auto const type = node->getNodeType();
    bool const text = type == xml::DOMNode::TEXT_NODE || type == xml::DOMNode::CDATA_SECTION_NODE;
    return text ? node->getNodeValue() : nullptr;
}

XMLCh const* valueOf(xml::DOMAttr const* attribute) { return attribute->getValue(); }

bool hasAttributes(xml::DOMElement const* element) { return element->hasAttributes(); }

XMLCh const* readElement(xml::DOMElement const* element, std::vector<AttributeText>& attributes)
{
    attributes.clear();
    xml::DOMNamedNodeMap const* map = element->getAttributes();
    XMLSize_t const count = map != nullptr ? map->getLength() : 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        auto const* a = static_cast<xml::DOMAttr const*>(map->item(i));
        attributes.push_back({a->getName(), a->getValue()});
    }
    return element->getTagName();
}

}  // namespace detail
}  // namespace JDF
