#include "jdf/Read.h"

#include <climits>
#include <new>
#include <type_traits>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/framework/XMLValidator.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "jdf/JDFStrings.h"
#include "jdf/Node.h"
#include "jdf/Text.h"

namespace JDF {

namespace xml = XERCES_CPP_NAMESPACE;

namespace {

std::string placed(std::string const& message, std::uint64_t line, std::uint64_t column)
{
    if (line == 0) return message;
    return message + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

// A message of Xerces as one line of text.
std::string messageOf(XMLCh const* text) { return neutralised(toUtf8(text)); }

// Xerces identifies the source of an error by a domain string, and error codes are numbered
// separately in each domain. A code is therefore meaningful only together with this value.
XercesErrorCode::Domain domainOf(XMLCh const* domain)
{
    if (xml::XMLString::equals(domain, xml::XMLUni::fgXMLErrDomain))
        return XercesErrorCode::Domain::WellFormedness;
    if (xml::XMLString::equals(domain, xml::XMLUni::fgValidityDomain))
        return XercesErrorCode::Domain::Validity;
    return XercesErrorCode::Domain::Other;
}

// Has to run before a Xerces parser is built. A failed start surfaces as a ReadError, so callers
// of the read functions have one type to catch.
void startPlatform()
{
    try {
        PlatformUtils::Initialize();
    } catch (Exception const& e) {
        throw ReadError(ReadReason::Unreadable, std::string("cannot read XML: ") + e.what());
    }
}

// Runs before a parser exists, so an oversized text costs no parsing. The limit counts bytes, and
// a text of exactly maxBytes passes.
void checkSize(std::string_view text, ReadLimits const& limits)
{
    if (text.size() > limits.maxBytes) {
        throw ReadError(ReadReason::TooLarge, "the document is larger than " +
                                                  std::to_string(limits.maxBytes) + " bytes");
    }
}

// The scanner of a validator, which the SAX2 reader does not give: XMLValidator keeps it
// protected.
struct ValidatorScanner : xml::XMLValidator {
    static xml::XMLScanner const* of(xml::XMLValidator const& validator)
    {
        using Getter = xml::XMLScanner const* (xml::XMLValidator::*)() const;
        // A protected member may be named through the derived class, yet the resulting pointer has
        // the type of a member of XMLValidator. It can thus be applied to a validator that is not
        // a ValidatorScanner, with no cast of the object.
        Getter const get = &ValidatorScanner::getScanner;
        return (validator.*get)();
    }
};

// A Xerces parser (the SAX2 reader or the DOM parser) with the read side's settings, which
// enforces the limits from within its scanner's callbacks: a DOCTYPE is refused when its
// declaration starts, before its internal subset is read.
template <typename Base>
class Guarded : public Base {
public:
    template <typename... Args>
    Guarded(ReadLimits const& limits, Args&&... args)
        : Base(std::forward<Args>(args)...), limits_(limits)
    {
        // Only stored here. The limit takes effect once makeSaxReader or parseDom hands security()
        // to the parser.
        security_.setEntityExpansionLimit(limits.maxEntityExpansions);
    }

    xml::SecurityManager* security() { return &security_; }
    // Gives a reference and not a copy, so that an error handler holding it sees the code of the
    // error being reported at that moment.
    XercesErrorCode const& current() const { return current_; }

    void doctypeDecl(xml::DTDElementDecl const&, XMLCh const* const, XMLCh const* const,
                     bool const, bool const) override
    {
        fail(ReadReason::DocType,
             "the document declares a document type (<!DOCTYPE>), which JDF and JMF never use");
    }

    void startElement(xml::XMLElementDecl const& decl, unsigned int const uriId,
                      XMLCh const* const prefix, xml::RefVectorOf<xml::XMLAttr> const& attributes,
                      XMLSize_t const count, bool const isEmpty, bool const isRoot) override
    {
        // A parse that ended by an exception or was stopped early leaves a count behind; the next
        // root starts again from zero.
        if (isRoot) depth_ = 0;
        // Tested before the element is counted and before the base class sees it. With maxDepth 2,
        // a root and its child pass at counts 0 and 1, and an element inside that child is refused
        // at 2.
        if (depth_ >= limits_.maxDepth) {
            fail(ReadReason::TooDeep,
                 "elements nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
        }
        if (!isEmpty) ++depth_;
        Base::startElement(decl, uriId, prefix, attributes, count, isEmpty, isRoot);
    }

    void endElement(xml::XMLElementDecl const& decl, unsigned int const uriId, bool const isRoot,
                    XMLCh const* const prefix) override
    {
        if (depth_ > 0) --depth_;
        Base::endElement(decl, uriId, isRoot, prefix);
    }

    void startEntityReference(xml::XMLEntityDecl const& decl) override
    {
        // Every reference adds the full length of the entity's value, before the base class
        // handles it. An entity of 1000 characters referenced eleven times exceeds a limit of
        // 10000 at the eleventh reference.
        expanded_ += decl.getValueLen();
        if (expanded_ > limits_.maxEntityExpansionBytes) {
            fail(ReadReason::EntityExpansion,
                 "entities expand to more than " + std::to_string(limits_.maxEntityExpansionBytes) +
                     " characters");
        }
        Base::startEntityReference(decl);
    }

    void error(unsigned int const code, XMLCh const* const domain,
               xml::XMLErrorReporter::ErrTypes const type, XMLCh const* const text,
               XMLCh const* const systemId, XMLCh const* const publicId,
               XMLFileLoc const line, XMLFileLoc const column) override
    {
        // Has to be set before the base class is called, because Base::error calls the user's
        // error handler, and SAXParseException carries no error code. The handler reads it through
        // current().
        current_ = {domainOf(domain), code};
        // Clears the code when the function is left, also when the handler throws, so a later
        // caller does not take an old code for the current one.
        struct Reset {
            XercesErrorCode& code;
            ~Reset() { code = {}; }
        } const reset{current_};
        Base::error(code, domain, type, text, systemId, publicId, line, column);
    }

private:
    xml::Locator const* locator() const
    {
        xml::XMLScanner const* scanner = nullptr;
        // The DOM parser gives derived classes its scanner directly; the SAX2 reader is reached
        // through its validator. Without a validator there is no locator, and fail then reports
        // position 0.
        if constexpr (std::is_base_of_v<xml::AbstractDOMParser, Base>) {
            scanner = this->getScanner();
        } else {
            xml::XMLValidator const* validator = this->getValidator();
            scanner = validator != nullptr ? ValidatorScanner::of(*validator) : nullptr;
        }
        return scanner != nullptr ? scanner->getLocator() : nullptr;
    }

    [[noreturn]] void fail(ReadReason reason, std::string const& message) const
    {
        xml::Locator const* at = locator();
        throw ReadError(reason, message, at != nullptr ? at->getLineNumber() : 0,
                        at != nullptr ? at->getColumnNumber() : 0);
    }

    // A copy, so the limits passed to the constructor need not outlive the parser.
    ReadLimits limits_;
    xml::SecurityManager security_;
    XercesErrorCode current_;
    std::size_t depth_ = 0;
    std::uint64_t expanded_ = 0;
};

using SaxReader = Guarded<xml::SAX2XMLReaderImpl>;
using DomParser = Guarded<xml::XercesDOMParser>;

// Errors of a plain (not validating) read end it.
class ThrowingErrorHandler : public xml::ErrorHandler {
public:
    // Keeps a reference into the parser, which must therefore exist for as long as the handler is
    // in use.
    explicit ThrowingErrorHandler(XercesErrorCode const& current) : current_(current) {}
    // Warnings do not stop a read and are dropped. Both error and fatalError end it, at the first
    // one reported.
    void warning(xml::SAXParseException const&) override {}
    void error(xml::SAXParseException const& e) override { fail(e); }
    void fatalError(xml::SAXParseException const& e) override { fail(e); }
    void resetErrors() override {}

private:
    [[noreturn]] void fail(xml::SAXParseException const& e) const
    {
        // The code is copied into the exception while Guarded::error is still active; unwinding
        // through that function clears it.
        throw ReadError(ReadReason::NotWellFormed, messageOf(e.getMessage()), e.getLineNumber(),
                        e.getColumnNumber(), current_.code);
    }
    XercesErrorCode const& current_;
};

// The text as Xerces reads it: in place, since the text outlives the parse, rather than from a
// copy of its own.
class TextSource : public xml::MemBufInputSource {
public:
    explicit TextSource(std::string_view text)
        : xml::MemBufInputSource(reinterpret_cast<XMLByte const*>(text.data()), text.size(),
                                 "document")
    {
        setCopyBufToStream(false);
    }
};

}  // namespace

ReadError::ReadError(ReadReason reason, std::string const& message, std::uint64_t line,
                     std::uint64_t column, unsigned code)
    : Exception(WString(placed(message, line, column))),
      reason_(reason),
      text_(message),
      line_(line),
      column_(column),
      code_(code)
{
}

std::string readErrorMessage(std::string_view subject, ReadError const& error)
{
    std::string message(subject);
    if (error.reason() != ReadReason::NotWellFormed) {
        return message + " cannot be read as XML (" + error.what() + ")";
    }
    std::string const place = error.line() == 0 ? std::string()
                                                : "line " + std::to_string(error.line()) +
                                                      ", column " + std::to_string(error.column()) +
                                                      ": ";
    return message + " is not well-formed XML (" + place + error.reasonText() + ")";
}

bool isJdfNamespace(XMLCh const* uri)
{
    static XString const jdf = toUtf16(kJDFNamespaceURI);
    return uri != nullptr && jdf == uri;
}

bool isJdfNamespace(std::string_view uri) { return uri == kJDFNamespaceURI; }

std::unique_ptr<xml::SAX2XMLReader> makeSaxReader(ReadLimits const& limits,
                                                  xml::XMLGrammarPool* pool)
{
    // Must come first: the memory manager passed to the constructor below is set up by the
    // platform start.
    startPlatform();
    auto reader = std::make_unique<SaxReader>(limits, xml::XMLPlatformUtils::fgMemoryManager, pool);
    reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, true);
    // The reader starts without validation and without schema processing, even when a grammar pool
    // is passed.
    reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xml::XMLUni::fgXercesSchema, false);
    reader->setFeature(xml::XMLUni::fgXercesLoadSchema, false);
    // This and the disabled default entity resolution below keep the parser from opening external
    // resources that a document names.
    reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xml::XMLUni::fgXercesSkipDTDValidation, true);
    reader->setFeature(xml::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(xml::XMLUni::fgXercesCacheGrammarFromParse, false);
    reader->setProperty(xml::XMLUni::fgXercesSecurityManager, reader->security());
    // The reader hears of a DOCTYPE only while it has a declaration or lexical handler: this
    // one, which does nothing, keeps it listening whatever handlers its user sets.
    static xml::DefaultHandler listening;
    reader->setDeclarationHandler(&listening);
    return reader;
}

XercesErrorCode currentErrorCode(xml::SAX2XMLReader const& reader)
{
    // A reader that makeSaxReader did not create has no recorded code and yields an empty
    // XercesErrorCode instead of an error.
    auto const* ours = dynamic_cast<SaxReader const*>(&reader);
    return ours != nullptr ? ours->current() : XercesErrorCode();
}

void parseSax(std::string_view text, xml::DefaultHandler& handler, ReadLimits const& limits,
              std::function<bool()> const& done)
{
    checkSize(text, limits);
    std::unique_ptr<xml::SAX2XMLReader> reader = makeSaxReader(limits);
    ThrowingErrorHandler errors(static_cast<SaxReader&>(*reader).current());
    reader->setContentHandler(&handler);
    reader->setLexicalHandler(&handler);
    reader->setErrorHandler(&errors);
    try {
        TextSource const source(text);
        if (!done) {
            reader->parse(source);
            return;
        }
        xml::XMLPScanToken token;
        if (!reader->parseFirst(source, token)) {
            throw ReadError(ReadReason::NotWellFormed, "the text is not an XML document");
        }
        while (!done() && reader->parseNext(token)) {
        }
        reader->parseReset(token);
    } catch (...) {
        rethrowAsReadError();
    }
}

// Holds the DOM parser that owns the tree. It sits on the heap behind a unique_ptr, so moving a
// ParsedDocument leaves the parser and its nodes where they are.
struct ParsedDocument::Parser {
    explicit Parser(ReadLimits const& limits) : parser(limits) {}
    DomParser parser;
};

// The special members are defined here because unique_ptr needs the complete Parser type to
// destroy it.
ParsedDocument::ParsedDocument(std::unique_ptr<Parser> parser) : parser_(std::move(parser)) {}
ParsedDocument::ParsedDocument(ParsedDocument&&) noexcept = default;
ParsedDocument& ParsedDocument::operator=(ParsedDocument&&) noexcept = default;
ParsedDocument::~ParsedDocument() = default;

// The tree is owned by the parser: the pointer is valid while the ParsedDocument holding that
// parser lives. A moved-from object has no parser and must not be asked.
xml::DOMDocument const* ParsedDocument::document() const { return parser_->parser.getDocument(); }

// Not null for a result of parseDom, which refuses a document without a root element.
xml::DOMElement const* ParsedDocument::root() const { return document()->getDocumentElement(); }

ParsedDocument parseDom(std::string_view text, ReadLimits const& limits)
{
    checkSize(text, limits);
    startPlatform();
    auto parsed = std::make_unique<ParsedDocument::Parser>(limits);
    DomParser& parser = parsed->parser;
    parser.setValidationScheme(xml::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(true);
    parser.setDoSchema(false);
    parser.setLoadSchema(false);
    parser.setLoadExternalDTD(false);
    parser.setSkipDTDValidation(true);
    parser.setDisableDefaultEntityResolution(true);
    parser.setCreateEntityReferenceNodes(false);
    parser.setCreateCommentNodes(false);
    parser.setSecurityManager(parser.security());
    ThrowingErrorHandler errors(parser.current());
    parser.setErrorHandler(&errors);
    try {
        parser.parse(TextSource(text));
    } catch (...) {
        parser.setErrorHandler(nullptr);
        rethrowAsReadError();
    }
    parser.setErrorHandler(nullptr);
    xml::DOMDocument const* document = parser.getDocument();
    if (document == nullptr || document->getDocumentElement() == nullptr) {
        throw ReadError(ReadReason::NotWellFormed, "the document has no root element");
    }
    return ParsedDocument(std::move(parsed));
}

// To be called only from within a catch block, since it rethrows the current exception to find its
// type. Exceptions that match no clause, such as a ReadError from a limit or one thrown by a
// caller's handler, pass through unchanged. The line and column arguments serve those Xerces
// exceptions that carry no position.
void rethrowAsReadError(std::uint64_t line, std::uint64_t column)
{
    try {
        throw;
    } catch (xml::OutOfMemoryException const&) {
        // Lack of memory says nothing about the document, so it is kept apart from ReadError.
        throw std::bad_alloc();
    } catch (xml::SAXParseException const& e) {
        // This clause has to precede the one for SAXException, its base class, which would
        // otherwise catch the exception and lose its position.
        throw ReadError(ReadReason::NotWellFormed, messageOf(e.getMessage()), e.getLineNumber(),
                        e.getColumnNumber());
    } catch (xml::SAXException const& e) {
        throw ReadError(ReadReason::Unreadable, messageOf(e.getMessage()), line, column);
    } catch (xml::XMLException const& e) {
        throw ReadError(ReadReason::Unreadable, messageOf(e.getMessage()), line, column,
                        static_cast<unsigned>(e.getCode()));
    } catch (xml::DOMException const& e) {
        throw ReadError(ReadReason::Unreadable, messageOf(e.getMessage()), line, column, e.code);
    }
}

// ---- RunIndex ----

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The tokens of a RunIndex: integers and "~", which is a token of its own even where no blank
// surrounds it.
std::vector<std::string_view> runTokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        // A token has at least one character, so the loop always advances. "0~-1" and "0 ~ -1"
        // both give the three tokens "0", "~" and "-1".
        std::size_t j = i + 1;
        if (text[i] != '~') {
            while (j < text.size() && !isBlank(text[j]) && text[j] != '~') ++j;
        }
        // The tokens are views into text, valid only as long as its characters are.
        tokens.push_back(text.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// An integer of a RunIndex; INF and -INF are the extremes, and magnitudes beyond them
// saturate.
bool runInteger(std::string_view token, long long& value)
{
    if (token == "INF" || token == "-INF") {
        value = token[0] == '-' ? LLONG_MIN : LLONG_MAX;
        return true;
    }
    std::size_t i = 0;
    bool const negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+')) ++i;
    // An empty token or a lone sign has no digits and is refused.
    if (i == token.size()) return false;
    unsigned long long magnitude = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9') return false;
        unsigned const digit = static_cast<unsigned>(token[i] - '0');
        // The comparison tests for overflow before multiplying. Once at ULLONG_MAX the value stays
        // there, while the remaining characters are still checked to be digits.
        magnitude = magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : magnitude * 10 + digit;
    }
    // The negative side reaches one further than the positive: the magnitude of LLONG_MIN is
    // LLONG_MAX + 1.
    unsigned long long const limit = negative ? 1ULL + LLONG_MAX : LLONG_MAX;
    if (magnitude > limit) magnitude = limit;
    // The negation is done in unsigned arithmetic, where it wraps; negating a signed value could
    // not produce LLONG_MIN without overflow.
    value = negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
    return true;
}

}  // namespace

// "0~3 7" gives the range 0 to 3 and the single item 7, whose last equals its first. An empty or
// blank text gives an empty list, whereas a malformed one gives nullopt. The two ends are not
// compared, so "0~-1" is accepted as written.
std::optional<std::vector<RunRange>> parseRunIndex(std::string_view text)
{
    std::vector<std::string_view> const tokens = runTokens(text);
    std::vector<RunRange> ranges;
    for (std::size_t i = 0; i < tokens.size();) {
        RunRange item;
        item.firstText = item.lastText = tokens[i];
        // A "~" without a number before it fails here, as in "~3", or at the second "~" of
        // "1~2~3".
        if (!runInteger(tokens[i], item.first)) return std::nullopt;
        item.last = item.first;
        if (i + 1 < tokens.size() && tokens[i + 1] == "~") {
            if (i + 2 >= tokens.size() || !runInteger(tokens[i + 2], item.last)) return std::nullopt;
            item.range = true;
            item.lastText = tokens[i + 2];
            i += 3;
        } else {
            ++i;
        }
        ranges.push_back(item);
    }
    return ranges;
}

}  // namespace JDF
