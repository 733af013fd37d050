// Element handles of the document layer: KElement, JDFElement and JDFComment.
#include <xercesc/dom/DOM.hpp>

#include "DocContext.h"
#include "DomAccess.h"
#include "Operations.h"
#include "jdf/Element.h"
#include "jdf/JDFStrings.h"

namespace JDF {

namespace xml = XERCES_CPP_NAMESPACE;

namespace detail {
namespace {

bool hasTextChild(xml::DOMElement const* e)
{
    for (auto const* c = firstChildOf(e); c != nullptr; c = nextSiblingOf(c)) {
        XMLCh const* text = textOf(c);
        if (text != nullptr && *text != 0) return true;
    }
    return false;
}

// The first element among a node and its following siblings.
xml::DOMElement* elementFrom(xml::DOMNode const* n)
{
    while (n != nullptr && !isElement(n)) n = nextSiblingOf(n);
    return static_cast<xml::DOMElement*>(const_cast<xml::DOMNode*>(n));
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

}  // namespace
}  // namespace detail

using detail::Access;
using detail::appendUtf16;
using detail::DocContext;
using detail::guarded;
using detail::isElement;
using detail::toUtf16;
using detail::toUtf8;
using detail::XString;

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
        detail::setAttribute(c.doc, e, n, c.value.c_str());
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
        return WString(toUtf8(detail::valueOf(attribute)));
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

}  // namespace JDF
