#include "Xml.h"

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
    return JDF::isJdfNamespace(uri) && utf8(localName) == name;
}

bool hasAttribute(xml::Attributes const& attributes, char const* name)
{
    XString const key = toUtf16(name);
    // The empty URI asks for an attribute without a namespace: a prefixed one with the same local
    // name does not match. An attribute that is present but empty still counts as there.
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
        throw XmlError(JDF::readErrorMessage(what, e));
    }
}

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
