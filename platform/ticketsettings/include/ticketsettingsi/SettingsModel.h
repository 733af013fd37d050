// Reflection of the ticket settings model, for tools that read, write or describe tickets:
// the enumerator names of every enumeration, the meanings of the values without a name, and
// the unit of every int value.
#pragma once

#include <string>
#include <vector>

#include "ticketsettingsi/TicketSettings.h"
#include "ticketsettingsi/TicketSettingsModel.def"

namespace vyr {
namespace iface {
namespace model {

struct Enumerator {
    char const* name;
    int value;
};

// What the encoder makes of values that have no enumerator name.
struct Meaning {
    char const* values;   // "2, 3", "any other value"
    char const* meaning;  // "into a mailbox of the printer, the one docboxName names"
};

struct Enumeration {
    char const* name;       // the C++ name, e.g. "Plexity"
    char const* nameSpace;  // "ticketsettingsi", "printqualitysettings" or "renderobjects"
    std::vector<Enumerator> enumerators;
    std::vector<Meaning> meanings;

    // The enumerator of that name, or null.
    Enumerator const* find(std::string const& enumeratorName) const;
    // The enumerator of that value, or null: the name that a JSON ticket writes the value by.
    Enumerator const* withValue(int value) const;
    // "Simplex, Duplex"
    std::string names() const;
};

template <typename E>
Enumeration const& enumeration();

#define TS_DECLARE_ENUMERATION_(ns, Name) template <> Enumeration const& enumeration<ns::Name>();
#define TS_DECLARE_TS_(Name, ENUMERATORS) TS_DECLARE_ENUMERATION_(ticketsettingsi, Name)
#define TS_DECLARE_PQ_(Name, ENUMERATORS) TS_DECLARE_ENUMERATION_(printqualitysettings, Name)
#define TS_DECLARE_RO_(Name, ENUMERATORS) TS_DECLARE_ENUMERATION_(renderobjects, Name)
#define TS_IGNORE_(Name, Value)
TS_ENUMS_TICKETSETTINGSI(TS_DECLARE_TS_, TS_IGNORE_, TS_IGNORE_)
TS_ENUMS_PRINTQUALITYSETTINGS(TS_DECLARE_PQ_, TS_IGNORE_, TS_IGNORE_)
TS_ENUMS_RENDEROBJECTS(TS_DECLARE_RO_, TS_IGNORE_, TS_IGNORE_)
#undef TS_DECLARE_TS_
#undef TS_DECLARE_PQ_
#undef TS_DECLARE_RO_
#undef TS_DECLARE_ENUMERATION_
#undef TS_IGNORE_
#include "ticketsettingsi/TicketSettingsModelEnd.def"

// Every enumeration of the model, in definition order.
std::vector<Enumeration const*> const& allEnumerations();

// The unit of the int value Name of the record Record ("MediaSettings", "MediaSizeWidth"), or
// null when the model gives that value none.
char const* unitOf(std::string const& record, std::string const& name);

// The JSON key of a value: its name with the first letter lower-cased ("JobName" -> "jobName").
std::string jsonKey(char const* valueName);

}  // namespace model
}  // namespace iface
}  // namespace vyr
