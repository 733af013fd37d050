// The yardstick of the whole-process benchmark: a program that only parses an XML file into a
// Xerces-C DOM, as any program that reads the encoder's documents into a DOM must (the shape
// of Xerces' DOMCount sample: the file read by the parser itself, no validation, namespaces
// on). It prints the number of elements so that the parse cannot be left out.
//
//   jdfbench_domparse FILE
#include <cstdio>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

namespace xml = XERCES_CPP_NAMESPACE;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: jdfbench_domparse FILE\n");
        return 2;
    }
    xml::XMLPlatformUtils::Initialize();
    int status = 0;
    {
        xml::XercesDOMParser parser;
        xml::HandlerBase errors;  // throws on fatal errors
        parser.setDoNamespaces(true);
        parser.setValidationScheme(xml::XercesDOMParser::Val_Never);
        parser.setDoSchema(false);
        parser.setLoadExternalDTD(false);
        parser.setErrorHandler(&errors);
        try {
            parser.parse(argv[1]);
            xml::DOMDocument const* doc = parser.getDocument();
            xml::DOMNodeList const* all = doc->getElementsByTagName(u"*");
            std::printf("%s: %lu elements\n", argv[1],
                        static_cast<unsigned long>(all->getLength()));
        } catch (xml::SAXParseException const&) {
            std::fprintf(stderr, "%s: not well-formed\n", argv[1]);
            status = 1;
        } catch (xml::XMLException const&) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
            status = 1;
        }
    }
    xml::XMLPlatformUtils::Terminate();
    return status;
}
