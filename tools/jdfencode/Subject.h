// The subject of a mode (TICKET, FILE, DOC): read whole within the input limit, and told apart by
// its content, the same way for every mode: a JSON ticket or a JDF document.
#pragma once

#include <cstddef>
#include <string>

#include "ToolIO.h"

namespace vyr {
namespace tools {

enum class Content {
    Ticket,    // JSON: starts with { or [ (UTF-8, after blanks and a byte order mark)
    Document,  // XML: starts with < (UTF-8, or UTF-16 after its byte order mark)
    Empty,     // nothing but blanks
    Other,     // anything else (left to the reader the mode expects)
};

struct Subject {
    std::string text;
    std::string path;  // "-" for standard input
    Content content = Content::Other;

    std::string name() const;  // for messages
};

// Reads the file (or standard input for "-"); what names it in messages ("the ticket").
// Throws ToolError (kExitUsage) as readInput does, and for a JSON ticket in UTF-16.
Subject readSubject(std::string const& path, std::size_t maxBytes, char const* what);

// The ticket's text. A JDF document is a usage error that says what it is and which modes take
// one.
std::string ticketOf(Subject&& subject);

// The JDF document: the subject itself, or the document that its ticket encodes to (Other and
// Empty content count as otherAs, for the reader to name).
std::string documentOf(Subject&& subject, Content otherAs, EncodeOptions const& encode);

}  // namespace tools
}  // namespace vyr
