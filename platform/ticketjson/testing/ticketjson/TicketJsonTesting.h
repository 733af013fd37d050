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

// ---- the values of a ticket as text, one line each, to compare tickets ----

namespace detail {

using namespace iface;
using namespace iface::ticketsettingsi;

// Writes the present values (or every value, absent ones as they read) of a ticket.
class Describer {
public:
    explicit Describer(bool everyValue) : everyValue_(everyValue) {}

    std::string out;

    void describe(std::string const& at, int value)
    {
        out += at + " = " + std::to_string(value) + "\n";
    }
    void describe(std::string const& at, bool value)
    {
        out += at + (value ? " = true\n" : " = false\n");
    }
    void describe(std::string const& at, std::string const& value)
    {
        out += at + " = (" + std::to_string(value.size()) + " bytes) " + value + "\n";
    }
    template <typename E, typename = std::enable_if_t<std::is_enum<E>::value>>
    void describe(std::string const& at, E value)
    {
        describe(at, static_cast<int>(value));
    }
    template <typename Record>
    void describe(std::string const& at, std::vector<Record> const& items)
    {
        out += at + " = " + std::to_string(items.size()) + " items\n";
        for (std::size_t i = 0; i < items.size(); ++i) {
            describe(at + "[" + std::to_string(i) + "]", items[i]);
        }
    }
#define TJT_DECLARE_(ns, Name) void describe(std::string const& at, ns::Name const& record);
    TS_RECORDS(TJT_DECLARE_)
#undef TJT_DECLARE_

private:
    // Whether a value is described: has() where the record has it, else always.
    template <typename Record, typename Has>
    auto described(Record const& record, Has has, int) -> decltype(has(record))
    {
        return everyValue_ || has(record);
    }
    template <typename Record, typename Has>
    bool described(Record const&, Has, long)
    {
        return true;
    }

    bool everyValue_;
};

#define TJT_FIELD_(Kind, Type, Name)                                                                 \
    if (described(record, [](auto const& r) -> decltype(r.has##Name()) { return r.has##Name(); },    \
                  0))                                                                                \
        describe(at + "." #Name, record.get##Name());
#define TJT_DEFINE_(ns, Name)                                                                        \
    inline void Describer::describe(std::string const& at, ns::Name const& record)                   \
    {                                                                                                \
        out += at + " {\n";                                                                          \
        TS_FIELDS_##Name(TJT_FIELD_)                                                                 \
    }
TS_RECORDS(TJT_DEFINE_)
#undef TJT_DEFINE_
#undef TJT_FIELD_

inline std::string describe(iface::ticketsettingsi::TicketSettings const& ticket, bool everyValue)
{
    Describer describer(everyValue);
    describer.describe("ticket", ticket);
    return describer.out;
}

}  // namespace detail

// The present values of a ticket.
inline std::string describeTicket(iface::ticketsettingsi::TicketSettings const& ticket)
{
    return detail::describe(ticket, false);
}

// Every value of a ticket, the absent ones as they read (absent records and lists as empty ones):
// two tickets that differ only in which values they leave out give the same text.
inline std::string describeEveryValue(iface::ticketsettingsi::TicketSettings const& ticket)
{
    return detail::describe(ticket, true);
}

}  // namespace testing
}  // namespace tools
}  // namespace vyr
