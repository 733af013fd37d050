// JSON tickets: one JSON object is one TicketSettings.
//
// A value X (accessors hasX/getX) is the key "x", X with its first letter lower-cased. A present
// key sets the value, an absent key leaves it absent. "misc", "finishing" and "media" are
// objects, "pageProgram" an array of range objects, "pageNumbers" (inside misc) an object.
// ints are JSON integers within int range, bools true or false, texts strings; an enumeration
// is any integer within int range or one of its enumerator names. The key "$schema" at the top
// is accepted and ignored.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ticketsettingsi/TicketSettings.h"

namespace vyr {
namespace tools {

// A ticket that is not valid; what() names the path and what was expected, as in
// misc.plexity: unknown value "Duplx" (did you mean "Duplex"? expected an integer or one of Simplex, Duplex)
// The path of a problem of the whole ticket rather than of one of its values.
inline constexpr char kWholeTicket[] = "(ticket)";

class TicketJsonError : public std::runtime_error {
public:
    TicketJsonError(std::string const& path, std::string const& problem)
        : std::runtime_error(path + ": " + problem), path_(path)
    {
    }
    std::string const& path() const { return path_; }

private:
    std::string path_;
};

iface::ticketsettingsi::TicketSettings readTicketJson(std::string const& text);

// The JSON ticket of the settings, as readTicketJson reads it back: keys in the order of the
// JSON Schema of tickets, the values that the settings hold, enumerations by name where the
// value has one; indented by two blanks, each item of a list (a page range) on a line of its
// own, ending in a line break.
std::string writeTicketJson(iface::ticketsettingsi::TicketSettings const& ticket);
// The same text, handed to sink in blocks as it is written.
void writeTicketJson(iface::ticketsettingsi::TicketSettings const& ticket,
                     std::function<void(std::string_view)> const& sink);

}  // namespace tools
}  // namespace vyr
