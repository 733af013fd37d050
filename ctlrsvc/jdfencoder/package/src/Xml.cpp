/*
 * Runs a Xerces SAX2 parse over a text in memory and offers the name and attribute tests that a
 * handler needs meanwhile. The parse goes forward step by step so that it can end early. Xerces
 * failures leave it as exceptions of the package library or, when memory runs out, as
 * std::bad_alloc.
 */
#include "Xml.h"

#include "Text.h"

#include <algorithm>
#include <memory>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "jdf/JDFStrings.h"
#include "jdf/Node.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

namespace {

// Entity references that one document may expand at most.
constexpr XMLSize_t kEntityExpansionLimit = 1000;

using JDF::detail::toUtf16;
using JDF::detail::XString;

// The parser's message on one line: it quotes the bytes that it stumbled on, which may be
// control characters of the text.
std::string messageOf(XMLCh const* message)
{
    std::string text = utf8(message);
    // The cast matters where char is signed: the byte 0xC3 of a UTF-8 sequence would be -61, below
    // 0x20, and would be blanked as a control character.
    auto const control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    std::replace_if(text.begin(), text.end(), control, ' ');
    return text;
}

// Turns recoverable and fatal parser errors alike into an XmlError thrown out of the running
// parse; warnings are ignored. It keeps the pointer to the text's name, not a copy.
struct ThrowingErrorHandler : xml::ErrorHandler {
    char const* what;
    explicit ThrowingErrorHandler(char const* w) : what(w) {}
    void warning(xml::SAXParseException const&) override {}
    void error(xml::SAXParseException const& e) override { fail(e); }
    void fatalError(xml::SAXParseException const& e) override { fail(e); }
    void resetErrors() override {}
    [[noreturn]] void fail(xml::SAXParseException const& e)
    {
        throw XmlError(std::string(what) + " is not well-formed XML (line " +
                       std::to_string(e.getLineNumber()) + ", column " +
                       std::to_string(e.getColumnNumber()) + ": " + messageOf(e.getMessage()) + ")");
    }
};

}  // namespace

std::string utf8(XMLCh const* text) { return JDF::detail::toUtf8(text); }

bool isJdfNamespace(XMLCh const* uri)
{
    // Converted on the first call and kept, so later calls only compare.
    static XString const jdf = toUtf16(JDF::kJDFNamespaceURI);
    return xml::XMLString::equals(uri, jdf.c_str());
}

bool isJdfElement(XMLCh const* uri, XMLCh const* localName, char const* name)
{
    return isJdfNamespace(uri) && utf8(localName) == name;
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
        JDF::PlatformUtils::Initialize();
    } catch (std::exception const& e) {
        // A failed start of Xerces says nothing about the text, so it is a PackageError and not an
        // XmlError.
        throw PackageError(std::string("cannot read ") + what + ": " + e.what());
    }
    try {
        std::unique_ptr<xml::SAX2XMLReader> reader(xml::XMLReaderFactory::createXMLReader());
        reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, true);
        reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
        reader->setFeature(xml::XMLUni::fgXercesSchema, false);
        reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
        reader->setFeature(xml::XMLUni::fgXercesDisableDefaultEntityResolution, true);
        xml::SecurityManager security;
        security.setEntityExpansionLimit(kEntityExpansionLimit);
        reader->setProperty(xml::XMLUni::fgXercesSecurityManager, &security);
        ThrowingErrorHandler errors(what);
        reader->setContentHandler(&handler);
        reader->setErrorHandler(&errors);
        // The source reads the string's own bytes without copying them, so the text must stay
        // unchanged during the parse.
        xml::MemBufInputSource source(reinterpret_cast<XMLByte const*>(text.data()), text.size(),
                                      what);
        xml::XMLPScanToken token;
        if (!reader->parseFirst(source, token)) {
            throw XmlError(std::string(what) + " is not an XML document");
        }
        // done() is asked before each step; once it holds, the rest of the text is neither parsed
        // nor checked.
        while (!done() && reader->parseNext(token)) {
        }
        reader->parseReset(token);
    } catch (xml::OutOfMemoryException const&) {
        // The Xerces exception is not a std::exception, so callers get the standard one instead.
        throw std::bad_alloc();
    } catch (xml::XMLException const& e) {
        throw XmlError(std::string(what) + " cannot be read as XML (" + messageOf(e.getMessage()) + ")");
    }
}

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
