// Test-only hooks of the JSON ticket reader: built into it, not installed with it.
#pragma once

#include <string>
#include <type_traits>

#include "ticketsettingsi/TicketSettings.h"
#include "ticketsettingsi/TicketSettingsModel.def"

namespace vyr {
namespace tools {
namespace testing {

// readTicketJson reads with its own parser and, where that gives up, with the JSON library's.
enum class JsonParserUsed { Own, Library };

// The parser whose events gave the outcome (ticket or error) of the last readTicketJson on the
// calling thread.
JsonParserUsed lastJsonParserUsed();

// readTicketJson with the JSON library's parser alone, as it reads where the own parser gives up.
iface::ticketsettingsi::TicketSettings readTicketJsonWithLibrary(std::string const& text);

// ---- every value of a ticket as text, one line each, to compare tickets ----

namespace detail {

using namespace iface;
using namespace iface::ticketsettingsi;

#define TJT_DECLARE_(ns, Name)                                                                       \
    inline void describe(std::string& out, std::string const& at, ns::Name const& record);
TS_RECORDS(TJT_DECLARE_)
#undef TJT_DECLARE_

inline void describe(std::string& out, std::string const& at, int value)
{
    out += at + " = " + std::to_string(value) + "\n";
}
inline void describe(std::string& out, std::string const& at, bool value)
{
    out += at + (value ? " = true\n" : " = false\n");
}
inline void describe(std::string& out, std::string const& at, std::string const& value)
{
    out += at + " = (" + std::to_string(value.size()) + " bytes) " + value + "\n";
}
template <typename E, typename = std::enable_if_t<std::is_enum<E>::value>>
void describe(std::string& out, std::string const& at, E value)
{
    describe(out, at, static_cast<int>(value));
}
template <typename Record>
void describe(std::string& out, std::string const& at, std::vector<Record> const& items)
{
    out += at + " = " + std::to_string(items.size()) + " items\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        describe(out, at + "[" + std::to_string(i) + "]", items[i]);
    }
}

// Whether a value is present: has() where the record has it, else always.
template <typename Record, typename Has>
auto present(Record const& record, Has has, int) -> decltype(has(record))
{
    return has(record);
}
template <typename Record, typename Has>
bool present(Record const&, Has, long)
{
    return true;
}

#define TJT_FIELD_(Kind, Type, Name)                                                                 \
    if (present(record, [](auto const& r) -> decltype(r.has##Name()) { return r.has##Name(); }, 0))  \
        describe(out, at + "." #Name, record.get##Name());
#define TJT_DEFINE_(ns, Name)                                                                        \
    inline void describe(std::string& out, std::string const& at, ns::Name const& record)            \
    {                                                                                                \
        out += at + " {\n";                                                                          \
        TS_FIELDS_##Name(TJT_FIELD_)                                                                 \
    }
TS_RECORDS(TJT_DEFINE_)
#undef TJT_DEFINE_
#undef TJT_FIELD_

}  // namespace detail

inline std::string describeTicket(iface::ticketsettingsi::TicketSettings const& ticket)
{
    std::string out;
    detail::describe(out, "ticket", ticket);
    return out;
}

}  // namespace testing
}  // namespace tools
}  // namespace vyr
