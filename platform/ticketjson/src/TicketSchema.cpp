#include "ticketjson/TicketSchema.h"

#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "ticketsettingsi/SettingsModel.h"
#include "ticketsettingsi/TicketSettingsModel.def"

namespace vyr {
namespace tools {

namespace {

using nlohmann::ordered_json;
using namespace iface;
using namespace iface::ticketsettingsi;

// The record's class name without its namespace.
std::string shortName(char const* type)
{
    std::string name(type);
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// The values an enumeration accepts: its names with their integers, then what the values
// without a name mean.
std::string acceptedText(model::Enumeration const& e)
{
    std::string text = "an integer";
    for (std::size_t i = 0; i < e.enumerators.size(); ++i) {
        text += i == 0 ? ", or " : ", ";
        text += std::string(e.enumerators[i].name) + " (" + std::to_string(e.enumerators[i].value) + ")";
    }
    for (model::Meaning const& m : e.meanings) text += std::string("; ") + m.values + ": " + m.meaning;
    return text;
}

struct Field {
    SettingDescription description;
    ordered_json schema;
};

Field field(std::string const& record, char const* name, std::string type, ordered_json schema,
            std::string accepted = "", std::string unit = "")
{
    return {{record, model::jsonKey(name), std::move(type), std::move(accepted), std::move(unit),
             "", ""},
            std::move(schema)};
}

// The numbers, booleans and enumerations that state no default: given at the value that they
// read as while left out, they encode otherwise than left out. In the reference's order.
struct NoDefault {
    char const* record;
    char const* key;
    char const* why;
};
constexpr NoDefault kNoDefaults[] = {
    {"TicketSettings", "runLength", "given, the amount written as it; left out, one copy"},
    {"PageRangeSettings", "pageRangeStart", "left out, the range is its end page alone"},
    {"PageRangeSettings", "pageRangeEnd", "left out, the range is its start page alone"},
    {"UncategorizedSettings", "documentOrientation", "given, the document's dimensions swapped"},
    {"UncategorizedSettings", "rotate180", "given, the pages rotated (On is 0)"},
    {"UncategorizedSettings", "leafingEdge", "given, a binding edge written"},
    {"UncategorizedSettings", "fitToPage", "given, a fit policy written"},
    {"UncategorizedSettings", "zoom", "given, the scaling written as it; left out, none"},
    {"UncategorizedSettings", "minLineWidth", "given, a minimum line width written"},
    {"UncategorizedSettings", "fatteningEnable", "given, line and text fattening written"},
    {"UncategorizedSettings", "imageSmoothing", "given, anti-aliasing written"},
    {"UncategorizedSettings", "colorMode", "given, colorant control added"},
    {"UncategorizedSettings", "lightness", "given, colour correction added"},
    {"UncategorizedSettings", "contrast", "given, colour correction added"},
    {"UncategorizedSettings", "colorManagementType", "given, colour space conversion added"},
    {"UncategorizedSettings", "headerOrientation", "given, the header sheets oriented"},
    {"FinishingSettings", "foldMethod", "given, folding added"},
    {"FinishingSettings", "punch", "given, hole making added"},
    {"FinishingSettings", "glueBinding", "given, cover application added"},
    {"FinishingSettings", "stapleDetails", "given, stitching added"},
    {"FinishingSettings", "jog", "given, the sets offset in turn"},
    {"MediaSettings", "mediaWeight", "given, the weight written as it"},
    {"MediaSettings", "mediaPunchCount", "given, the hole type written"},
    {"MediaSettings", "mediaCycleLength", "given, the media set count written"},
    {"MediaSettings", "preferredFeedEdge", "given, the feed orientation written"},
};

// A setting that reads as value while a ticket leaves it out: its schema states that as its
// default, its description in the form of the reference ("Simplex", "0", "false"), unless the
// setting is one of kNoDefaults, whose description says why it has none.
Field withDefault(Field f, ordered_json const& value)
{
    for (NoDefault const& n : kNoDefaults) {
        if (f.description.record == n.record && f.description.key == n.key) {
            f.description.noDefault = n.why;
            return f;
        }
    }
    f.schema["default"] = value;
    f.description.defaultValue = value.is_string() ? value.get<std::string>() : value.dump();
    return f;
}

// Each describe function is given the value of a default-constructed record. Texts, records and
// lists state no default: theirs is empty.
template <typename T>
Field describeInt(std::string const& record, char const* name, char const*, int absent)
{
    char const* unit = model::unitOf(record, name);
    ordered_json schema = {{"$ref", "#/$defs/int"}};
    if (unit != nullptr) schema["description"] = unit;
    return withDefault(field(record, name, "integer", schema, "", unit != nullptr ? unit : ""),
                       absent);
}
template <typename T>
Field describeBool(std::string const& record, char const* name, char const*, bool absent)
{
    return withDefault(field(record, name, "boolean", {{"type", "boolean"}}), absent);
}
template <typename T>
Field describeText(std::string const& record, char const* name, char const*, std::string const&)
{
    return field(record, name, "string", {{"type", "string"}});
}
// An enumeration's default as the JSON ticket writes it: by its name where it has one.
template <typename T>
Field describeEnum(std::string const& record, char const* name, char const*, T absent)
{
    model::Enumeration const& e = model::enumeration<T>();
    int const value = static_cast<int>(absent);
    model::Enumerator const* named = e.withValue(value);
    return withDefault(field(record, name, std::string("enumeration ") + e.name,
                             {{"$ref", std::string("#/$defs/") + e.name}}, acceptedText(e)),
                       named != nullptr ? ordered_json(named->name) : ordered_json(value));
}
template <typename T, typename Value>
Field describeRecord(std::string const& record, char const* name, char const* type, Value const&)
{
    std::string nested = shortName(type);
    return field(record, name, "object " + nested, {{"$ref", "#/$defs/" + nested}});
}
template <typename T, typename Value>
Field describeList(std::string const& record, char const* name, char const* type, Value const&)
{
    std::string element = shortName(type);
    return field(record, name, "array of " + element,
                 {{"type", "array"}, {"items", {{"$ref", "#/$defs/" + element}}}});
}

struct Record {
    std::string name;
    std::vector<Field> fields;
};

#define TD_FIELD_(Kind, Type, Name)                                                                  \
    record.fields.push_back(describe##Kind<Type>(record.name, #Name, #Type, absent.get##Name()));
#define TD_RECORD_(ns, RecordName)                                                                   \
    {                                                                                                \
        Record record{#RecordName, {}};                                                              \
        ns::RecordName const absent{};                                                               \
        TS_FIELDS_##RecordName(TD_FIELD_) records.push_back(std::move(record));                      \
    }

// Records from the outermost in: the ticket, its range, then the nested records.
std::vector<Record> const& records()
{
    static std::vector<Record> const all = [] {
        std::vector<Record> records;
        TS_RECORDS(TD_RECORD_)
        std::reverse(records.begin(), records.end());
        return records;
    }();
    return all;
}

}  // namespace

std::vector<SettingDescription> describeSettings()
{
    std::vector<SettingDescription> all;
    for (Record const& r : records()) {
        for (Field const& f : r.fields) all.push_back(f.description);
    }
    return all;
}

std::string ticketJsonSchema()
{
    ordered_json defs = ordered_json::object();
    defs["int"] = {{"type", "integer"}, {"minimum", INT_MIN}, {"maximum", INT_MAX}};
    for (model::Enumeration const* e : model::allEnumerations()) {
        ordered_json names = ordered_json::array();
        for (model::Enumerator const& en : e->enumerators) names.push_back(en.name);
        ordered_json def = {{"description", std::string(e->name) + ": " + acceptedText(*e)}};
        if (names.empty()) {
            def["$ref"] = "#/$defs/int";
        } else {
            def["anyOf"] = ordered_json::array({{{"$ref", "#/$defs/int"}}, {{"enum", names}}});
        }
        defs[e->name] = def;
    }
    for (Record const& r : records()) {
        if (r.name == "TicketSettings") continue;
        ordered_json properties = ordered_json::object();
        for (Field const& f : r.fields) properties[f.description.key] = f.schema;
        defs[r.name] = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    }
    ordered_json properties = ordered_json::object();
    properties["$schema"] = {{"type", "string"}, {"description", "the schema of this ticket; ignored by the reader"}};
    for (Field const& f : records().front().fields) properties[f.description.key] = f.schema;
    ordered_json schema = {
        {"$schema", "https://json-schema.org/draft/2020-12/schema"},
        {"$id", "ticket.schema.json"},
        {"title", "JSON ticket of the JDF encoder"},
        {"description", "One object is one TicketSettings. Enumerations take any integer or one of their enumerator names."},
        {"type", "object"},
        {"properties", properties},
        {"additionalProperties", false},
        {"$defs", defs},
    };
    return schema.dump(2) + "\n";
}

std::string settingsReference()
{
    std::string text =
        "| record | key | type | default | accepted values |\n|---|---|---|---|---|\n";
    for (SettingDescription const& s : describeSettings()) {
        std::string const type = s.unit.empty() ? s.type : s.type + " (" + s.unit + ")";
        std::string const byDefault =
            s.noDefault.empty() ? s.defaultValue : "none (" + s.noDefault + ")";
        text += "| " + s.record + " | " + s.key + " | " + type + " | " + byDefault + " | " +
                s.accepted + " |\n";
    }
    return text;
}

}  // namespace tools
}  // namespace vyr
