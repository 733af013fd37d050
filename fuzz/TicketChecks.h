// Checks that every encoded ticket must pass, whatever the ticket holds, shared by the fuzz
// targets and the robustness tests (which replay the fuzzers' regression inputs):
//
// - the JSON reader answers a ticket or a TicketJsonError whose message starts with its path,
//   and the same ticket or message with its own parser as with the JSON library's alone;
// - encode either succeeds, or returns false with the failure traced and the caller's string
//   untouched; it never throws for a ticket of plain records;
// - a document is well-formed XML, its IDs are unique and every rRef names one of them (the
//   rules of the checking library);
// - the ticket texts that the encoder writes as they stand come back unchanged when they are
//   valid UTF-8 made of characters that XML can carry.
//
// ticketFromBytes builds a ticket from arbitrary bytes: every setting of the model definition
// may be present, enumerations take any int, texts any bytes, the page program any length.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "jdf/Text.h"
#include "dustrace/trace.h"
#include "jdfcheck/Check.h"
#include "jdfencoder/IJDFEncoder.h"
#include "ticketjson/TicketJson.h"
#include "ticketjson/TicketJsonTesting.h"
#include "ticketsettingsi/TicketSettings.h"
#include "ticketsettingsi/TicketSettingsModel.def"

namespace ticketchecks {

using vyr::iface::ticketsettingsi::TicketSettings;

// ---- tickets from bytes ----

// Reads values from the front of a byte string; past its end every value is 0, false or empty.
class ByteSource {
public:
    ByteSource(std::uint8_t const* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool flag() { return (byte() & 1) != 0; }
    bool empty() const { return at_ >= size_; }

    // Small numbers, the extremes and their neighbours, or any 32-bit value.
    int anyInt()
    {
        static constexpr int kSpecial[] = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, -1,
                                           100000,  1000000,     -100000, 3200,    3201,
                                           2100,    2970,        65535,   65536,   -65536, 1 << 30};
        std::uint8_t selector = byte();
        if (selector < 160) return static_cast<int>(selector) - 16;  // -16 .. 143
        if (selector < 160 + std::size(kSpecial)) return kSpecial[selector - 160];
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
        int result;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }

    // Any bytes; up to 255 of them, or up to 64 KiB after a length byte of 255.
    std::string text()
    {
        std::size_t length = byte();
        if (length == 255) length = (static_cast<std::size_t>(byte()) << 8) | byte();
        length = std::min(length, size_ - std::min(at_, size_));
        std::string result(reinterpret_cast<char const*>(data_ + std::min(at_, size_)), length);
        at_ += length;
        return result;
    }

    // Up to 254 items, or up to 4 000 after a count byte of 255 (the tests encode far longer
    // page programs; here long ones would only slow the search down).
    std::size_t count()
    {
        std::size_t n = byte();
        if (n == 255) n = std::min<std::size_t>((static_cast<std::size_t>(byte()) << 8) | byte(), 4000);
        return n;
    }

private:
    std::uint8_t const* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

namespace detail {

using namespace vyr::iface;
using namespace vyr::iface::ticketsettingsi;

#define TC_DECLARE_FILL_(ns, Name) void fill(ByteSource& source, ns::Name& record);
TS_RECORDS(TC_DECLARE_FILL_)
#undef TC_DECLARE_FILL_

template <typename Record>
Record makeRecord(ByteSource& source)
{
    Record record;
    fill(source, record);
    return record;
}

template <typename Record>
std::vector<Record> makeList(ByteSource& source)
{
    std::size_t n = source.count();
    std::vector<Record> list;
    list.reserve(n);
    // Once the bytes are used up the remaining items are empty records: cheap, and still a
    // page program of that length.
    for (std::size_t i = 0; i < n; ++i) list.push_back(makeRecord<Record>(source));
    return list;
}

#define TC_VALUE_Int(Type) source.anyInt()
#define TC_VALUE_Bool(Type) source.flag()
#define TC_VALUE_Text(Type) source.text()
#define TC_VALUE_Enum(Type) static_cast<Type>(source.anyInt())
#define TC_VALUE_Record(Type) makeRecord<Type>(source)
#define TC_VALUE_List(Type) makeList<Type>(source)
#define TC_FILL_FIELD_(Kind, Type, Name)                                                             \
    if (source.flag()) record.set##Name(TC_VALUE_##Kind(Type));
#define TC_DEFINE_FILL_(ns, Name)                                                                    \
    inline void fill(ByteSource& source, ns::Name& record) { TS_FIELDS_##Name(TC_FILL_FIELD_) }
TS_RECORDS(TC_DEFINE_FILL_)
#undef TC_DEFINE_FILL_
#undef TC_FILL_FIELD_
#undef TC_VALUE_Int
#undef TC_VALUE_Bool
#undef TC_VALUE_Text
#undef TC_VALUE_Enum
#undef TC_VALUE_Record
#undef TC_VALUE_List

}  // namespace detail

inline TicketSettings ticketFromBytes(std::uint8_t const* data, std::size_t size)
{
    ByteSource source(data, size);
    return detail::makeRecord<TicketSettings>(source);
}

// ---- text ----

// True when text is valid UTF-8 and every character is one that XML 1.0 can carry.
inline bool isCleanXmlText(std::string const& text)
{
    auto const* s = reinterpret_cast<unsigned char const*>(text.data());
    std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = s[i];
        std::size_t len;
        char32_t c;
        if (b < 0x80) {
            len = 1;
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        bool overlong = (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        i += len;
    }
    return true;
}

namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

// Every attribute value and element text of a document.
inline void collectValues(xml::DOMElement const* root, std::unordered_set<std::string>& values)
{
    // Iterative walk: the document's depth is not the checker's business.
    std::vector<xml::DOMElement const*> pending{root};
    while (!pending.empty()) {
        xml::DOMElement const* e = pending.back();
        pending.pop_back();
        if (xml::DOMNamedNodeMap const* attributes = e->getAttributes()) {
            for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
                values.insert(JDF::detail::toUtf8(attributes->item(i)->getNodeValue()));
            }
        }
        std::string text;
        for (xml::DOMNode const* c = e->getFirstChild(); c != nullptr; c = c->getNextSibling()) {
            if (c->getNodeType() == xml::DOMNode::TEXT_NODE) JDF::detail::appendUtf8(text, c->getNodeValue());
        }
        values.insert(std::move(text));  // an element without text has the empty text
        for (xml::DOMElement const* c = e->getFirstElementChild(); c != nullptr;
             c = c->getNextElementSibling()) {
            pending.push_back(c);
        }
    }
}

inline void ensureXmlPlatform()
{
    static std::once_flag once;
    std::call_once(once, [] { xml::XMLPlatformUtils::Initialize(); });
}

// The texts that the encoder writes exactly as the ticket holds them whenever they are present
// (a queue name only when it is not empty): (name, present, value).
struct VerbatimText {
    char const* name;
    bool present;
    std::string value;
};

inline std::vector<VerbatimText> verbatimTexts(TicketSettings const& t)
{
    std::vector<VerbatimText> texts{
        {"jobName", t.hasJobName(), t.getJobName()},
        {"queueName", t.hasQueueName() && !t.getQueueName().empty(), t.getQueueName()},
        {"accountId", t.hasAccountId(), t.getAccountId()},
        {"username", t.hasUsername(), t.getUsername()},
        {"hostname", t.hasHostname(), t.getHostname()},
    };
    if (t.hasMisc()) {
        auto const misc = t.getMisc();
        texts.push_back({"misc.operatorNotes", misc.hasOperatorNotes(), misc.getOperatorNotes()});
        texts.push_back({"misc.costCentre", misc.hasCostCentre(), misc.getCostCentre()});
        texts.push_back({"misc.custom", misc.hasCustom(), misc.getCustom()});
        texts.push_back({"misc.recipientName", misc.hasRecipientName(), misc.getRecipientName()});
    }
    if (t.hasMedia()) {
        auto const media = t.getMedia();
        texts.push_back({"media.mediaName", media.hasMediaName(), media.getMediaName()});
        texts.push_back(
            {"media.mediaDescription", media.hasMediaDescription(), media.getMediaDescription()});
        texts.push_back({"media.mediaColor", media.hasMediaColor(), media.getMediaColor()});
    }
    return texts;
}

}  // namespace detail

// Problems of an encoded document of a ticket; empty when it is sound.
inline std::vector<std::string> documentProblems(std::string const& document,
                                                 TicketSettings const& ticket)
{
    namespace xml = XERCES_CPP_NAMESPACE;
    namespace check = vyr::ctlrsvc::jdfcheck;
    std::vector<std::string> problems;

    // The rules only: validation is the tests' part, and a fuzzed ticket may well give a
    // document that the schema refuses (texts beyond their lengths).
    static check::Checker const checker("");
    try {
        check::Report const report = checker.check(document);
        for (check::Finding const& f : report.findings) {
            if (f.rule == check::Rule::UniqueId || f.rule == check::Rule::RefTarget) {
                problems.push_back(f.path + "@" + f.attribute + ": " + f.message);
            }
        }
    } catch (check::Unreadable const& e) {
        problems.push_back("not well-formed XML: line " + std::to_string(e.line()) + ", column " +
                           std::to_string(e.column()) + ": " + e.what());
        return problems;
    }

    detail::ensureXmlPlatform();
    xml::XercesDOMParser parser;
    parser.setDoNamespaces(true);
    parser.setValidationScheme(xml::XercesDOMParser::Val_Never);
    parser.setLoadExternalDTD(false);
    xml::MemBufInputSource source(reinterpret_cast<XMLByte const*>(document.data()),
                                  document.size(), "encoded-ticket");
    parser.parse(source);
    xml::DOMDocument const* doc = parser.getDocument();
    if (parser.getErrorCount() != 0 || doc == nullptr || doc->getDocumentElement() == nullptr) {
        problems.push_back("the document does not read into a DOM");
        return problems;
    }
    std::unordered_set<std::string> values;
    detail::collectValues(doc->getDocumentElement(), values);
    for (detail::VerbatimText const& text : detail::verbatimTexts(ticket)) {
        if (text.present && isCleanXmlText(text.value) && !values.count(text.value)) {
            problems.push_back(std::string(text.name) + " does not come back unchanged");
        }
    }
    return problems;
}

// The outcome of one encode under the checks.
struct EncodeOutcome {
    bool encoded = false;
    std::string document;
    std::string failure;  // the "Failed to create ticket with ..." message of a failed encode
    std::vector<std::string> problems;
};

// What a fuzz target does with the outcome of one input: a broken property aborts (libFuzzer
// keeps the input); a failed encode is shown when JDFENC_FUZZ_SHOW_FAILURES is set.
inline int finishFuzzInput(EncodeOutcome const& outcome)
{
    if (!outcome.problems.empty()) {
        for (std::string const& problem : outcome.problems) std::fprintf(stderr, "PROBLEM: %s\n", problem.c_str());
        std::abort();
    }
    if (!outcome.failure.empty() && std::getenv("JDFENC_FUZZ_SHOW_FAILURES") != nullptr) {
        std::fprintf(stderr, "encode failed: %s\n", outcome.failure.c_str());
    }
    return 0;
}

namespace detail {
inline void collectFailure(dus::TraceRecord const& record, void* userData)
{
    static char const kFailed[] = "Failed to create ticket with ";
    if (std::strncmp(record.message, kFailed, sizeof kFailed - 1) == 0) {
        *static_cast<std::string*>(userData) = record.message;
    }
}
}  // namespace detail

// Encodes a ticket with a new encoder, with tracing on, and checks the outcome.
inline EncodeOutcome encodeChecked(TicketSettings const& ticket)
{
    static std::string const kBefore = "\x01 the caller's text before encode \x02";
    EncodeOutcome outcome;
    std::string document = kBefore;
    trace_set_sink(detail::collectFailure, &outcome.failure);
    trace_set_level(2);
    try {
        auto encoder = vyr::ctlrsvc::jdfencoder::IJDFEncoder::Create();
        outcome.encoded = encoder->encode("job", ticket, document);
    } catch (std::exception const& e) {
        outcome.problems.push_back(std::string("encode threw: ") + e.what());
    } catch (...) {
        outcome.problems.push_back("encode threw something that is not a std::exception");
    }
    trace_set_level(0);
    trace_set_sink(nullptr, nullptr);
    if (!outcome.problems.empty()) return outcome;
    if (!outcome.encoded) {
        if (document != kBefore) outcome.problems.push_back("a failed encode changed the caller's string");
        if (outcome.failure.empty()) outcome.problems.push_back("a failed encode traced no reason");
        return outcome;
    }
    outcome.document = std::move(document);
    outcome.problems = documentProblems(outcome.document, ticket);
    return outcome;
}

namespace detail {
// What reading a ticket gave: every value of it, or the message.
inline std::string readingOutcome(TicketSettings const& ticket)
{
    return vyr::tools::testing::describeTicket(ticket);
}
inline std::string readingOutcome(std::exception const& e)
{
    return std::string("error: ") + e.what();
}
}  // namespace detail

// Reads a JSON ticket and, when it is one, encodes it under the checks. A refused ticket must
// be refused with a TicketJsonError that names its path; the JSON library's parser alone must
// give the same ticket or message.
inline EncodeOutcome readAndEncodeChecked(std::string const& json)
{
    EncodeOutcome outcome;
    std::string library;
    try {
        library = detail::readingOutcome(vyr::tools::testing::readTicketJsonWithLibrary(json));
    } catch (std::exception const& e) {
        library = detail::readingOutcome(e);
    }
    auto compare = [&](std::string const& own) {
        if (own != library) {
            outcome.problems.push_back(
                "the reader's own JSON parser and the library's disagree:\n" + own +
                "\n---- the library's:\n" + library);
        }
    };
    TicketSettings ticket;
    try {
        ticket = vyr::tools::readTicketJson(json);
    } catch (vyr::tools::TicketJsonError const& e) {
        std::string const message = e.what();
        if (e.path().empty() || message.compare(0, e.path().size() + 2, e.path() + ": ") != 0) {
            outcome.problems.push_back("reader error without a leading path: " + message);
        }
        compare(detail::readingOutcome(e));
        return outcome;
    } catch (std::exception const& e) {
        outcome.problems.push_back(std::string("reader threw something else than TicketJsonError: ") +
                                   e.what());
        return outcome;
    }
    compare(detail::readingOutcome(ticket));
    if (!outcome.problems.empty()) return outcome;
    return encodeChecked(ticket);
}

}  // namespace ticketchecks
