#include "Dom.h"

#include <cstring>

#include "jdf/JDFStrings.h"
#include "jdf/Text.h"
#include "jdfpreview/Preview.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace dom {

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

// Attribute and element names are short ASCII constants.
constexpr std::size_t kMaxNameLength = 63;

struct XmlName {
    explicit XmlName(char const* ascii)
    {
        std::size_t i = 0;
        for (; ascii[i] != '\0' && i < kMaxNameLength; ++i) text[i] = static_cast<XMLCh>(ascii[i]);
        text[i] = 0;
    }
    XMLCh text[kMaxNameLength + 1];
};

// The JDF namespace, the one of the names the reader looks for.
XMLCh const* jdfNamespace()
{
    static JDF::XString const uri = JDF::toUtf16(JDF::kJDFNamespaceURI);
    return uri.c_str();
}

bool equalsAscii(XMLCh const* text, char const* ascii)
{
    if (text == nullptr) return false;
    std::size_t i = 0;
    for (; ascii[i] != '\0'; ++i) {
        if (text[i] != static_cast<XMLCh>(ascii[i])) return false;
    }
    return text[i] == 0;
}

JDF::ParsedDocument parsed(std::string const& text)
{
    try {
        return JDF::parseDom(text);
    } catch (JDF::ReadError const& e) {
        if (e.reason() == JDF::ReadReason::NotWellFormed && e.line() != 0) {
            throw PreviewError("not well-formed XML (line " + std::to_string(e.line()) +
                               ", column " + std::to_string(e.column()) + "): " + e.reasonText());
        }
        throw PreviewError(std::string("cannot read the document: ") + e.what());
    }
}

}  // namespace

Document::Document(std::string const& text) : parsed_(parsed(text)) {}

std::string utf8(XMLCh const* text) { return JDF::toUtf8(text); }

bool isJdf(Element const* element)
{
    return xml::XMLString::equals(element->getNamespaceURI(), jdfNamespace());
}

bool is(Element const* element, char const* name)
{
    if (std::strchr(name, ':') != nullptr) return equalsAscii(element->getTagName(), name);
    return isJdf(element) && equalsAscii(element->getLocalName(), name);
}

std::string name(Element const* element) { return utf8(element->getTagName()); }

std::string localName(Element const* element) { return utf8(element->getLocalName()); }

std::string attribute(Element const* element, char const* name)
{
    XmlName const xmlName(name);
    return utf8(element->getAttribute(xmlName.text));
}

bool hasAttribute(Element const* element, char const* name)
{
    XmlName const xmlName(name);
    return element->hasAttribute(xmlName.text);
}

Element const* firstChild(Element const* parent) { return parent->getFirstElementChild(); }

Element const* nextSibling(Element const* element) { return element->getNextElementSibling(); }

Element const* child(Element const* parent, char const* name)
{
    for (Element const* e = firstChild(parent); e != nullptr; e = nextSibling(e)) {
        if (is(e, name)) return e;
    }
    return nullptr;
}

std::string text(Element const* element) { return utf8(element->getTextContent()); }

}  // namespace dom
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
