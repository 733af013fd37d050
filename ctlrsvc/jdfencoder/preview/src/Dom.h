// The Xerces DOM as the preview reader uses it: a document parsed from text by the document
// layer's read side, element children by name, and attribute values as UTF-8.
#pragma once

#include <memory>
#include <string>

#include <xercesc/dom/DOM.hpp>

#include "jdf/Read.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace dom {

using Element = XERCES_CPP_NAMESPACE::DOMElement;

// A parsed document; throws PreviewError when the read side refuses the text.
class Document {
public:
    explicit Document(std::string const& text);
    Element const* root() const { return parsed_.root(); }

private:
    JDF::ParsedDocument parsed_;
};

// UTF-8 of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string utf8(XMLCh const* text);

// Whether the element has this (ASCII) name: a plain name is the local name of an element of
// the JDF namespace (whatever its prefix), a prefixed one ("vyr:MailboxDetails", an extension)
// the qualified name as it is written.
bool is(Element const* element, char const* name);
// The qualified name as written, the local name, and whether the element is of the JDF
// namespace.
std::string name(Element const* element);
std::string localName(Element const* element);
bool isJdf(Element const* element);

// The attribute's value, "" when the element has none.
std::string attribute(Element const* element, char const* name);
bool hasAttribute(Element const* element, char const* name);

Element const* firstChild(Element const* parent);
Element const* nextSibling(Element const* element);
// The first child element of that name, or null.
Element const* child(Element const* parent, char const* name);

// Calls f(element) for every child element (of that name, when one is given).
template <typename F>
void forEachChild(Element const* parent, F&& f, char const* name = nullptr)
{
    for (Element const* e = firstChild(parent); e != nullptr; e = nextSibling(e)) {
        if (name == nullptr || is(e, name)) f(e);
    }
}

// The text content of an element, as UTF-8.
std::string text(Element const* element);

}  // namespace dom
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
