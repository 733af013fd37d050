#include "Subject.h"

#include <utility>

#include "Command.h"

namespace vyr {
namespace tools {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first character of the text that is not a blank: of UTF-8 (after its byte order mark, if
// any) or of UTF-16 with its byte order mark, where each character is a pair of bytes, its high
// byte first (big-endian) or second. kNone when the text is all blanks; a character beyond
// ASCII counts as kBeyondAscii.
constexpr int kNone = -1;
constexpr int kBeyondAscii = 0x80;

int firstCharacter(std::string const& text, bool utf16, bool bigEndian)
{
    if (!utf16) {
        std::size_t const at =
            text.find_first_not_of(" \t\r\n", text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
        return at == std::string::npos ? kNone : static_cast<unsigned char>(text[at]);
    }
    for (std::size_t at = 2; at + 1 < text.size(); at += 2) {
        char const high = text[bigEndian ? at : at + 1];
        char const low = text[bigEndian ? at + 1 : at];
        if (high != '\0') return kBeyondAscii;
        if (!isBlank(low)) return static_cast<unsigned char>(low);
    }
    return kNone;
}

Content contentOf(int first)
{
    switch (first) {
    case kNone:
        return Content::Empty;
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
    bool const bigEndian = subject.text.rfind("\xFE\xFF", 0) == 0;
    bool const utf16 = bigEndian || subject.text.rfind("\xFF\xFE", 0) == 0;
    subject.content = contentOf(firstCharacter(subject.text, utf16, bigEndian));
    // XML may come in UTF-16, JSON not: a ticket in UTF-16 is refused as what it is.
    if (utf16 && subject.content == Content::Ticket) {
        throw ToolError(kExitUsage, subject.name() +
                                        " is a JSON ticket in UTF-16; a ticket is UTF-8 text (with "
                                        "or without a byte order mark)");
    }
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
