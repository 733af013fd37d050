// Descriptions of the JSON ticket format, generated from the same model definition as the
// reader: a JSON Schema (draft 2020-12) and a settings reference table, both with the default of
// every setting that has one: the value that it reads as while left out, where giving that value
// encodes as leaving the setting out.
#pragma once

#include <string>
#include <vector>

namespace vyr {
namespace tools {

struct SettingDescription {
    std::string record;       // "TicketSettings", "UncategorizedSettings", ...
    std::string key;          // JSON key, e.g. "plexity"
    std::string type;         // "integer", "boolean", "string", "enumeration Plexity", "object MediaSettings", "array of PageRangeSettings"
    std::string accepted;     // for enumerations: "an integer, or Simplex (1), Duplex (2)", then
                              // what values without a name mean ("; 0, 1: no booklet")
    std::string unit;         // for integers: "tenths of a millimetre", "number of copies", ...
    std::string defaultValue; // what leaving the setting out means, as the JSON ticket writes
                              // it: "0", "false", "TopLeft"; empty for texts, records, lists
                              // and the settings of noDefault
    std::string noDefault;    // for a number, boolean or enumeration that has no default: why
                              // ("given, folding added"), as giving the value that it reads as
                              // while left out writes otherwise
};

// Every setting of every record, records in nesting order, values in definition order.
std::vector<SettingDescription> describeSettings();

// The JSON Schema of tickets (draft 2020-12), as formatted JSON text ending in a line break.
std::string ticketJsonSchema();

// The settings reference as a Markdown table, ending in a line break.
std::string settingsReference();

}  // namespace tools
}  // namespace vyr
