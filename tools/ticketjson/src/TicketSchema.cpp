/*
 * Builds the JSON schema and the Markdown reference of a ticket from one table, so both name the
 * same keys. The first call of records() expands the TS_RECORDS and TS_FIELDS_ macros into that
 * static table, where a field holds its description beside its schema fragment. ticketJsonSchema()
 * assembles the fragments, while describeSettings() flattens the descriptions that
 * settingsReference() prints. Fragments point to "#/$defs/<name>", so a name used there must match
 * a key that ticketJsonSchema() puts into "$defs".
 */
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
    // For "a::b::Item" rfind gives 4, and skipping the two colons leaves "Item".
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Enumerators A = 0 and B = 1 give "an integer, or A (0), B (1)"; without enumerators it stays "an
// integer".
std::string acceptedText(model::Enumeration const& e)
{
    std::string text = "an integer";
    if (e.enumerators.empty()) return text;
    text += ", or ";
    for (std::size_t i = 0; i < e.enumerators.size(); ++i) {
        if (i != 0) text += ", ";
        text += std::string(e.enumerators[i].name) + " (" + std::to_string(e.enumerators[i].value) + ")";
    }
    return text;
}

struct Field {
    // Its record name stays empty until records() fills it in.
    SettingDescription description;
    ordered_json schema;
};

// T is unused here, but TD_FIELD_ calls every kind with the same template and argument list.
template <typename T>
Field describeInt(char const* name, char const*)
{
    return {{"", model::jsonKey(name), "integer", ""}, {{"$ref", "#/$defs/int"}}};
}
template <typename T>
Field describeBool(char const* name, char const*)
{
    return {{"", model::jsonKey(name), "boolean", ""}, {{"type", "boolean"}}};
}
template <typename T>
Field describeText(char const* name, char const*)
{
    return {{"", model::jsonKey(name), "string", ""}, {{"type", "string"}}};
}
template <typename T>
Field describeEnum(char const* name, char const*)
{
    model::Enumeration const& e = model::enumeration<T>();
    // Resolves only if model::allEnumerations() lists this enumeration too, as "$defs" is filled
    // from there.
    return {{"", model::jsonKey(name), std::string("enumeration ") + e.name, acceptedText(e)},
            {{"$ref", std::string("#/$defs/") + e.name}}};
}
template <typename T>
Field describeRecord(char const* name, char const* type)
{
    std::string record = shortName(type);
    return {{"", model::jsonKey(name), "object " + record, ""}, {{"$ref", "#/$defs/" + record}}};
}
template <typename T>
Field describeList(char const* name, char const* type)
{
    std::string record = shortName(type);
    // The doubled braces matter: {{"$ref", x}} becomes a JSON object, {"$ref", x} an array of two
    // strings.
    return {{"", model::jsonKey(name), "array of " + record, ""},
            {{"type", "array"}, {"items", {{"$ref", "#/$defs/" + record}}}}};
}

struct Record {
    std::string name;
    std::vector<Field> fields;
};

// TD_FIELD_(Int, int, Size) appends describeInt<int>("Size", "int"). It needs a local named
// record, which TD_RECORD_ supplies, and a describe function for each Kind.
#define TD_FIELD_(Kind, Type, Name) record.fields.push_back(describe##Kind<Type>(#Name, #Type));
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
        // The list is reversed because ticketJsonSchema() takes the front record as the root, so
        // TicketSettings must come last in TS_RECORDS.
        TS_RECORDS(TD_RECORD_)
        std::reverse(records.begin(), records.end());
        for (Record& r : records) {
            for (Field& f : r.fields) f.description.record = r.name;
        }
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
    // Shared by int fields and enumerations, it limits them to what a C++ int can hold.
    defs["int"] = {{"type", "integer"}, {"minimum", INT_MIN}, {"maximum", INT_MAX}};
    for (model::Enumeration const* e : model::allEnumerations()) {
        ordered_json names = ordered_json::array();
        for (model::Enumerator const& en : e->enumerators) names.push_back(en.name);
        ordered_json def = {{"description", std::string(e->name) + ": " + acceptedText(*e)}};
        if (names.empty()) {
            // With no names to offer, the integer is the only alternative. Draft 2020-12 lets
            // "$ref" stand beside "description".
            def["$ref"] = "#/$defs/int";
        } else {
            def["anyOf"] = ordered_json::array({{{"$ref", "#/$defs/int"}}, {{"enum", names}}});
        }
        defs[e->name] = def;
    }
    for (Record const& r : records()) {
        // The root's fields go into the top-level properties below, not into "$defs".
        if (r.name == "TicketSettings") continue;
        ordered_json properties = ordered_json::object();
        for (Field const& f : r.fields) properties[f.description.key] = f.schema;
        defs[r.name] = {{"type", "object"}, {"properties", properties}, {"additionalProperties", false}};
    }
    ordered_json properties = ordered_json::object();
    // Must be declared, since "additionalProperties" is false and would otherwise reject a ticket
    // that names its schema.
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

// Fields without an accepted text, all but enumerations, get a blank last cell.
std::string settingsReference()
{
    std::string text = "| record | key | type | accepted values |\n|---|---|---|---|\n";
    for (SettingDescription const& s : describeSettings()) {
        text += "| " + s.record + " | " + s.key + " | " + s.type + " | " + s.accepted + " |\n";
    }
    return text;
}

}  // namespace tools
}  // namespace vyr
