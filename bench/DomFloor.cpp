/*
 * Turns an XML text into a Xerces DOM and back into UTF-8 text, all in memory. roundTrip parses
 * the text from a memory source, serialises the parser's document into a memory target and copies
 * the bytes out. The Xerces objects in Impl carry state from call to call, so one DomFloor must
 * not serve two threads at once.
 */
#include "DomFloor.h"

#include <stdexcept>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

namespace jdfbench {

namespace xml = XERCES_CPP_NAMESPACE;

// The parser and serialiser are made once and reused, as a long-running encoder would; only
// the work per document is measured.
struct DomFloor::Impl {
    xml::XercesDOMParser parser;
    xml::HandlerBase errors;  // throws on fatal errors
    xml::DOMImplementation* implementation = nullptr;
    xml::DOMLSSerializer* serializer = nullptr;
    xml::DOMLSOutput* output = nullptr;

    Impl()
    {
        parser.setDoNamespaces(true);
        parser.setValidationScheme(xml::XercesDOMParser::Val_Never);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        // Without a handler that throws, a fatal error would not reach roundTrip as the
        // SAXParseException it catches.
        parser.setErrorHandler(&errors);
        static XMLCh const ls[] = u"LS";
        implementation = xml::DOMImplementationRegistry::getDOMImplementation(ls);
        serializer = implementation->createLSSerializer();
        output = implementation->createLSOutput();
        output->setEncoding(u"UTF-8");
    }

    ~Impl()
    {
        output->release();
        serializer->release();
    }
};

DomFloor::DomFloor() : impl_(std::make_unique<Impl>()) {}

DomFloor::~DomFloor() = default;

std::string DomFloor::roundTrip(std::string const& text)
{
    // The false leaves the bytes with the caller: they are read in place, so text must stay
    // unchanged until parse returns.
    xml::MemBufInputSource source(reinterpret_cast<XMLByte const*>(text.data()), text.size(),
                                  "document", false);
    try {
        impl_->parser.parse(source);
    } catch (xml::SAXParseException const&) {
        throw std::runtime_error("the document is not well-formed");
    }
    xml::DOMDocument* doc = impl_->parser.getDocument();
    if (doc == nullptr) throw std::runtime_error("no document");

    xml::MemBufFormatTarget target(text.size() + 1024);
    impl_->output->setByteStream(&target);
    impl_->serializer->write(doc, impl_->output);
    std::string result(reinterpret_cast<char const*>(target.getRawBuffer()), target.getLen());
    // The parser owns doc and would keep it past the next parse. Releasing it here stops memory
    // from growing with each call; doc is dangling afterwards.
    impl_->parser.resetDocumentPool();
    return result;
}

}  // namespace jdfbench
