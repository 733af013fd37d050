#include "ticketjson/TicketJson.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "ticketsettingsi/SettingsModel.h"
#include "ticketsettingsi/TicketSettingsModel.def"

namespace vyr {
namespace tools {

namespace {

using nlohmann::json;
using namespace iface;
using namespace iface::ticketsettingsi;

std::string typeName(json const& value)
{
    if (value.is_number_integer()) return "an integer";
    if (value.is_number()) return "a number";
    if (value.is_object()) return "an object";
    if (value.is_array()) return "an array";
    return std::string("a ") + value.type_name();
}

[[noreturn]] void fail(std::string const& path, std::string const& problem)
{
    throw TicketJsonError(path.empty() ? std::string("(ticket)") : path, problem);
}

// A key stands as it is when it is a plain name (as every key of the model is); any other key,
// one with blanks, dots, quotes or control characters for instance, is quoted as a JSON string,
// so that a message always reads as one line of plain text.
std::string keyText(std::string const& key)
{
    bool plain = !key.empty();
    for (char c : key) {
        bool const letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool const digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '_' && c != '$') plain = false;
    }
    return plain ? key : json(key).dump();
}

std::string childPath(std::string const& path, std::string const& key)
{
    return path.empty() ? keyText(key) : path + "." + keyText(key);
}

// Edit distance of two names, letters compared without case, so that "JobName" is nearest
// "jobName".
std::size_t distance(std::string const& a, std::string const& b)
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
std::string nearestName(std::string const& given, Names const& names)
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

int readIntValue(json const& value, std::string const& path, char const* expected)
{
    // A number with no fractional part (2.0, 1e3) is an integer too, as JSON Schema counts it.
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (std::floor(d) == d && d >= INT_MIN && d <= INT_MAX) return static_cast<int>(d);
        if (std::floor(d) == d && std::isfinite(d)) {
            fail(path, "integer " + value.dump() + " out of range (expected " + std::to_string(INT_MIN) +
                           " to " + std::to_string(INT_MAX) + ")");
        }
    }
    if (!value.is_number_integer()) fail(path, std::string("expected ") + expected + ", got " + typeName(value));
    bool inRange = value.is_number_unsigned()
                       ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                       : (value.get<std::int64_t>() >= INT_MIN && value.get<std::int64_t>() <= INT_MAX);
    if (!inRange) {
        fail(path, "integer " + value.dump() + " out of range (expected " + std::to_string(INT_MIN) +
                       " to " + std::to_string(INT_MAX) + ")");
    }
    return static_cast<int>(value.get<std::int64_t>());
}

template <typename T>
struct Reader;

template <>
struct Reader<int> {
    static int read(json const& value, std::string const& path)
    {
        return readIntValue(value, path, "an integer");
    }
};

template <>
struct Reader<bool> {
    static bool read(json const& value, std::string const& path)
    {
        if (!value.is_boolean()) fail(path, "expected true or false, got " + typeName(value));
        return value.get<bool>();
    }
};

template <>
struct Reader<std::string> {
    static std::string read(json const& value, std::string const& path)
    {
        if (!value.is_string()) fail(path, "expected a string, got " + typeName(value));
        return value.get<std::string>();
    }
};

template <typename E>
E readEnum(json const& value, std::string const& path)
{
    model::Enumeration const& info = model::enumeration<E>();
    std::string expected = info.enumerators.empty()
                               ? std::string("an integer")
                               : "an integer or one of " + info.names();
    if (value.is_string()) {
        std::string name = value.get<std::string>();
        if (model::Enumerator const* e = info.find(name)) return static_cast<E>(e->value);
        std::vector<std::string> names;
        for (model::Enumerator const& e : info.enumerators) names.emplace_back(e.name);
        std::string const nearest = nearestName(name, names);
        fail(path, "unknown value " + value.dump() + " (" + (nearest.empty() ? "" : nearest + " ") +
                       "expected " + expected + ")");
    }
    if (!value.is_number()) fail(path, "expected " + expected + ", got " + typeName(value));
    return static_cast<E>(readIntValue(value, path, expected.c_str()));
}

template <typename Record>
void readRecord(json const& value, std::string const& path, Record& record, bool topLevel = false);

template <typename Record>
std::vector<Record> readList(json const& value, std::string const& path)
{
    if (!value.is_array()) fail(path, "expected an array, got " + typeName(value));
    std::vector<Record> list;
    list.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        Record record;
        readRecord(value[i], path + "[" + std::to_string(i) + "]", record);
        list.push_back(std::move(record));
    }
    return list;
}

// Reads one value of a kind into the record's setter.
#define TJ_READ_Int(Type, value, path) Reader<Type>::read(value, path)
#define TJ_READ_Bool(Type, value, path) Reader<Type>::read(value, path)
#define TJ_READ_Text(Type, value, path) Reader<Type>::read(value, path)
#define TJ_READ_Enum(Type, value, path) readEnum<Type>(value, path)
#define TJ_READ_Record(Type, value, path) readNested<Type>(value, path)
#define TJ_READ_List(Type, value, path) readList<Type>(value, path)

template <typename Record>
Record readNested(json const& value, std::string const& path)
{
    Record record;
    readRecord(value, path, record);
    return record;
}

template <typename Record>
using FieldReader = void (*)(json const&, std::string const&, Record&);

template <typename Record>
struct Fields;

#define TJ_FIELD_(Kind, Type, Name)                                                                  \
    {model::jsonKey(#Name), [](json const& value, std::string const& path, Record& record) {         \
         record.set##Name(TJ_READ_##Kind(Type, value, path));                                        \
     }},

#define TJ_FIELDS_(ns, RecordName)                                                                   \
    template <>                                                                                      \
    struct Fields<ns::RecordName> {                                                                  \
        using Record = ns::RecordName;                                                               \
        static std::unordered_map<std::string, FieldReader<Record>> const& table()                  \
        {                                                                                            \
            static std::unordered_map<std::string, FieldReader<Record>> const fields{               \
                TS_FIELDS_##RecordName(TJ_FIELD_)};                                                  \
            return fields;                                                                           \
        }                                                                                            \
    };
TS_RECORDS(TJ_FIELDS_)

template <typename Record>
void readRecord(json const& value, std::string const& path, Record& record, bool topLevel)
{
    if (!value.is_object()) fail(path, "expected an object, got " + typeName(value));
    auto const& fields = Fields<Record>::table();
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (topLevel && it.key() == "$schema") {
            if (!it.value().is_string()) fail("$schema", "expected a string, got " + typeName(it.value()));
            continue;
        }
        std::string keyPath = childPath(path, it.key());
        auto field = fields.find(it.key());
        if (field == fields.end()) {
            std::vector<std::string> keys;
            for (auto const& known : fields) keys.push_back(known.first);
            if (topLevel) keys.emplace_back("$schema");
            std::string const nearest = nearestName(it.key(), keys);
            fail(keyPath, "unknown key" + (nearest.empty() ? "" : " (" + nearest + ")"));
        }
        field->second(it.value(), keyPath, record);
    }
}

// Builds the document as the parser reads it, refusing a key that an object repeats: the
// parser's own document would keep the last value only and lose the others without a word.
class StrictBuilder : public nlohmann::json_sax<json> {
public:
    explicit StrictBuilder(json& root) : root_(root) {}

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool value) override { return put(json(value)); }
    bool number_integer(number_integer_t value) override { return put(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return put(json(value)); }
    bool number_float(number_float_t value, string_t const&) override { return put(json(value)); }
    bool string(string_t& value) override { return put(json(std::move(value))); }
    bool binary(binary_t& value) override { return put(json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override
    {
        Frame& frame = stack_.back();
        frame.key = name;
        if (frame.value->contains(name)) fail(childPath(path(), name), "repeated key");
        return true;
    }

    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& e) override
    {
        throw e;
    }

private:
    // An open object or array; paths are made from the stack only when a message needs one, so
    // that deep nesting costs no more than the values themselves.
    struct Frame {
        json* value;
        std::string key;  // of the value an object reads next
    };

    // The path of the innermost open container.
    std::string path() const
    {
        std::string text;
        for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
            Frame const& frame = stack_[i];
            text = frame.value->is_object() ? childPath(text, frame.key)
                                            : text + "[" + std::to_string(frame.value->size() - 1) + "]";
        }
        return text;
    }

    // Where the next value goes.
    json* slot()
    {
        if (stack_.empty()) return &root_;
        Frame& frame = stack_.back();
        if (frame.value->is_object()) return &(*frame.value)[frame.key];
        frame.value->push_back(nullptr);
        return &frame.value->back();
    }

    bool put(json&& value)
    {
        *slot() = std::move(value);
        return true;
    }

    bool open(json&& container)
    {
        json* target = slot();
        *target = std::move(container);
        stack_.push_back({target, {}});
        return true;
    }

    bool close()
    {
        stack_.pop_back();
        return true;
    }

    json& root_;
    std::vector<Frame> stack_;
};

}  // namespace

TicketSettings readTicketJson(std::string const& text)
{
    json document;
    try {
        StrictBuilder builder(document);
        json::sax_parse(text, &builder);
    } catch (json::exception const& e) {
        // Syntax errors, and numbers too large for a double (out_of_range 406), which the
        // parser reports as an exception of another kind.
        std::string message = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." -> the part
        // after the exception tag.
        auto tagEnd = message.find("] ");
        if (tagEnd != std::string::npos) message = message.substr(tagEnd + 2);
        fail("", "malformed JSON: " + message);
    }
    TicketSettings ticket;
    readRecord(document, "", ticket, true);
    return ticket;
}

}  // namespace tools
}  // namespace vyr
