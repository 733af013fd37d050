#include "Xml.h"

#include <xercesc/util/XMLString.hpp>

#include "jdf/JDFStrings.h"
#include "jdf/Read.h"
#include "jdf/Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

using JDF::toUtf16;
using JDF::XString;

std::string utf8(XMLCh const* text) { return JDF::toUtf8(text); }

bool isJdfElement(XMLCh const* uri, XMLCh const* localName, char const* name)
{
    static XString const jdf = toUtf16(JDF::kJDFNamespaceURI);
    return xml::XMLString::equals(uri, jdf.c_str()) && utf8(localName) == name;
}

bool hasAttribute(xml::Attributes const& attributes, char const* name)
{
    XString const key = toUtf16(name);
    return attributes.getValue(u"", key.c_str()) != nullptr;
}

std::string attributeValue(xml::Attributes const& attributes, char const* name)
{
    XString const key = toUtf16(name);
    return utf8(attributes.getValue(u"", key.c_str()));
}

void parseXml(std::string const& text, xml::DefaultHandler& handler,
              std::function<bool()> const& done, char const* what)
{
    try {
        JDF::parseSax(text, handler, JDF::ReadLimits(), done);
    } catch (JDF::ReadError const& e) {
        if (e.reason() == JDF::ReadReason::NotWellFormed && e.line() != 0) {
            throw XmlError(std::string(what) + " is not well-formed XML (line " +
                           std::to_string(e.line()) + ", column " + std::to_string(e.column()) +
                           ": " + e.reasonText() + ")");
        }
        throw XmlError(std::string(what) + " cannot be read as XML (" + e.what() + ")");
    }
}

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
