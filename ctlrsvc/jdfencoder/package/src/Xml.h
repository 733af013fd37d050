// Reading XML texts for packages: the ticket that a package carries and the device's JMF
// answer. Private to the package library.
#pragma once

#include <functional>
#include <string>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "PackageError.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

// Text that is not well-formed XML.
class XmlError : public PackageError {
public:
    using PackageError::PackageError;
};

// Parses the text with the document layer's read side (JDF::parseSax, its default limits),
// giving its events to the handler, and stops as soon as done() holds. Throws XmlError
// "<what> is not well-formed XML (line L, column C: <message>)" for text that is not
// well-formed, "<what> cannot be read as XML (<refusal>)" for one that the read side refuses.
void parseXml(std::string const& text, xml::DefaultHandler& handler,
              std::function<bool()> const& done, char const* what);

std::string utf8(XMLCh const* text);

// true for an element of the JDF namespace with that local name.
bool isJdfElement(XMLCh const* uri, XMLCh const* localName, char const* name);

// The value of an attribute without a namespace, and whether it is there.
bool hasAttribute(xml::Attributes const& attributes, char const* name);
std::string attributeValue(xml::Attributes const& attributes, char const* name);

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
