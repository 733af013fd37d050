/*
 * Parses a text into a Xerces DOM tree and gives read access to it through small functions on
 * elements. The constructor does all the checking: it either throws or leaves a tree with a root
 * element and no document type. The functions rely on that tree, compare names as they are written
 * in the document, and return text as UTF-8 copies.
 */
#include "Dom.h"

#include "Text.h"

#include <optional>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>

#include "jdfpreview/Preview.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace dom {

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

// Attribute and element names are short ASCII constants.
constexpr std::size_t kMaxNameLength = 63;

// A name as a zero-terminated Xerces string in a fixed buffer, without an allocation per lookup.
// Widening char by char is right for ASCII only, and copying stops after 63 characters, which
// leaves the last place for the zero.
struct XmlName {
    explicit XmlName(char const* ascii)
    {
        std::size_t i = 0;
        for (; ascii[i] != '\0' && i < kMaxNameLength; ++i) text[i] = static_cast<XMLCh>(ascii[i]);
        text[i] = 0;
    }
    XMLCh text[kMaxNameLength + 1];
};

// A document with entities of its own could expand without bound.
constexpr unsigned kEntityExpansionLimit = 100;

// Fatal errors end parsing with the parser's message, its line and column.
class FailingHandler : public xml::HandlerBase {
public:
    // Throwing from here leaves parse() at once and passes through the constructor's catch-all,
    // which detaches the handler before the PreviewError goes on.
    void fatalError(xml::SAXParseException const& e) override { fail(e); }
    void error(xml::SAXParseException const& e) override { fail(e); }

private:
    [[noreturn]] static void fail(xml::SAXParseException const& e)
    {
        throw PreviewError("not well-formed XML (line " + std::to_string(e.getLineNumber()) +
                           ", column " + std::to_string(e.getColumnNumber()) +
                           "): " + utf8(e.getMessage()));
    }
};

}  // namespace

// Xerces counts these calls: it stays up until Terminate has been called as often as Initialize,
// so each start needs its matching end.
Document::Platform::Platform() { xml::XMLPlatformUtils::Initialize(); }
Document::Platform::~Platform() { xml::XMLPlatformUtils::Terminate(); }

Document::Document(std::string const& text) : parser_(std::make_unique<xml::XercesDOMParser>())
{
    // Nothing outside the text is read: no DTD, no external entity, no schema.
    parser_->setValidationScheme(xml::XercesDOMParser::Val_Never);
    // With namespaces off, a prefix is simply part of an element's or attribute's name.
    parser_->setDoNamespaces(false);
    parser_->setDoSchema(false);
    parser_->setLoadExternalDTD(false);
    parser_->setSkipDTDValidation(true);
    parser_->setDisableDefaultEntityResolution(true);
    // Entity text goes straight into the tree, with no reference nodes between an element and its
    // content.
    parser_->setCreateEntityReferenceNodes(false);
    parser_->setCreateCommentNodes(false);
    xml::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    parser_->setSecurityManager(&security);
    FailingHandler handler;
    parser_->setErrorHandler(&handler);
    xml::MemBufInputSource source(reinterpret_cast<XMLByte const*>(text.data()), text.size(),
                                  "document");
    // Holds the message of a Xerces exception, so that the throw can wait until the parser has
    // been detached from the locals above.
    std::optional<std::string> failure;
    try {
        parser_->parse(source);
    } catch (xml::XMLException const& e) {
        failure = utf8(e.getMessage());
    } catch (xml::DOMException const& e) {
        // What the DOM refuses to build, such as an XML version other than 1.0 and 1.1.
        failure = utf8(e.getMessage());
    } catch (...) {
        // The parser outlives this constructor's locals, even when the constructor throws, and
        // would otherwise keep pointers to a dead handler and security manager.
        parser_->setErrorHandler(nullptr);
        parser_->setSecurityManager(nullptr);
        throw;
    }
    parser_->setErrorHandler(nullptr);
    parser_->setSecurityManager(nullptr);
    if (failure) throw PreviewError("cannot read the document: " + *failure);
    xml::DOMDocument const* document = parser_->getDocument();
    if (document == nullptr || document->getDocumentElement() == nullptr) {
        throw PreviewError("the document has no root element");
    }
    // This is checked after the parse, so the expansion limit has already bounded what entities
    // declared there could produce.
    if (document->getDoctype() != nullptr) {
        throw PreviewError("the document declares a document type, which JDF does not use");
    }
}

// The body runs before any member is destroyed, so the parser and its tree go first, whatever the
// order of the members. Xerces objects must be gone before the last Terminate.
Document::~Document() { parser_.reset(); }

// Not null, since the constructor refuses a document without a root. The parser owns the tree, so
// elements are valid only while the Document lives.
Element const* Document::root() const { return parser_->getDocument()->getDocumentElement(); }

std::string utf8(XMLCh const* text) { return JDF::detail::toUtf8(text); }

bool is(Element const* element, char const* name)
{
    XMLCh const* tag = element->getTagName();
    std::size_t i = 0;
    // A shorter tag fails at its own zero, so nothing is read past its end; a longer one, such as
    // "Parts" against "Part", fails at the return below.
    for (; name[i] != '\0'; ++i) {
        if (tag[i] != static_cast<XMLCh>(name[i])) return false;
    }
    return tag[i] == 0;
}

std::string name(Element const* element) { return utf8(element->getTagName()); }

std::string attribute(Element const* element, char const* name)
{
    XmlName const xmlName(name);
    // A missing attribute gives the same empty string as an empty one; hasAttribute tells them
    // apart.
    return utf8(element->getAttribute(xmlName.text));
}

bool hasAttribute(Element const* element, char const* name)
{
    XmlName const xmlName(name);
    return element->hasAttribute(xmlName.text);
}

Element const* firstChild(Element const* parent) { return parent->getFirstElementChild(); }

Element const* nextSibling(Element const* element) { return element->getNextElementSibling(); }

// Looks at direct children only and returns the first match in document order, or null.
Element const* child(Element const* parent, char const* name)
{
    for (Element const* e = firstChild(parent); e != nullptr; e = nextSibling(e)) {
        if (is(e, name)) return e;
    }
    return nullptr;
}

// Joins the text of the element and its descendants in document order.
std::string text(Element const* element) { return utf8(element->getTextContent()); }

}  // namespace dom
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
