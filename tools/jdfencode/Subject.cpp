/*
 * Loads an input whole, classifies it by its first significant bytes and hands it on as ticket
 * text or as a JDF document. readSubject comes first; ticketOf and documentOf then consume its
 * result, moving the text out.
 */
#include "Subject.h"

#include <utility>

#include "Command.h"

namespace vyr {
namespace tools {

namespace {

Content contentOf(std::string const& text)
{
    if (text.rfind("\xFE\xFF", 0) == 0 || text.rfind("\xFF\xFE", 0) == 0) return Content::Document;
    // A UTF-8 byte order mark is skipped before the blanks: the mark, two spaces and { move at
    // from 3 to 5, which gives Ticket.
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) return Content::Empty;
    switch (text[at]) {
    case '{':
    case '[':
        return Content::Ticket;
    case '<':
        return Content::Document;
    default:
        return Content::Other;
    }
}

}  // namespace

std::string Subject::name() const { return inputName(path); }

Subject readSubject(std::string const& path, std::size_t maxBytes, char const* what)
{
    Subject subject;
    subject.text = readInput(path, maxBytes, what);
    subject.path = path;
    subject.content = contentOf(subject.text);
    return subject;
}

std::string ticketOf(Subject&& subject)
{
    if (subject.content == Content::Document) {
        throw ToolError(kExitUsage, subject.name() +
                                        " is a JDF document (XML), not a JSON ticket; --check "
                                        "and --preview take a document");
    }
    return std::move(subject.text);
}

std::string documentOf(Subject&& subject, Content otherAs, EncodeOptions const& encode)
{
    bool const unknown = subject.content == Content::Other || subject.content == Content::Empty;
    // otherAs decides only for unrecognised or empty text: with Ticket passed, text starting with
    // < is still returned unencoded, while empty text goes to encodeTicketText.
    Content const content = unknown ? otherAs : subject.content;
    if (content == Content::Document) return std::move(subject.text);
    warnAboutSourceDateEpoch();
    EncodeOptions options = encode;
    options.jobId = subject.path;
    return encodeTicketText(std::move(subject.text), options);
}

}  // namespace tools
}  // namespace vyr
