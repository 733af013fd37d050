// Checks that the readers of outside input must pass on any bytes, shared by their fuzz targets
// and the robustness tests (which replay the fuzzers' regression inputs):
//
// - the checker answers a report or Unreadable; the same bytes checked twice give the same
//   findings, and checked in slices the findings of the whole; bytes that it reads (whatever
//   it finds in them) are well-formed XML to a parser of their own;
// - the preview reads a model or refuses the document with a PreviewError; a model paints (when
//   asked: painting is slow) into an SVG that is well-formed and holds no script or DTD;
// - a package written from any ticket and document either is refused, without a throw, with a
//   problem that says why, or reads back, with a MIME reader of its own here, into parts whose JDF and
//   document bodies are byte for byte the ticket and the document;
// - a device's HTTP answer (status, Content-Type, body) reads, without throwing, into an outcome
//   that such an answer can give (accepted, refused, an HTTP error, not JMF) with a message of
//   one line, and values that agree with it (an accepted QueueStatus holds its Queue); a body
//   beyond a bound of one byte less than its size is not read.
//
// Each returns its problems; empty when the input passes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "PreviewModelText.h"
#include "TicketChecks.h"
#include "jdfcheck/Check.h"
#include "jdfcheck/CheckTesting.h"
#include "jdfpreview/PreviewTesting.h"
#include "jdfpackage/Device.h"
#include "jdfpackage/Package.h"
#include "jdfpreview/Preview.h"

namespace readerchecks {

namespace check = vyr::ctlrsvc::jdfcheck;
namespace package = vyr::ctlrsvc::jdfpackage;
namespace preview = vyr::ctlrsvc::jdfpreview;

using Problems = std::vector<std::string>;

// What a fuzz target does with the problems of one input: any aborts the run (libFuzzer keeps
// the input).
inline int finishFuzzInput(Problems const& problems)
{
    if (problems.empty()) return 0;
    for (std::string const& problem : problems) {
        std::fprintf(stderr, "PROBLEM: %s\n", problem.c_str());
    }
    std::abort();
}

// ---- well-formed XML ----

namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

// Counts errors and fatal errors instead of throwing them.
struct CountingErrors : xml::DefaultHandler {
    std::size_t errors = 0;
    void error(xml::SAXParseException const&) override { ++errors; }
    void fatalError(xml::SAXParseException const&) override { ++errors; }
};

}  // namespace detail

// Entity expansions that the parser of isWellFormedXml allows: far beyond the readers' bounds,
// so that what a reader accepts is never refused for that alone.
constexpr XMLSize_t kEntityExpansionLimit = 1000000;

// Whether the text is well-formed, namespace-well-formed XML: a SAX2 parse of its own, no
// validation, no external DTD or entity, entity expansion limited.
inline bool isWellFormedXml(std::string_view text)
{
    namespace xml = XERCES_CPP_NAMESPACE;
    ticketchecks::detail::ensureXmlPlatform();
    std::unique_ptr<xml::SAX2XMLReader> reader(xml::XMLReaderFactory::createXMLReader());
    reader->setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xml::XMLUni::fgXercesSchema, false);
    reader->setFeature(xml::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xml::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    xml::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    reader->setProperty(xml::XMLUni::fgXercesSecurityManager, &security);
    detail::CountingErrors errors;
    reader->setContentHandler(&errors);
    reader->setErrorHandler(&errors);
    xml::MemBufInputSource source(reinterpret_cast<XMLByte const*>(text.data()), text.size(),
                                  "fuzzed");
    try {
        reader->parse(source);
    } catch (...) {
        return false;
    }
    return errors.errors == 0;
}

// ---- the checker ----

namespace detail {

// One check as text: every finding with its place, and the counts; or why it was unreadable.
// Anything else thrown is a problem.
inline std::string checkedText(check::Checker const& checker, std::string_view bytes,
                               std::size_t sliceBytes, bool& read, Problems& problems)
{
    check::testing::setSliceBytes(sliceBytes);
    std::string text;
    read = false;
    try {
        check::Report const report = checker.check(bytes);
        read = true;
        for (check::Finding const& f : report.findings) {
            text += std::string(check::severityName(f.severity)) + " " + check::passName(f.pass) +
                    " " + check::ruleName(f.rule) + " " + std::to_string(f.line) + ":" +
                    std::to_string(f.column) + " " + f.path + "@" + f.attribute + ": " + f.message +
                    "\n";
        }
        text += "errors " + std::to_string(report.errors) + ", expected " +
                std::to_string(report.expected) + ", warnings " +
                std::to_string(report.warnings) + ", unlisted " + std::to_string(report.unlisted) +
                (report.ours ? ", ours" : "") + (report.schemaChecked ? ", schema" : "");
    } catch (check::Unreadable const& e) {
        text = "unreadable " + std::to_string(e.line()) + ":" + std::to_string(e.column()) + ": " +
               e.what();
    } catch (std::exception const& e) {
        problems.push_back(std::string("the check threw something else than Unreadable: ") +
                           e.what());
    }
    check::testing::setSliceBytes(0);
    return text;
}

}  // namespace detail

// The checker's problems with the bytes: checked whole twice, and in slices of one byte of
// pool children each (as many slices as the checker makes at most).
inline Problems checkerProblems(check::Checker const& checker, std::string_view bytes)
{
    Problems problems;
    bool read = false;
    bool readLater = false;
    std::string const first = detail::checkedText(checker, bytes, 0, read, problems);
    std::string const again = detail::checkedText(checker, bytes, 0, readLater, problems);
    std::string const sliced = detail::checkedText(checker, bytes, 1, readLater, problems);
    if (!problems.empty()) return problems;
    if (again != first) {
        problems.push_back("the same bytes checked twice gave different findings:\n" + first +
                           "\n--- and then:\n" + again);
    }
    if (sliced != first) {
        problems.push_back("checked in slices the findings differ from the whole's:\n" + first +
                           "\n--- in slices:\n" + sliced);
    }
    if (read && !isWellFormedXml(bytes)) {
        problems.push_back("the checker read bytes that are not well-formed XML:\n" + first);
    }
    return problems;
}

// ---- the preview ----

namespace detail {

// The model read from the bytes as text, or its refusal, read in slices of sliceBytes of pool
// children (0: the reader's own choice); anything else thrown is a problem.
inline std::string previewText(std::string const& bytes, std::size_t sliceBytes,
                               preview::PreviewModel& model, bool& read, Problems& problems)
{
    preview::testing::setSliceBytes(sliceBytes);
    std::string text;
    read = false;
    try {
        model = preview::readPreviewModel(bytes);
        text = previewModelText(model);
        read = true;
    } catch (preview::PreviewError const& e) {
        if (std::string_view(e.what()).empty()) {
            problems.push_back("a PreviewError without a reason");
        }
        text = std::string("refused: ") + e.what();
    } catch (std::exception const& e) {
        problems.push_back(std::string("the reader threw something else than PreviewError: ") +
                           e.what());
    }
    preview::testing::setSliceBytes(0);
    return text;
}

}  // namespace detail

// The preview's problems with the bytes as a JDF document, read whole and in slices of one byte
// of pool children each; paint: also paints what it reads.
inline Problems previewProblems(std::string const& bytes, bool paint)
{
    Problems problems;
    preview::PreviewModel model;
    preview::PreviewModel inSlices;
    bool read = false;
    bool readInSlices = false;
    std::string const whole = detail::previewText(bytes, 0, model, read, problems);
    std::string const sliced = detail::previewText(bytes, 1, inSlices, readInSlices, problems);
    if (!problems.empty()) return problems;
    if (sliced != whole) {
        problems.push_back("read in slices the model differs from the whole's:\n" + whole +
                           "\n--- in slices:\n" + sliced);
    }
    if (!read || !paint) return problems;
    std::string svg;
    try {
        svg = preview::paintPreview(model, preview::PreviewFormat::Svg);
    } catch (std::exception const& e) {
        problems.push_back(std::string("a model that was read does not paint: ") + e.what());
        return problems;
    }
    if (!isWellFormedXml(svg)) problems.push_back("the SVG is not well-formed XML");
    for (char const* banned : {"<script", "<!DOCTYPE", "<!ENTITY", "xlink:href=\"http"}) {
        if (svg.find(banned) != std::string::npos) {
            problems.push_back(std::string("the SVG holds ") + banned);
        }
    }
    return problems;
}

// ---- packages ----

// A package's input from bytes: a byte of options (bit 0: base64, bit 1: a JMF command as the
// root, bit 2: a boundary of its own instead of a random one, bit 3: the document's size is not
// known beforehand); then the ticket up to the first zero byte; the document is the rest.
struct PackageInput {
    package::PackageOptions options;
    bool sizeKnown = true;
    std::string ticket;
    std::string document;
};

// The boundary of packages whose input asks for one of its own: bodies may then hold it.
constexpr char const* kFuzzBoundary = "jdfpackage.fuzz";

inline PackageInput packageInputFromBytes(std::uint8_t const* data, std::size_t size)
{
    PackageInput input;
    std::uint8_t const flags = size > 0 ? data[0] : 0;
    input.options.encoding =
        (flags & 1) != 0 ? package::TransferEncoding::Base64 : package::TransferEncoding::Binary;
    input.options.submitMessage = (flags & 2) != 0;
    if ((flags & 4) != 0) input.options.boundary = kFuzzBoundary;
    input.sizeKnown = (flags & 8) == 0;
    std::string_view const rest =
        size > 0 ? std::string_view(reinterpret_cast<char const*>(data) + 1, size - 1)
                 : std::string_view();
    std::size_t const zero = rest.find('\0');
    input.ticket = std::string(rest.substr(0, zero));
    if (zero != std::string_view::npos) input.document = std::string(rest.substr(zero + 1));
    return input;
}

namespace detail {

// A document in memory, given in blocks of uneven sizes, its size known or not.
class MemorySource final : public package::Source {
public:
    MemorySource(std::string const& bytes, bool sizeKnown) : bytes_(bytes), sizeKnown_(sizeKnown) {}
    std::size_t read(char* buffer, std::size_t size) override
    {
        std::size_t const n =
            std::min({size, bytes_.size() - at_, std::size_t{1} + reads_++ % 7919});
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        return n;
    }
    std::optional<std::uint64_t> size() const override
    {
        return sizeKnown_ ? std::optional<std::uint64_t>(bytes_.size()) : std::nullopt;
    }

private:
    std::string const& bytes_;
    bool sizeKnown_;
    std::size_t at_ = 0;
    std::size_t reads_ = 0;
};

struct MimePart {
    std::map<std::string, std::string> headers;  // by the name's lower case
    std::string body;
};

inline std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Header lines ("Name: value" CRLF) up to the blank line; false when they are not such lines.
inline bool readHeaders(std::string_view text, std::map<std::string, std::string>& headers)
{
    while (!text.empty()) {
        std::size_t const end = text.find("\r\n");
        std::size_t const colon = text.find(": ");
        if (end == std::string_view::npos || colon == std::string_view::npos || colon > end) {
            return false;
        }
        headers[lowered(std::string(text.substr(0, colon)))] =
            std::string(text.substr(colon + 2, end - colon - 2));
        text.remove_prefix(end + 2);
    }
    return true;
}

inline int base64Value(char c)
{
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char const* at = c == '\0' ? nullptr : std::strchr(kAlphabet, c);
    return at == nullptr ? -1 : static_cast<int>(at - kAlphabet);
}

// Base64 in lines of at most 76 characters; nullopt when it is not.
inline std::optional<std::string> base64Decoded(std::string_view text)
{
    std::string bytes;
    std::string quads;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        if (end - at > 76) return std::nullopt;
        quads.append(text.substr(at, end - at));
        at = end == text.size() ? end : end + 2;
    }
    if (quads.size() % 4 != 0) return std::nullopt;
    for (std::size_t i = 0; i < quads.size(); i += 4) {
        int v[4];
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            char const c = quads[i + k];
            bool const last = i + 4 == quads.size();
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++pads;
                continue;
            }
            if (pads > 0 || (v[k] = base64Value(c)) < 0) return std::nullopt;
        }
        std::uint32_t const n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        bytes += static_cast<char>(n >> 16);
        if (pads < 2) bytes += static_cast<char>((n >> 8) & 0xff);
        if (pads < 1) bytes += static_cast<char>(n & 0xff);
    }
    return bytes;
}

// Reads a multipart package: its top headers and its parts, bodies decoded. Adds to problems
// what does not read.
inline std::vector<MimePart> readPackage(std::string const& bytes, std::string const& boundary,
                                         std::map<std::string, std::string>& top,
                                         Problems& problems)
{
    std::vector<MimePart> parts;
    std::string const delimiter = "--" + boundary;
    std::size_t const headersEnd = bytes.find("\r\n\r\n");
    if (headersEnd == std::string::npos ||
        !readHeaders(std::string_view(bytes).substr(0, headersEnd + 2), top)) {
        problems.push_back("the package's headers do not read");
        return parts;
    }
    // The blank line that ends the headers, then the first delimiter with the CRLF that is its
    // own: no preamble.
    std::string const next = "\r\n" + delimiter;
    std::size_t at = headersEnd + 4;
    if (bytes.compare(at, next.size() + 2, next + "\r\n") != 0) {
        problems.push_back("the package's first delimiter is not where its headers end");
        return parts;
    }
    at += next.size() + 2;
    for (;;) {
        std::size_t const end = bytes.find(next, at);
        if (end == std::string::npos) {
            problems.push_back("a part of the package has no delimiter after it");
            return parts;
        }
        std::size_t const bodyAt = bytes.find("\r\n\r\n", at);
        MimePart part;
        if (bodyAt == std::string::npos || bodyAt > end ||
            !readHeaders(std::string_view(bytes).substr(at, bodyAt + 2 - at), part.headers)) {
            problems.push_back("the headers of part " + std::to_string(parts.size() + 1) +
                               " do not read");
            return parts;
        }
        part.body = bytes.substr(bodyAt + 4, end - bodyAt - 4);
        if (lowered(part.headers["content-transfer-encoding"]) == "base64") {
            std::optional<std::string> decoded = base64Decoded(part.body);
            if (!decoded) {
                problems.push_back("part " + std::to_string(parts.size() + 1) + " is not base64");
            }
            part.body = decoded.value_or(std::string());
        }
        parts.push_back(std::move(part));
        at = end + next.size();
        if (bytes.compare(at, 4, "--\r\n") == 0) {
            if (at + 4 != bytes.size()) {
                problems.push_back("bytes follow the package's close delimiter");
            }
            return parts;
        }
        if (bytes.compare(at, 2, "\r\n") != 0) {
            problems.push_back("a delimiter line of the package holds more than the delimiter");
            return parts;
        }
        at += 2;
    }
}

// The value of a parameter of a header value, quoted or not.
inline std::string parameter(std::string const& value, std::string const& name)
{
    std::size_t at = value.find("; " + name + "=");
    if (at == std::string::npos) return std::string();
    at += name.size() + 3;
    if (at < value.size() && value[at] == '"') {
        std::size_t const end = value.find('"', at + 1);
        return value.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    }
    return value.substr(at, value.find(';', at) - at);
}

}  // namespace detail

// The problems of a package written from the input: it must be refused with a reason, or read
// back into its parts with the ticket and document as they were given.
inline Problems packageProblems(PackageInput const& input)
{
    Problems problems;
    std::optional<package::DocumentReference> reference;
    std::optional<package::Package> written;
    detail::MemorySource document(input.document, input.sizeKnown);
    try {
        reference = package::readDocumentReference(input.ticket);
        written.emplace(input.ticket, document, input.options);
    } catch (std::exception const& e) {
        problems.push_back(std::string("the package threw: ") + e.what());
        return problems;
    }
    package::Package& p = *written;
    if (!reference->problem.empty() && p.problem().empty()) {
        problems.push_back("a package was made of a ticket without a usable reference");
    }
    if (!p.problem().empty()) return problems;
    std::string const boundary = detail::parameter(p.contentType(), "boundary");
    std::string bytes;
    std::vector<char> buffer(4093);
    try {
        while (std::size_t const n = p.read(buffer.data(), buffer.size())) {
            bytes.append(buffer.data(), n);
        }
    } catch (std::exception const& e) {
        problems.push_back(std::string("reading the package threw: ") + e.what());
        return problems;
    }
    if (!p.problem().empty()) {
        // The one reason to fail while writing: a body holds the boundary.
        std::string const delimiter = "--" + boundary;
        bool const held = input.options.encoding == package::TransferEncoding::Binary &&
                          (input.document.find(delimiter) != std::string::npos ||
                           input.ticket.find(delimiter) != std::string::npos);
        if (!held) problems.push_back("writing the package failed: " + p.problem());
        return problems;
    }
    if (!p.complete()) problems.push_back("the package is not complete after its last byte");
    if (p.size() && *p.size() != bytes.size()) {
        problems.push_back("the package has " + std::to_string(bytes.size()) + " bytes, not the " +
                           std::to_string(*p.size()) + " that it announced");
    }
    if (input.sizeKnown != p.size().has_value()) {
        problems.push_back(
            "the package's size is known when the document's is not, or not when it is");
    }

    std::map<std::string, std::string> top;
    std::vector<detail::MimePart> parts = detail::readPackage(bytes, boundary, top, problems);
    if (!problems.empty()) return problems;
    if (top["content-type"] != p.contentType()) {
        problems.push_back("the package's Content-Type is not contentType()");
    }
    std::size_t const expectedParts = input.options.submitMessage ? 3 : 2;
    if (parts.size() != expectedParts) {
        problems.push_back("the package has " + std::to_string(parts.size()) + " parts, not " +
                           std::to_string(expectedParts));
        return problems;
    }
    if (parts.front().headers["content-id"] != "<" + p.rootContentId() + ">") {
        problems.push_back("the first part is not the root");
    }
    if (detail::parameter(p.contentType(), "start") != "<" + p.rootContentId() + ">") {
        problems.push_back("the start parameter does not name the root");
    }
    detail::MimePart& ticket = parts[expectedParts - 2];
    detail::MimePart& doc = parts[expectedParts - 1];
    if (ticket.headers["content-type"] != package::kJdfMediaType) {
        problems.push_back("the ticket part is not JDF");
    }
    if (ticket.body != input.ticket) problems.push_back("the ticket part is not the ticket");
    if (doc.headers["content-id"] != "<" + reference->contentId + ">") {
        problems.push_back("the document part's Content-ID is not the one that the ticket names");
    }
    if (!reference->mimeType.empty() && doc.headers["content-type"] != reference->mimeType) {
        problems.push_back("the document part's type is not the ticket's MimeType");
    }
    if (doc.body != input.document) problems.push_back("the document part is not the document");
    return problems;
}

// ---- device answers ----

// The ID of the message that the answers answer (the seeds' refID).
constexpr char const* kAnswerMessageId = "M1";

namespace detail {

inline void addAnswerProblems(package::DeviceAnswer const& a, std::string const& type,
                              std::string const& what, Problems& problems)
{
    using package::DeviceOutcome;
    auto const problem = [&](std::string const& text) {
        problems.push_back(what + ": " + text + " (outcome " +
                           std::to_string(static_cast<int>(a.outcome)) + ", HTTP status " +
                           std::to_string(a.httpStatus) + ", message \"" + a.message + "\")");
    };
    bool const success = a.httpStatus >= 200 && a.httpStatus <= 299;
    switch (a.outcome) {
    case DeviceOutcome::Accepted:
    case DeviceOutcome::Refused:
        if (!success) problem("an answer of the device without a 2xx status");
        if ((a.returnCode == 0) != (a.outcome == DeviceOutcome::Accepted)) {
            problem("the outcome disagrees with the ReturnCode " + std::to_string(a.returnCode));
        }
        break;
    case DeviceOutcome::HttpError:
        if (success || a.httpStatus < 100 || a.httpStatus > 999) {
            problem("an HTTP error with that status");
        }
        break;
    case DeviceOutcome::NotJmf:
        if (a.httpStatus != 0 && !success) problem("not JMF, with that status");
        break;
    default:
        problem("an outcome that the bytes alone cannot give");
    }
    bool const answered =
        a.outcome == DeviceOutcome::Accepted || a.outcome == DeviceOutcome::Refused;
    bool const values = !a.type.empty() || a.returnCode != 0 || !a.notifications.empty() ||
                        !a.queueEntryId.empty() || a.hasQueue || !a.queueStatus.empty() ||
                        !a.queue.empty() || !a.devices.empty() || !a.messageServices.empty();
    if (!answered && values) problem("values of a Response without an answer");
    if (a.outcome == DeviceOutcome::Accepted && type == "QueueStatus" && !a.hasQueue) {
        problem("an accepted QueueStatus without its Queue");
    }
    if (a.message.empty()) problem("no message");
    if (std::any_of(a.message.begin(), a.message.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        problem("a message that is not one line of text");
    }
}

}  // namespace detail

// An input as a device's HTTP answer: its first line is the status and the Content-Type
// ("200 application/vnd.cip4-jmf+xml"; a line that does not start with three digits is status
// 0), the rest is the body. Without a line end the whole input is the body of a 200 answer.
inline package::HttpAnswer httpAnswerOf(std::string_view input)
{
    std::size_t const end = input.find('\n');
    if (end == std::string_view::npos) return {200, "", input};
    std::string_view const line = input.substr(0, end);
    long status = 0;
    if (line.size() >= 3 && std::all_of(line.begin(), line.begin() + 3, [](char c) {
            return c >= '0' && c <= '9';
        })) {
        status = std::stol(std::string(line.substr(0, 3)));
    }
    std::string_view const type = line.size() > 4 ? line.substr(4) : std::string_view();
    return {status, type, input.substr(end + 1)};
}

// The problems of reading the input (httpAnswerOf) as a device's answer to message
// kAnswerMessageId: as a submission's (Type SubmitQueueEntry), a QueueStatus query's and of any
// type; and with a body beyond the bound.
inline Problems answerProblems(std::string_view input)
{
    Problems problems;
    package::HttpAnswer const http = httpAnswerOf(input);
    auto const read = [&](std::string const& type, std::size_t maxBytes,
                          std::string const& what) -> std::optional<package::DeviceAnswer> {
        try {
            return package::readDeviceAnswer(http, kAnswerMessageId, maxBytes, type);
        } catch (std::bad_alloc const&) {
            throw;
        } catch (std::exception const& e) {
            problems.push_back(what + ": the reader threw " + e.what());
        } catch (...) {
            problems.push_back(what + ": the reader threw something that is not a std::exception");
        }
        return std::nullopt;
    };
    for (char const* type : {"SubmitQueueEntry", "QueueStatus", ""}) {
        std::string const what = std::string("as an answer of type \"") + type + "\"";
        if (auto const answer = read(type, package::kMaxDeviceAnswerBytes, what)) {
            detail::addAnswerProblems(*answer, type, what, problems);
        }
    }
    bool const success = http.status >= 200 && http.status <= 299;
    if (success && !http.body.empty()) {
        if (auto const bounded = read("", http.body.size() - 1, "bounded")) {
            if (bounded->outcome != package::DeviceOutcome::NotJmf ||
                bounded->message.find("larger than") == std::string::npos) {
                problems.push_back("a body beyond its bound was read: " + bounded->message);
            }
        }
    }
    return problems;
}

}  // namespace readerchecks
