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

template <typename T>
Field describeInt(std::string const& record, char const* name, char const*)
{
    char const* unit = model::unitOf(record, name);
    ordered_json schema = {{"$ref", "#/$defs/int"}};
    if (unit != nullptr) schema["description"] = unit;
    return {{record, model::jsonKey(name), "integer", "", unit != nullptr ? unit : ""}, schema};
}
template <typename T>
Field describeBool(std::string const& record, char const* name, char const*)
{
    return {{record, model::jsonKey(name), "boolean", "", ""}, {{"type", "boolean"}}};
}
template <typename T>
Field describeText(std::string const& record, char const* name, char const*)
{
    return {{record, model::jsonKey(name), "string", "", ""}, {{"type", "string"}}};
}
template <typename T>
Field describeEnum(std::string const& record, char const* name, char const*)
{
    model::Enumeration const& e = model::enumeration<T>();
    return {{record, model::jsonKey(name), std::string("enumeration ") + e.name, acceptedText(e), ""},
            {{"$ref", std::string("#/$defs/") + e.name}}};
}
template <typename T>
Field describeRecord(std::string const& record, char const* name, char const* type)
{
    std::string nested = shortName(type);
    return {{record, model::jsonKey(name), "object " + nested, "", ""},
            {{"$ref", "#/$defs/" + nested}}};
}
template <typename T>
Field describeList(std::string const& record, char const* name, char const* type)
{
    std::string element = shortName(type);
    return {{record, model::jsonKey(name), "array of " + element, "", ""},
            {{"type", "array"}, {"items", {{"$ref", "#/$defs/" + element}}}}};
}

struct Record {
    std::string name;
    std::vector<Field> fields;
};

#define TD_FIELD_(Kind, Type, Name)                                                                  \
    record.fields.push_back(describe##Kind<Type>(record.name, #Name, #Type));
#define TD_RECORD_(ns, RecordName)                                                                   \
    {                                                                                                \
        Record record{#RecordName, {}};                                                              \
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
    std::string text = "| record | key | type | accepted values |\n|---|---|---|---|\n";
    for (SettingDescription const& s : describeSettings()) {
        std::string const type = s.unit.empty() ? s.type : s.type + " (" + s.unit + ")";
        text += "| " + s.record + " | " + s.key + " | " + type + " | " + s.accepted + " |\n";
    }
    return text;
}

}  // namespace tools
}  // namespace vyr
