// What the layer's operations on elements share: making handles, running DOM operations and
// refusing what the layer does not support. Private to the layer.
#pragma once

#include <new>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "DocContext.h"
#include "jdf/Element.h"

namespace JDF {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

struct Access {
    static KElement make(xml::DOMElement* element, DocContext* context)
    {
        return KElement(element, context);
    }
};

// The layer builds one node with flat resources: an argument that asks for more (a partition,
// another resource root, a parent node, a resource to replace) fails instead of being ignored.
inline void requireDefault(bool isDefault, char const* what)
{
    if (!isDefault) throw Exception(WString(std::string(what) + " are not supported"));
}

// Whether an element is in the namespace asked for; an empty URI asks for any.
inline bool inNamespace(xml::DOMElement const* e, XString const& uri)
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

}  // namespace detail
}  // namespace JDF
