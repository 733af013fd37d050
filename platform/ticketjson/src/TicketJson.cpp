#include "ticketjson/TicketJson.h"

#include <bitset>
#include <climits>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "JsonParser.h"
#include "ticketjson/TicketJsonTesting.h"
#include "ticketsettingsi/SettingsModel.h"
#include "ticketsettingsi/TicketSettingsModel.def"

namespace vyr {
namespace tools {

namespace {

using nlohmann::json;
using namespace iface;
using namespace iface::ticketsettingsi;
using Scalar = JsonScalar;
using Kind = JsonScalar::Kind;

std::string typeName(Scalar const& value)
{
    switch (value.kind) {
    case Kind::Null: return "a null";
    case Kind::Boolean: return "a boolean";
    case Kind::Integer:
    case Kind::Unsigned: return "an integer";
    case Kind::Float: return "a number";
    case Kind::String: return "a string";
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
    }
    return "a value";
}

bool isInteger(Scalar const& value)
{
    return value.kind == Kind::Integer || value.kind == Kind::Unsigned;
}

// A scalar as the JSON library writes it, for messages.
std::string dump(Scalar const& value)
{
    switch (value.kind) {
    case Kind::Boolean: return json(value.boolean).dump();
    case Kind::Integer: return json(value.integer).dump();
    case Kind::Unsigned: return json(value.unsignedValue).dump();
    case Kind::Float: return json(value.floating).dump();
    case Kind::String: return json(std::string(value.text)).dump();
    case Kind::Null:
    case Kind::Object:
    case Kind::Array: break;
    }
    return "null";
}

// The opening of an object or array as the value it is, for the messages that refuse it.
Scalar opening(bool array)
{
    Scalar value;
    value.kind = array ? Kind::Array : Kind::Object;
    return value;
}

[[noreturn]] void fail(std::string const& path, std::string const& problem)
{
    throw TicketJsonError(path.empty() ? std::string(kWholeTicket) : path, problem);
}

// Where a value is in the ticket; made into text only when a message needs it.
class Where {
public:
    virtual std::string text() const = 0;

protected:
    ~Where() = default;
};

[[noreturn]] void fail(Where const& where, std::string const& problem)
{
    fail(where.text(), problem);
}

// A key stands as it is when it is a plain name (as every key of the model is); any other key,
// one with blanks, dots, quotes or control characters for instance, is quoted as a JSON string,
// so that a message always reads as one line of plain text.
std::string keyText(std::string_view key)
{
    bool plain = !key.empty();
    for (char c : key) {
        bool const letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool const digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '$') plain = false;
    }
    return plain ? std::string(key) : json(std::string(key)).dump();
}

std::string childPath(std::string const& path, std::string_view key)
{
    return path.empty() ? keyText(key) : path + "." + keyText(key);
}

// Edit distance of two names, letters compared without case, so that "JobName" is nearest
// "jobName".
std::size_t distance(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t const above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "did you mean "name"?" for the known name nearest to what was given, when one is near
// enough to be a slip (a third of its letters at most); "" otherwise.
template <typename Names>
std::string nearestName(std::string_view given, Names const& names)
{
    std::string best;
    std::size_t bestDistance = 0;
    for (std::string const& name : names) {
        std::size_t const d = distance(given, name);
        if (d > std::max<std::size_t>(1, name.size() / 3)) continue;
        if (best.empty() || d < bestDistance || (d == bestDistance && name < best)) {
            best = name;
            bestDistance = d;
        }
    }
    return best.empty() ? std::string() : "did you mean " + json(best).dump() + "?";
}

[[noreturn]] void failOutOfRange(Scalar const& value, Where const& path)
{
    fail(path, "integer " + dump(value) + " out of range (expected " + std::to_string(INT_MIN) +
                   " to " + std::to_string(INT_MAX) + ")");
}

// The value as an int when it is an integer within int range, without building any message.
bool plainInt(Scalar const& value, int& out)
{
    if (value.kind == Kind::Unsigned) {
        if (value.unsignedValue > static_cast<std::uint64_t>(INT_MAX)) return false;
        out = static_cast<int>(value.unsignedValue);
        return true;
    }
    if (value.kind != Kind::Integer || value.integer < INT_MIN || value.integer > INT_MAX) {
        return false;
    }
    out = static_cast<int>(value.integer);
    return true;
}

int readIntValue(Scalar const& value, Where const& path, char const* expected)
{
    int number = 0;
    if (plainInt(value, number)) return number;
    // A number with no fractional part (2.0, 1e3) is an integer too, as JSON Schema counts it.
    if (value.kind == Kind::Float) {
        double const d = value.floating;
        if (std::floor(d) == d && d >= INT_MIN && d <= INT_MAX) return static_cast<int>(d);
        if (std::floor(d) == d && std::isfinite(d)) failOutOfRange(value, path);
    }
    if (!isInteger(value)) {
        fail(path, std::string("expected ") + expected + ", got " + typeName(value));
    }
    failOutOfRange(value, path);
}

template <typename T>
struct Reader;

template <>
struct Reader<int> {
    static int read(Scalar const& value, Where const& path)
    {
        return readIntValue(value, path, "an integer");
    }
};

template <>
struct Reader<bool> {
    static bool read(Scalar const& value, Where const& path)
    {
        if (value.kind != Kind::Boolean) {
            fail(path, "expected true or false, got " + typeName(value));
        }
        return value.boolean;
    }
};

template <>
struct Reader<std::string> {
    static std::string read(Scalar const& value, Where const& path)
    {
        if (value.kind != Kind::String) fail(path, "expected a string, got " + typeName(value));
        return std::string(value.text);
    }
};

// Values by name, for the keys of a record and the enumerators of an enumeration: an
// open-addressing table of views, whose slot a name's length and three of its letters pick
// (hashing every byte of every key would cost more than comparing the one that matches).
template <typename Value>
class NameTable {
public:
    struct Entry {
        std::string_view name;
        Value value;
    };

    explicit NameTable(std::vector<Entry> const& entries)
    {
        std::size_t size = 8;
        while (size < 2 * entries.size()) size *= 2;
        slots_.resize(size);
        for (Entry const& entry : entries) {
            std::size_t i = slotOf(entry.name);
            while (slots_[i]) i = (i + 1) & (size - 1);
            slots_[i] = entry;
        }
    }

    // The entry of that name, or null.
    Entry const* find(std::string_view name) const
    {
        for (std::size_t i = slotOf(name);; i = (i + 1) & (slots_.size() - 1)) {
            std::optional<Entry> const& slot = slots_[i];
            if (!slot) return nullptr;
            if (slot->name == name) return &*slot;
        }
    }

private:
    std::size_t slotOf(std::string_view name) const
    {
        std::size_t n = name.size();
        if (n != 0) {
            auto letter = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
            n = n * 31 + letter(0) * 7 + letter(n / 2) * 131 + letter(n - 1);
        }
        return n & (slots_.size() - 1);
    }

    std::vector<std::optional<Entry>> slots_;  // at most half of them taken
};

// The enumerators of an enumeration by name.
template <typename E>
NameTable<int> const& enumeratorNames()
{
    static NameTable<int> const names = [] {
        std::vector<NameTable<int>::Entry> entries;
        for (model::Enumerator const& e : model::enumeration<E>().enumerators) {
            entries.push_back({e.name, e.value});
        }
        return NameTable<int>(entries);
    }();
    return names;
}

template <typename E>
E readEnum(Scalar const& value, Where const& path)
{
    int number = 0;
    if (plainInt(value, number)) return static_cast<E>(number);
    if (value.kind == Kind::String) {
        if (auto const* e = enumeratorNames<E>().find(value.text)) return static_cast<E>(e->value);
    }
    model::Enumeration const& info = model::enumeration<E>();
    std::string const expected = info.enumerators.empty()
                                     ? std::string("an integer")
                                     : "an integer or one of " + info.names();
    if (value.kind == Kind::String) {
        std::vector<std::string> names;
        for (model::Enumerator const& e : info.enumerators) names.emplace_back(e.name);
        std::string const nearest = nearestName(value.text, names);
        fail(path, "unknown value " + dump(value) + " (" + (nearest.empty() ? "" : nearest + " ") +
                       "expected " + expected + ")");
    }
    if (!isInteger(value) && value.kind != Kind::Float) {
        fail(path, "expected " + expected + ", got " + typeName(value));
    }
    return static_cast<E>(readIntValue(value, path, expected.c_str()));
}

// ---- reading the parser's events straight into the records ----
//
// The reader keeps a stack of open objects and arrays, each filling a record or list: an item of
// a list and the ticket itself in place, a record field its own record, which is moved into the
// field of the record around it when it closes. No document of the whole ticket is built. Paths
// are made from the stack only when a message needs one.

class Frame {
public:
    virtual ~Frame() = default;
    // A scalar value: the value of the current key of an object, the next item of an array.
    virtual void scalar(Scalar const& value, Where const& where) = 0;
    // An object or array opening as that value: the frame that reads it.
    virtual std::unique_ptr<Frame> open(bool array, Where const& where) = 0;
    // The frame that open() gave has read its value.
    virtual void close(Frame& child) = 0;
    // This frame's part of a path ("key" of an object, "[i]" of an array).
    virtual void appendTo(std::string& path) const = 0;
    virtual bool isObject() const = 0;

    // Objects only: takes the next key; false when the record does not know it.
    virtual bool key(std::string_view name, Where const& where) = 0;
    // Objects only: the keys of the record, and the key of a record field (other than except)
    // whose record knows a key, or null.
    virtual std::vector<std::string> keys() const = 0;
    virtual std::string const* recordKnowing(std::string_view key,
                                             std::string_view except) const = 0;

    // Objects only: the key of the value read now, a view of the record's own key; an unknown
    // key is a view of the parser's text while its message is made.
    std::string_view currentKey;
};

// What a record does with the value of one of its keys.
template <typename Record>
struct Field {
    void (*scalar)(Record& record, Scalar const& value, Where const& where);
    std::unique_ptr<Frame> (*open)(bool array, Where const& where);
    void (*close)(Record& record, Frame& child);
    bool (*knows)(std::string_view key);  // a record field: whether its record knows a key
    std::size_t index;  // the field's place in the model, for refusing a repeated key
};

template <typename Record>
struct Fields {
    // By key; the keys are views of the strings of order().
    static NameTable<Field<Record>> const& table();
    static std::vector<std::string> const& order();  // the keys in the model's order
};

// The number of fields of a record.
template <typename Record>
constexpr std::size_t kFieldCount = 0;
#define TJ_COUNT_(Kind, Type, Name) +1
#define TJ_FIELD_COUNT_(ns, RecordName)                                                              \
    template <>                                                                                      \
    constexpr std::size_t kFieldCount<ns::RecordName> = 0 TS_FIELDS_##RecordName(TJ_COUNT_);
TS_RECORDS(TJ_FIELD_COUNT_)
#undef TJ_FIELD_COUNT_
#undef TJ_COUNT_

template <typename Record>
bool knowsKey(std::string_view key)
{
    return Fields<Record>::table().find(key) != nullptr;
}

// A value of a plain kind: set from a scalar; an object or array is refused as that reader
// refuses it.
template <typename Record, typename Read>
Field<Record> plainField(void (*scalar)(Record&, Scalar const&, Where const&))
{
    return Field<Record>{scalar,
                         [](bool array, Where const& where) -> std::unique_ptr<Frame> {
                             Read::read(opening(array), where);
                             fail(where, "expected a value");
                         },
                         nullptr, nullptr, 0};
}

template <typename T>
struct PlainRead {
    static void read(Scalar const& value, Where const& where) { Reader<T>::read(value, where); }
};
template <typename E>
struct EnumRead {
    static void read(Scalar const& value, Where const& where) { readEnum<E>(value, where); }
};

constexpr std::string_view kSchemaKey = "$schema";

template <typename Record>
class RecordFrame : public Frame {
public:
    explicit RecordFrame(Record& record, bool topLevel = false)
        : record_(record), topLevel_(topLevel)
    {
    }

    void scalar(Scalar const& value, Where const& where) override
    {
        if (field_ == nullptr) {  // "$schema"
            if (value.kind != Kind::String) {
                fail(where, "expected a string, got " + typeName(value));
            }
            return;
        }
        field_->scalar(record_, value, where);
    }

    std::unique_ptr<Frame> open(bool array, Where const& where) override
    {
        if (field_ == nullptr) {
            fail(where,
                 std::string("expected a string, got ") + (array ? "an array" : "an object"));
        }
        return field_->open(array, where);
    }

    void close(Frame& child) override { field_->close(record_, child); }

    void appendTo(std::string& path) const override { path = childPath(path, currentKey); }
    bool isObject() const override { return true; }

    bool key(std::string_view name, Where const& where) override
    {
        std::size_t index = kFieldCount<Record>;  // "$schema"
        if (auto const* entry = Fields<Record>::table().find(name)) {
            currentKey = entry->name;
            field_ = &entry->value;
            index = field_->index;
        } else if (topLevel_ && name == kSchemaKey) {
            currentKey = kSchemaKey;
            field_ = nullptr;
        } else {
            currentKey = name;
            return false;
        }
        if (seen_[index]) fail(where, "repeated key");
        seen_[index] = true;
        return true;
    }

    std::vector<std::string> keys() const override
    {
        std::vector<std::string> all = Fields<Record>::order();
        if (topLevel_) all.emplace_back(kSchemaKey);
        return all;
    }

    std::string const* recordKnowing(std::string_view key, std::string_view except) const override
    {
        for (std::string const& name : Fields<Record>::order()) {
            Field<Record> const& field = Fields<Record>::table().find(name)->value;
            if (field.knows != nullptr && name != except && field.knows(key)) return &name;
        }
        return nullptr;
    }

private:
    Record& record_;
    bool topLevel_;
    std::bitset<kFieldCount<Record> + 1> seen_;  // the fields, then "$schema"
    Field<Record> const* field_ = nullptr;
};

// A record field: its frame fills a record of its own, taken by the record around it.
template <typename Record>
class FieldRecordFrame : public RecordFrame<Record> {
public:
    // The base keeps a reference to record only, which it uses once the frame is made.
    FieldRecordFrame() : RecordFrame<Record>(record) {}
    Record record;
};

template <typename Record>
class ListFrame : public Frame {
public:
    void scalar(Scalar const& value, Where const& where) override
    {
        fail(where, "expected an object, got " + typeName(value));
    }

    std::unique_ptr<Frame> open(bool array, Where const& where) override
    {
        if (array) fail(where, "expected an object, got an array");
        // Nothing else is added to the list while this item is open, so it stays in place.
        itemOpen_ = true;
        return std::make_unique<RecordFrame<Record>>(items.emplace_back());
    }

    void close(Frame&) override { itemOpen_ = false; }

    void appendTo(std::string& path) const override
    {
        path += "[" + std::to_string(items.size() - (itemOpen_ ? 1 : 0)) + "]";
    }
    bool isObject() const override { return false; }
    bool key(std::string_view, Where const&) override { return true; }
    std::vector<std::string> keys() const override { return {}; }
    std::string const* recordKnowing(std::string_view, std::string_view) const override
    {
        return nullptr;
    }

    std::vector<Record> items;

private:
    bool itemOpen_ = false;
};

// The fields of a record, in the model's order, by their keys.
template <typename Record, std::size_t N>
NameTable<Field<Record>> fieldTable(Field<Record> const (&inOrder)[N],
                                    std::vector<std::string> const& keys)
{
    std::vector<typename NameTable<Field<Record>>::Entry> entries;
    for (std::size_t i = 0; i < N; ++i) {
        entries.push_back({keys[i], inOrder[i]});
        entries.back().value.index = i;
    }
    return NameTable<Field<Record>>(entries);
}

// The fields of a record kind, by the kind of the value.
#define TJ_FIELD_Int(Record, Type, Name)                                                             \
    plainField<Record, PlainRead<Type>>([](Record& r, Scalar const& v, Where const& w) {             \
        r.set##Name(Reader<Type>::read(v, w));                                                       \
    })
#define TJ_FIELD_Bool TJ_FIELD_Int
#define TJ_FIELD_Text TJ_FIELD_Int
#define TJ_FIELD_Enum(Record, Type, Name)                                                            \
    plainField<Record, EnumRead<Type>>([](Record& r, Scalar const& v, Where const& w) {              \
        r.set##Name(readEnum<Type>(v, w));                                                           \
    })
#define TJ_FIELD_Record(Record, Type, Name)                                                          \
    Field<Record>{[](Record&, Scalar const& v, Where const& w) {                                     \
                      fail(w, "expected an object, got " + typeName(v));                             \
                  },                                                                                 \
                  [](bool array, Where const& w) -> std::unique_ptr<Frame> {                         \
                      if (array) fail(w, "expected an object, got an array");                        \
                      return std::make_unique<FieldRecordFrame<Type>>();                             \
                  },                                                                                 \
                  [](Record& r, Frame& child) {                                                      \
                      r.set##Name(std::move(static_cast<FieldRecordFrame<Type>&>(child).record));    \
                  },                                                                                 \
                  knowsKey<Type>, 0}
#define TJ_FIELD_List(Record, Type, Name)                                                            \
    Field<Record>{[](Record&, Scalar const& v, Where const& w) {                                     \
                      fail(w, "expected an array, got " + typeName(v));                              \
                  },                                                                                 \
                  [](bool array, Where const& w) -> std::unique_ptr<Frame> {                         \
                      if (!array) fail(w, "expected an array, got an object");                       \
                      return std::make_unique<ListFrame<Type>>();                                    \
                  },                                                                                 \
                  [](Record& r, Frame& child) {                                                      \
                      r.set##Name(std::move(static_cast<ListFrame<Type>&>(child).items));            \
                  },                                                                                 \
                  nullptr, 0}

#define TJ_FIELD_(Kind, Type, Name) TJ_FIELD_##Kind(Record, Type, Name),

#define TJ_KEY_(Kind, Type, Name) model::jsonKey(#Name),
#define TJ_FIELDS_(ns, RecordName)                                                                   \
    template <>                                                                                      \
    std::vector<std::string> const& Fields<ns::RecordName>::order()                                  \
    {                                                                                                \
        static std::vector<std::string> const keys{TS_FIELDS_##RecordName(TJ_KEY_)};                 \
        return keys;                                                                                 \
    }                                                                                                \
    template <>                                                                                      \
    NameTable<Field<ns::RecordName>> const& Fields<ns::RecordName>::table()                          \
    {                                                                                                \
        using Record = ns::RecordName;                                                               \
        static NameTable<Field<Record>> const fields = [] {                                          \
            Field<Record> const inOrder[] = {TS_FIELDS_##RecordName(TJ_FIELD_)};                     \
            return fieldTable(inOrder, order());                                                     \
        }();                                                                                         \
        return fields;                                                                               \
    }
TS_RECORDS(TJ_FIELDS_)

// Reads the parser's events into a TicketSettings, refusing a key that an object repeats (a
// reader that kept the last value would lose the others without a word).
class TicketReader {
public:
    void scalar(Scalar const& value)
    {
        if (stack_.empty()) fail("", "expected an object, got " + typeName(value));
        stack_.back()->scalar(value, ValuePath{*this, stack_.size()});
    }

    void key(std::string_view name)
    {
        if (!stack_.back()->key(name, ValuePath{*this, stack_.size()})) unknownKey();
    }

    void open(bool array)
    {
        if (stack_.empty()) {
            if (array) fail("", "expected an object, got an array");
            stack_.push_back(std::make_unique<RecordFrame<TicketSettings>>(ticket, true));
        } else {
            stack_.push_back(stack_.back()->open(array, ValuePath{*this, stack_.size()}));
        }
    }

    void close()
    {
        std::unique_ptr<Frame> done = std::move(stack_.back());
        stack_.pop_back();
        if (!stack_.empty()) stack_.back()->close(*done);
    }

    TicketSettings ticket;

private:
    struct ValuePath : Where {
        ValuePath(TicketReader const& r, std::size_t n) : reader(r), depth(n) {}
        std::string text() const override { return reader.path(depth); }
        TicketReader const& reader;
        std::size_t depth;
    };

    // The path of the value read by the frame at depth n - 1 (of the value read now with all
    // frames).
    std::string path(std::size_t n) const
    {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) stack_[i]->appendTo(text);
        return text;
    }

    // An unknown key: the nearest key of the record when one is near enough to be a slip,
    // otherwise the record inside this one or beside it that knows the key ("plexity" at the
    // top is misc.plexity, misc.foldMethod is finishing.foldMethod).
    [[noreturn]] void unknownKey() const
    {
        std::size_t const n = stack_.size();
        Frame const& own = *stack_[n - 1];
        std::string_view const key = own.currentKey;
        std::string hint = nearestName(key, own.keys());
        if (hint.empty()) {
            std::string known;
            if (std::string const* inner = own.recordKnowing(key, std::string_view())) {
                known = childPath(childPath(path(n - 1), *inner), key);
            } else if (n >= 2 && stack_[n - 2]->isObject()) {
                Frame const& outer = *stack_[n - 2];
                if (std::string const* beside = outer.recordKnowing(key, outer.currentKey)) {
                    known = childPath(childPath(path(n - 2), *beside), key);
                }
            }
            if (!known.empty()) hint = "did you mean " + known + "?";
        }
        fail(path(n), "unknown key" + (hint.empty() ? "" : " (" + hint + ")"));
    }

    std::vector<std::unique_ptr<Frame>> stack_;
};

// The JSON library's SAX parser, which refuses malformed text with an exception.
class LibrarySax : public nlohmann::json_sax<json> {
public:
    bool binary(binary_t&) override { return true; }  // not in JSON text
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& e) override
    {
        throw e;
    }
};

// The library's events, given to a TicketReader.
class LibraryEvents : public LibrarySax {
public:
    explicit LibraryEvents(TicketReader& reader) : reader_(reader) {}

    bool null() override { return put(Scalar{}); }
    bool boolean(bool value) override
    {
        Scalar s;
        s.kind = Kind::Boolean;
        s.boolean = value;
        return put(s);
    }
    bool number_integer(number_integer_t value) override
    {
        Scalar s;
        s.kind = Kind::Integer;
        s.integer = value;
        return put(s);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        Scalar s;
        s.kind = Kind::Unsigned;
        s.unsignedValue = value;
        return put(s);
    }
    bool number_float(number_float_t value, string_t const&) override
    {
        Scalar s;
        s.kind = Kind::Float;
        s.floating = value;
        return put(s);
    }
    bool string(string_t& value) override
    {
        Scalar s;
        s.kind = Kind::String;
        s.text = value;
        return put(s);
    }
    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        reader_.key(name);
        return true;
    }

private:
    bool put(Scalar const& value)
    {
        reader_.scalar(value);
        return true;
    }
    bool open(bool array)
    {
        reader_.open(array);
        return true;
    }
    bool close()
    {
        reader_.close();
        return true;
    }

    TicketReader& reader_;
};

// Accepts every value: what is left is the parser's own check of the syntax.
class SyntaxCheck : public LibrarySax {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, string_t const&) override { return true; }
    bool string(string_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_object() override { return true; }
    bool end_array() override { return true; }
    bool key(string_t&) override { return true; }
};

// Syntax errors, and numbers too large for a double (out_of_range 406), which the parser
// reports as an exception of another kind.
[[noreturn]] void failMalformed(json::exception const& e)
{
    std::string message = e.what();
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part
    // after the exception tag.
    auto tagEnd = message.find("] ");
    if (tagEnd != std::string::npos) message = message.substr(tagEnd + 2);
    fail("", "malformed JSON: " + message);
}

// Text that is not JSON at all is said as such, even where a value before the fault is
// refused already: called where a value was refused.
void refuseIfNotJson(std::string const& text)
{
    SyntaxCheck check;
    try {
        json::sax_parse(text, &check);
    } catch (json::exception const& e) {
        failMalformed(e);
    }
}

thread_local testing::JsonParserUsed lastParserUsed = testing::JsonParserUsed::Library;

// An empty ticket is said as such, not as JSON that lacks a value.
void refuseEmpty(std::string const& text)
{
    if (text.find_first_not_of(" \t\n\r") == std::string::npos) fail("", "the ticket is empty");
}

TicketSettings readWithLibrary(std::string const& text)
{
    lastParserUsed = testing::JsonParserUsed::Library;
    TicketReader reader;
    LibraryEvents events(reader);
    try {
        json::sax_parse(text, &events);
    } catch (TicketJsonError const&) {
        refuseIfNotJson(text);
        throw;
    } catch (json::exception const& e) {
        failMalformed(e);
    }
    return std::move(reader.ticket);
}

}  // namespace

TicketSettings readTicketJson(std::string const& text)
{
    refuseEmpty(text);
    // The own parser reads what it is sure of; where it gives up, the library reads the text
    // from the start into a fresh reader, with its own messages.
    {
        TicketReader reader;
        bool read = false;
        try {
            read = JsonParser<TicketReader>(text, reader).parse();
        } catch (TicketJsonError const&) {
            lastParserUsed = testing::JsonParserUsed::Own;
            refuseIfNotJson(text);
            throw;
        }
        if (read) {
            lastParserUsed = testing::JsonParserUsed::Own;
            return std::move(reader.ticket);
        }
    }
    return readWithLibrary(text);
}

namespace testing {

TicketSettings readTicketJsonWithLibrary(std::string const& text)
{
    refuseEmpty(text);
    return readWithLibrary(text);
}

JsonParserUsed lastJsonParserUsed() { return lastParserUsed; }

}  // namespace testing

}  // namespace tools
}  // namespace vyr
