// Ticket settings records: the job's settings as the controller hands them to the encoder.
//
// Every value X has hasX() and getX(); the host fills a record with setX(value) and can drop a
// value again with clearX(). A default-constructed record holds nothing. getX() on an absent
// value returns 0, false, an empty text or an empty record. Records are plain values: copying
// one copies everything it holds. Enumerations have int as underlying type and hold any int.
//
// The records and enumerations are generated from TicketSettingsModel.def.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ticketsettingsi/TicketSettingsModel.def"

#define TS_ENUMERATOR_(Name, Value) Name = Value,
#define TS_DEFINE_ENUM_(Name, ENUMERATORS) enum class Name : int { ENUMERATORS };

namespace vyr {
namespace iface {

namespace ticketsettingsi {
TS_ENUMS_TICKETSETTINGSI(TS_DEFINE_ENUM_, TS_ENUMERATOR_)
}
namespace printqualitysettings {
TS_ENUMS_PRINTQUALITYSETTINGS(TS_DEFINE_ENUM_, TS_ENUMERATOR_)
}
namespace renderobjects {
TS_ENUMS_RENDEROBJECTS(TS_DEFINE_ENUM_, TS_ENUMERATOR_)
}

// Stored (and returned) type of a value by its kind.
#define TS_STORED_Int(Type) Type
#define TS_STORED_Bool(Type) Type
#define TS_STORED_Text(Type) Type
#define TS_STORED_Enum(Type) Type
#define TS_STORED_Record(Type) Type
#define TS_STORED_List(Type) std::vector<Type>
#define TS_STORED_(Kind, Type) TS_STORED_##Kind(Type)

#define TS_MEMBER_(Kind, Type, Name) std::optional<TS_STORED_(Kind, Type)> m##Name;

#define TS_ACCESSORS_(Kind, Type, Name)                                                              \
    bool has##Name() const { return m##Name.has_value(); }                                           \
    TS_STORED_(Kind, Type) get##Name() const                                                         \
    {                                                                                                \
        return m##Name ? *m##Name : TS_STORED_(Kind, Type){};                                        \
    }                                                                                                \
    void set##Name(TS_STORED_(Kind, Type) value) { m##Name = std::move(value); }                     \
    void clear##Name() { m##Name.reset(); }

// PageNumberSettings has get accessors only; all four values are always defined.
#define TS_GET_ONLY_MEMBER_(Kind, Type, Name) TS_STORED_(Kind, Type) m##Name{};
#define TS_GET_ONLY_ACCESSORS_(Kind, Type, Name)                                                     \
    TS_STORED_(Kind, Type) get##Name() const { return m##Name; }                                     \
    void set##Name(TS_STORED_(Kind, Type) value) { m##Name = std::move(value); }

namespace renderobjects {
class PageNumberSettings {
public:
    TS_FIELDS_PageNumberSettings(TS_GET_ONLY_ACCESSORS_)

private:
    TS_FIELDS_PageNumberSettings(TS_GET_ONLY_MEMBER_)
};
}  // namespace renderobjects

#define TS_DEFINE_RECORD_(Name)                                                                      \
    class Name {                                                                                     \
    public:                                                                                          \
        TS_FIELDS_##Name(TS_ACCESSORS_)                                                              \
                                                                                                     \
    private:                                                                                         \
        TS_FIELDS_##Name(TS_MEMBER_)                                                                 \
    };

namespace ticketsettingsi {
TS_DEFINE_RECORD_(MediaSettings)
TS_DEFINE_RECORD_(FinishingSettings)
TS_DEFINE_RECORD_(UncategorizedSettings)
TS_DEFINE_RECORD_(PageRangeSettings)
TS_DEFINE_RECORD_(TicketSettings)
}  // namespace ticketsettingsi

#undef TS_DEFINE_RECORD_

}  // namespace iface
}  // namespace vyr
