#include "ticketsettingsi/SettingsModel.h"
#include "ticketsettingsi/TicketSettingsModel.def"

#include <cctype>
#include <type_traits>
#include <utility>

namespace vyr {
namespace iface {
namespace model {

// The match is exact, including case. The result points into this object's own vector, so it lives
// no longer than the object.
Enumerator const* Enumeration::find(std::string const& enumeratorName) const
{
    for (Enumerator const& e : enumerators) {
        if (enumeratorName == e.name) return &e;
    }
    return nullptr;
}

Enumerator const* Enumeration::withValue(int value) const
{
    for (Enumerator const& e : enumerators) {
        if (e.value == value) return &e;
    }
    return nullptr;
}

std::string Enumeration::names() const
{
    std::string text;
    for (Enumerator const& e : enumerators) {
        if (!text.empty()) text += ", ";
        text += e.name;
    }
    return text;
}

#define TS_ENUMERATOR_INFO_(Name, Value) info.enumerators.push_back(Enumerator{#Name, Value});
#define TS_MEANING_INFO_(Values, Text) info.meanings.push_back(Meaning{Values, Text});
#define TS_DEFINE_ENUMERATION_(ns, Name, ENUMERATORS)                                                \
    template <>                                                                                      \
    Enumeration const& enumeration<ns::Name>()                                                       \
    {                                                                                                \
        static Enumeration const result = [] {                                                       \
            Enumeration info{#Name, #ns, {}, {}};                                                    \
            ENUMERATORS                                                                              \
            return info;                                                                             \
        }();                                                                                         \
        return result;                                                                               \
    }
#define TS_DEFINE_TS_(Name, ENUMERATORS) TS_DEFINE_ENUMERATION_(ticketsettingsi, Name, ENUMERATORS)
#define TS_DEFINE_PQ_(Name, ENUMERATORS) TS_DEFINE_ENUMERATION_(printqualitysettings, Name, ENUMERATORS)
#define TS_DEFINE_RO_(Name, ENUMERATORS) TS_DEFINE_ENUMERATION_(renderobjects, Name, ENUMERATORS)
TS_ENUMS_TICKETSETTINGSI(TS_DEFINE_TS_, TS_ENUMERATOR_INFO_, TS_MEANING_INFO_)
TS_ENUMS_PRINTQUALITYSETTINGS(TS_DEFINE_PQ_, TS_ENUMERATOR_INFO_, TS_MEANING_INFO_)
TS_ENUMS_RENDEROBJECTS(TS_DEFINE_RO_, TS_ENUMERATOR_INFO_, TS_MEANING_INFO_)

std::vector<Enumeration const*> const& allEnumerations()
{
#define TS_LIST_TS_(Name, ENUMERATORS) &enumeration<ticketsettingsi::Name>(),
#define TS_LIST_PQ_(Name, ENUMERATORS) &enumeration<printqualitysettings::Name>(),
#define TS_LIST_RO_(Name, ENUMERATORS) &enumeration<renderobjects::Name>(),
#define TS_IGNORE_LIST_(Name, Value)
    static std::vector<Enumeration const*> const all{
        TS_ENUMS_TICKETSETTINGSI(TS_LIST_TS_, TS_IGNORE_LIST_, TS_IGNORE_LIST_)
        TS_ENUMS_PRINTQUALITYSETTINGS(TS_LIST_PQ_, TS_IGNORE_LIST_, TS_IGNORE_LIST_)
        TS_ENUMS_RENDEROBJECTS(TS_LIST_RO_, TS_IGNORE_LIST_, TS_IGNORE_LIST_)};
    return all;
}

namespace {

using namespace ticketsettingsi;
using namespace renderobjects;

// A unit names an int value of its record.
#define TS_CHECK_UNIT_(Record, Name, Text)                                                           \
    static_assert(std::is_same_v<decltype(std::declval<Record const&>().get##Name()), int>,          \
                  #Record "::" #Name " is not an int value");
TS_UNITS(TS_CHECK_UNIT_)

struct Unit {
    char const* record;
    char const* name;
    char const* text;
};

#define TS_UNIT_INFO_(Record, Name, Text) Unit{#Record, #Name, Text},
constexpr Unit kUnits[] = {TS_UNITS(TS_UNIT_INFO_)};

}  // namespace

char const* unitOf(std::string const& record, std::string const& name)
{
    for (Unit const& unit : kUnits) {
        if (record == unit.record && name == unit.name) return unit.text;
    }
    return nullptr;
}

std::string jsonKey(char const* valueName)
{
    std::string key(valueName);
    // The cast matters because tolower is undefined for negative char values other than EOF. Only
    // the first letter changes: "PDFName" would give "pDFName".
    if (!key.empty()) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return key;
}

}  // namespace model
}  // namespace iface
}  // namespace vyr
