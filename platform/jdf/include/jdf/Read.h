// The read side of the JDF document layer: XML text (a JDF document, a JMF message) read with
// SAX or into a DOM, the same way for every reader of the project.
//
//   JDF::parseSax(text, handler);                    // events to a xercesc DefaultHandler
//   JDF::ParsedDocument const doc = JDF::parseDom(text);
//   doc.root()->getLocalName() ...
//
// Every reader has namespaces on, loads no DTD, fetches no external entity, DTD or schema,
// and refuses a DOCTYPE as soon as it sees one, before any entity is declared or expanded (JDF
// and JMF never need one). It enforces ReadLimits: the size of the text, the depth of
// elements, and entity expansion by count and by size. Failures are one exception, ReadError,
// with a reason, the line and column and, where Xerces gives one, its error code. Running out
// of memory is std::bad_alloc. Xerces is started through PlatformUtils, once per process;
// hosts need not manage it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

#include "jdf/Exception.h"

namespace JDF {

// What one read may take.
struct ReadLimits {
    std::uint64_t maxBytes = std::uint64_t{4} << 30;         // the text itself
    std::size_t maxDepth = 1000;                             // elements inside each other
    std::uint64_t maxEntityExpansionBytes = std::uint64_t{1} << 20;  // expanded characters
    unsigned maxEntityExpansions = 10000;                    // expanded references
};

enum class ReadReason {
    NotWellFormed,    // not well-formed XML (code: the XMLErrs code)
    DocType,          // a DOCTYPE
    TooLarge,         // text beyond maxBytes
    TooDeep,          // elements beyond maxDepth
    EntityExpansion,  // entity expansion beyond its limits
    Unreadable,       // anything else Xerces refuses (an unknown encoding, ...)
};

class ReadError : public Exception {
public:
    // message is one line without the place; what() gives it with the place where known:
    // "<message> (line L, column C)".
    ReadError(ReadReason reason, std::string const& message, std::uint64_t line = 0,
              std::uint64_t column = 0, unsigned code = 0);
    ReadReason reason() const { return reason_; }
    std::string const& reasonText() const { return text_; }
    std::uint64_t line() const { return line_; }      // 0 when unknown
    std::uint64_t column() const { return column_; }  // 0 when unknown
    unsigned code() const { return code_; }           // Xerces' error code, 0 when none

private:
    ReadReason reason_;
    std::string text_;
    std::uint64_t line_;
    std::uint64_t column_;
    unsigned code_;
};

// The one message of a refused read of subject ("the device's answer"): "<subject> is not
// well-formed XML (line L, column C: <reason>)" for text that is not well-formed (the place when
// known), else "<subject> cannot be read as XML (<what()>)".
std::string readErrorMessage(std::string_view subject, ReadError const& error);

// Whether a namespace URI, as a reader gets it, is the namespace of JDF and JMF documents
// (kJDFNamespaceURI).
bool isJdfNamespace(XMLCh const* uri);
bool isJdfNamespace(std::string_view uri);

// Xerces' own error, as its reporter gives it: the domain tells XMLErrs codes (well-formedness)
// from XMLValid codes (validity, schema validation included).
struct XercesErrorCode {
    enum class Domain { None, WellFormedness, Validity, Other };
    Domain domain = Domain::None;
    unsigned code = 0;
};

// A SAX2 reader with the read side's settings and limits (above), a grammar pool when given
// (for a validating reader: its caller switches validation on). It throws ReadError from
// within parse() for a DOCTYPE and the limits; its error handler sees everything else.
std::unique_ptr<xercesc::SAX2XMLReader> makeSaxReader(ReadLimits const& limits = {},
                                                      xercesc::XMLGrammarPool* pool = nullptr);

// The code of the error that a reader of makeSaxReader reports to its error handler right
// now (valid inside the handler's callbacks); None for other readers and outside them.
XercesErrorCode currentErrorCode(xercesc::SAX2XMLReader const& reader);

// Parses text, giving its content and lexical events to handler, and stops as soon as done()
// holds (asked between pieces of the text) when done is given. Throws ReadError.
void parseSax(std::string_view text, xercesc::DefaultHandler& handler,
              ReadLimits const& limits = {}, std::function<bool()> const& done = {});

// A document parsed into a DOM; it owns the DOM.
class ParsedDocument {
public:
    ParsedDocument(ParsedDocument&&) noexcept;
    ParsedDocument& operator=(ParsedDocument&&) noexcept;
    ~ParsedDocument();

    xercesc::DOMDocument const* document() const;
    xercesc::DOMElement const* root() const;  // never null

private:
    struct Parser;
    explicit ParsedDocument(std::unique_ptr<Parser> parser);
    friend ParsedDocument parseDom(std::string_view, ReadLimits const&);
    std::unique_ptr<Parser> parser_;
};

// Parses text into a DOM (no comment or entity reference nodes). Throws ReadError.
ParsedDocument parseDom(std::string_view text, ReadLimits const& limits = {});

// To be called in a catch block of code that parses with Xerces: throws the exception being
// handled as ReadError (a SAXParseException with its place, any other Xerces exception with
// the place given), std::bad_alloc for Xerces' out-of-memory, and anything else as it is.
[[noreturn]] void rethrowAsReadError(std::uint64_t line = 0, std::uint64_t column = 0);

// The local part of a qualified name ("jdf:JDF" -> "JDF"), in UTF-8 or UTF-16.
template <typename Char>
std::basic_string_view<Char> localPartOf(std::basic_string_view<Char> qualifiedName)
{
    std::size_t const colon = qualifiedName.find(Char(':'));
    return colon == std::basic_string_view<Char>::npos ? qualifiedName
                                                      : qualifiedName.substr(colon + 1);
}
inline std::string_view localPart(std::string_view name) { return localPartOf(name); }
inline std::u16string_view localPart(std::u16string_view name) { return localPartOf(name); }

// ---- RunIndex ----

// One item of a RunIndex: a single index (first == last, range false) or a range "a ~ b".
// Negative indexes count from the end (-1 is the last); INF and -INF are the extremes.
struct RunRange {
    long long first = 0;
    long long last = 0;
    bool range = false;
    std::string_view firstText;  // the items as written
    std::string_view lastText;
};

// The items of a RunIndex value: integers and ranges separated by blanks, the tilde with or
// without blanks around it ("0 ~ 1", "0~1"). An empty value is an empty list; nullopt when the
// value is not such a list. The views point into text.
std::optional<std::vector<RunRange>> parseRunIndex(std::string_view text);

}  // namespace JDF
