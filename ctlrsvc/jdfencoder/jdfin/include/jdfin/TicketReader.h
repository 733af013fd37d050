// JDF in: a JDF document read back into the ticket settings that the encoder reads, with a
// report of what had no place in a ticket, what was filled by default and what was read from
// a product intent rather than from a process resource.
//
//   TicketReading const reading = readTicket(documentText);
//   if (reading.status == ReadStatus::Read) encoder->encode("", reading.ticket, document);
//   for (Note const& note : reading.notes) ...
//
// The encoder's own documents read back exactly: the ticket read encodes to the same document
// (with the same Z-fold limit). Documents of other systems are read as far as their meaning for
// a ticket is plain: resources of nested nodes, partitions, intents; the rest is reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ticketsettingsi/TicketSettings.h"

#if defined(__GNUC__)
#define JDFIN_API __attribute__((visibility("default")))
#else
#define JDFIN_API
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

enum class NoteKind {
    LeftOut,     // an element or attribute that has no place in a ticket
    Defaulted,   // a setting that the document does not give, filled by default
    FromIntent,  // a setting read from a product intent rather than a process resource
    Node,        // a node of the document whose resources were read
};

struct Note {
    NoteKind kind = NoteKind::LeftOut;
    std::string path;        // element names from the root ("JDF/ResourcePool/Media"), then
                             // "@Name" for an attribute; for a setting its JSON path
    std::uint64_t line = 0;  // of the element; 0 when the note is not about one
    std::string what;        // what it was, neutralised for display
};

enum class ReadStatus {
    Read,     // a ticket was read
    NotJdf,   // well-formed XML whose root is not a JDF node
    Refused,  // not read at all: not well-formed, a DOCTYPE, beyond the reading limits, a
              // package without a JDF part
};

struct ReadOptions {
    // The Z-fold large-sheet limit (tenths of a millimetre) that the document was encoded
    // with; 0 for the encoder's own default.
    int zFoldLimit = 0;
};

struct TicketReading {
    ReadStatus status = ReadStatus::Refused;
    std::string problem;  // why no ticket was read (empty when one was)
    iface::ticketsettingsi::TicketSettings ticket;
    std::vector<Note> notes;  // in document order, then the defaults
};

// Reads a JDF document (UTF-8 or any encoding its declaration names) with the document
// layer's read side; a MIME package (multipart/related: a hot folder's .mjd, a JMF endpoint's
// .mjm) is read as its JDF part. Never throws but std::bad_alloc. Safe to call from several
// threads.
JDFIN_API TicketReading readTicket(std::string_view document, ReadOptions const& options = {});

// "left-out", "default", "intent", "node".
JDFIN_API char const* noteKindName(NoteKind kind);

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr

#undef JDFIN_API
