// Ticket settings records: the job's settings as the controller hands them to the encoder.
//
// Every value X has hasX() and getX(); the host fills a record with setX(value) and can drop a
// value again with clearX(). A default-constructed record holds nothing. getX() on an absent
// value returns 0, false, an empty text or an empty record; texts, records and lists are
// returned as references to what the record holds. Records are values: a copy reads the same
// as its original and is changed apart from it; a list is shared between copies until one of
// them sets it anew, so that a copy of a large page program costs nothing. Enumerations have
// int as underlying type and hold any int.
//
// The records and enumerations are generated from TicketSettingsModel.def.
#pragma once

#include <bitset>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ticketsettingsi/TicketSettingsModel.def"

#define TS_ENUMERATOR_(Name, Value) Name = Value,
#define TS_MEANING_(Values, Meaning)
#define TS_DEFINE_ENUM_(Name, ENUMERATORS) enum class Name : int { ENUMERATORS };

namespace vyr {
namespace iface {

namespace ticketsettingsi {
TS_ENUMS_TICKETSETTINGSI(TS_DEFINE_ENUM_, TS_ENUMERATOR_, TS_MEANING_)
}
namespace printqualitysettings {
TS_ENUMS_PRINTQUALITYSETTINGS(TS_DEFINE_ENUM_, TS_ENUMERATOR_, TS_MEANING_)
}
namespace renderobjects {
TS_ENUMS_RENDEROBJECTS(TS_DEFINE_ENUM_, TS_ENUMERATOR_, TS_MEANING_)
}

// Test-only fault injection: makes the k-th accessor call (a has or get accessor) of the
// calling thread throw AccessorFault, so that tests can check how a reader of the records
// cleans up after an exception from them. Off by default; an accessor then costs one read of a
// thread-local value. The switch reaches the accessors compiled into the module (program or
// shared library) that sets it, since the accessors are inline.
namespace ticketsettingsi {
namespace testing {

class AccessorFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {
struct AccessorFaultState {
    long long failAt = 0;  // 0: off
    long long calls = 0;
};
inline thread_local AccessorFaultState accessorFaultState;

inline void countAccessorCall()
{
    AccessorFaultState& state = accessorFaultState;
    if (state.failAt == 0) return;
    if (++state.calls == state.failAt) {
        throw AccessorFault("injected failure at ticket settings accessor call " +
                            std::to_string(state.calls));
    }
}
}  // namespace detail

// From now on the k-th accessor call of this thread throws AccessorFault (k >= 1), once; 0
// switches the fault and the counting off. A k beyond any real count only counts. Resets this
// thread's count.
inline void SetFailAtAccessor(long long k)
{
    detail::accessorFaultState.failAt = k < 0 ? 0 : k;
    detail::accessorFaultState.calls = 0;
}

// Accessor calls of this thread since the last SetFailAtAccessor with k != 0.
inline long long AccessorCallCount() { return detail::accessorFaultState.calls; }

}  // namespace testing
}  // namespace ticketsettingsi

// Stored type of a value by its kind.
#define TS_STORED_Int(Type) Type
#define TS_STORED_Bool(Type) Type
#define TS_STORED_Text(Type) Type
#define TS_STORED_Enum(Type) Type
#define TS_STORED_Record(Type) Type
#define TS_STORED_List(Type) std::vector<Type>
#define TS_STORED_(Kind, Type) TS_STORED_##Kind(Type)

// Returned type: plain values by value, texts, records and lists as a reference to the value
// the record holds (or to an empty one), so that reading a record copies nothing.
#define TS_RETURNED_Int(Type) Type
#define TS_RETURNED_Bool(Type) Type
#define TS_RETURNED_Text(Type) Type const&
#define TS_RETURNED_Enum(Type) Type
#define TS_RETURNED_Record(Type) Type const&
#define TS_RETURNED_List(Type) std::vector<Type> const&
#define TS_RETURNED_(Kind, Type) TS_RETURNED_##Kind(Type)

// Held value by kind: a list (a page program may hold a million ranges) is shared between the
// copies of a record until one of them sets it anew, so that copying a record is cheap; every
// other value is held in place, with its presence as one bit of the record (an absent value
// holds its default), and a text as one pointer, so that a record of many values stays small.
#define TS_HELD_Int(Type) Type
#define TS_HELD_Bool(Type) Type
#define TS_HELD_Text(Type) ::vyr::iface::ticketsettingsi::detail::HeldText
#define TS_HELD_Enum(Type) Type
#define TS_HELD_Record(Type) Type
#define TS_HELD_List(Type) std::shared_ptr<std::vector<Type> const>
#define TS_HELD_(Kind, Type) TS_HELD_##Kind(Type)

namespace ticketsettingsi {
namespace detail {
// A text that takes one pointer while it is absent.
class HeldText {
public:
    HeldText() = default;
    HeldText(HeldText const& other)
        : text_(other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr)
    {
    }
    HeldText(HeldText&&) noexcept = default;
    HeldText& operator=(HeldText const& other)
    {
        if (this != &other) {
            text_ = other.text_ ? std::make_unique<std::string>(*other.text_) : nullptr;
        }
        return *this;
    }
    HeldText& operator=(HeldText&&) noexcept = default;

    std::string const& get() const
    {
        static std::string const absent;
        return text_ ? *text_ : absent;
    }
    void set(std::string value) { text_ = std::make_unique<std::string>(std::move(value)); }

private:
    std::unique_ptr<std::string> text_;
};

inline std::string const& read(HeldText const& held) { return held.get(); }
inline void hold(HeldText& held, std::string value) { held.set(std::move(value)); }

template <typename T>
T const& read(T const& held)
{
    return held;
}
template <typename T>
std::vector<T> const& read(std::shared_ptr<std::vector<T> const> const& held)
{
    static std::vector<T> const absent;
    return held ? *held : absent;
}

template <typename T>
void hold(T& held, T value)
{
    held = std::move(value);
}
template <typename T>
void hold(std::shared_ptr<std::vector<T> const>& held, std::vector<T> value)
{
    held = std::make_shared<std::vector<T> const>(std::move(value));
}
}  // namespace detail
}  // namespace ticketsettingsi

#define TS_INDEX_(Kind, Type, Name) kField##Name,
#define TS_MEMBER_(Kind, Type, Name) TS_HELD_(Kind, Type) m##Name{};

#define TS_ACCESSORS_(Kind, Type, Name)                                                              \
    bool has##Name() const                                                                           \
    {                                                                                                \
        ::vyr::iface::ticketsettingsi::testing::detail::countAccessorCall();                         \
        return present_[kField##Name];                                                               \
    }                                                                                                \
    TS_RETURNED_(Kind, Type) get##Name() const                                                       \
    {                                                                                                \
        ::vyr::iface::ticketsettingsi::testing::detail::countAccessorCall();                         \
        return ::vyr::iface::ticketsettingsi::detail::read(m##Name);                                 \
    }                                                                                                \
    void set##Name(TS_STORED_(Kind, Type) value)                                                     \
    {                                                                                                \
        ::vyr::iface::ticketsettingsi::detail::hold(m##Name, std::move(value));                      \
        present_.set(kField##Name);                                                                  \
    }                                                                                                \
    void clear##Name()                                                                               \
    {                                                                                                \
        m##Name = TS_HELD_(Kind, Type){};                                                            \
        present_.reset(kField##Name);                                                                \
    }

// PageNumberSettings has get accessors only; all four values are always defined.
#define TS_GET_ONLY_MEMBER_(Kind, Type, Name) TS_STORED_(Kind, Type) m##Name{};
#define TS_GET_ONLY_ACCESSORS_(Kind, Type, Name)                                                     \
    TS_STORED_(Kind, Type) get##Name() const                                                         \
    {                                                                                                \
        ::vyr::iface::ticketsettingsi::testing::detail::countAccessorCall();                         \
        return m##Name;                                                                              \
    }                                                                                                \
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
        enum FieldIndex_ : unsigned { TS_FIELDS_##Name(TS_INDEX_) kFieldCount_ };                    \
        std::bitset<kFieldCount_> present_;                                                          \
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
#undef TS_GET_ONLY_ACCESSORS_
#undef TS_GET_ONLY_MEMBER_
#undef TS_ACCESSORS_
#undef TS_MEMBER_
#undef TS_STORED_
#undef TS_INDEX_
#undef TS_HELD_
#undef TS_HELD_List
#undef TS_HELD_Record
#undef TS_HELD_Enum
#undef TS_HELD_Text
#undef TS_HELD_Bool
#undef TS_HELD_Int
#undef TS_RETURNED_
#undef TS_RETURNED_List
#undef TS_RETURNED_Record
#undef TS_RETURNED_Enum
#undef TS_RETURNED_Text
#undef TS_RETURNED_Bool
#undef TS_RETURNED_Int
#undef TS_STORED_List
#undef TS_STORED_Record
#undef TS_STORED_Enum
#undef TS_STORED_Text
#undef TS_STORED_Bool
#undef TS_STORED_Int
#undef TS_DEFINE_ENUM_
#undef TS_ENUMERATOR_
#undef TS_MEANING_

}  // namespace iface
}  // namespace vyr

#include "ticketsettingsi/TicketSettingsModelEnd.def"
