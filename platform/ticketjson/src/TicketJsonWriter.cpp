// The JSON ticket of a TicketSettings, generated from the model definition like the reader: keys
// in the model's order (the schema's), present values only, enumerations by name where the value
// has one, else as the integer.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ticketjson/TicketJson.h"
#include "ticketsettingsi/SettingsModel.h"
#include "ticketsettingsi/TicketSettingsModel.def"

namespace vyr {
namespace tools {

namespace {

using namespace iface;
using namespace iface::ticketsettingsi;

constexpr char kIndent[] = "  ";
// What the writer hands to its sink at a time.
constexpr std::size_t kBlock = std::size_t{1} << 16;

// Whether a record holds a value: its has accessor where it has one (PageNumberSettings has
// none: all its values are always defined).
template <typename Record, typename Has>
auto holds(Record const& record, Has has, int) -> decltype(has(record))
{
    return has(record);
}
template <typename Record, typename Has>
bool holds(Record const&, Has, long)
{
    return true;
}

void appendString(std::string& out, std::string const& text)
{
    static char const kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // the start of the characters that need no escape
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\r') {
            out += "\\r";
        } else {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    out.append(text, plain, std::string::npos);
    out += '"';
}

std::string quotedKey(char const* name)
{
    std::string text;
    appendString(text, model::jsonKey(name));
    return text + ": ";
}

class JsonWriter {
public:
    explicit JsonWriter(std::function<void(std::string_view)> const& sink) : sink_(sink) {}

    std::string text;

    // Hands what is written so far to the sink once it is a block.
    void flush(bool always)
    {
        if (!always && text.size() < kBlock) return;
        sink_(text);
        text.clear();
    }

    // Opens an object (or array) as the value of the member just named.
    void open(char bracket)
    {
        text += bracket;
        first_ = true;
        ++depth_;
    }
    void close(char bracket)
    {
        --depth_;
        if (!first_ && compact_ == 0) newline();
        text += bracket;
        first_ = false;
    }
    // The key of a value, as "\"key\": " (made once per value of the model).
    void key(std::string const& quoted)
    {
        item();
        text += quoted;
    }
    void item()
    {
        if (!first_) text += compact_ != 0 ? ", " : ",";
        flush(false);
        if (compact_ == 0) newline();
        first_ = false;
    }

    void value(int number) { text += std::to_string(number); }
    void value(bool flag) { text += flag ? "true" : "false"; }
    void value(std::string const& string) { appendString(text, string); }
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
    void value(E e)
    {
        int const number = static_cast<int>(e);
        if (model::Enumerator const* enumerator = model::enumeration<E>().withValue(number)) {
            appendString(text, enumerator->name);
        } else {
            value(number);
        }
    }
    template <typename Record>
    void record(Record const& r);
    template <typename Record>
    void value(std::vector<Record> const& items)
    {
        open('[');
        for (Record const& r : items) {
            item();
            ++compact_;
            record(r);
            --compact_;
        }
        close(']');
    }

private:
    void newline()
    {
        text += '\n';
        for (int i = 0; i < depth_; ++i) text += kIndent;
    }

    std::function<void(std::string_view)> const& sink_;
    int depth_ = 0;
    int compact_ = 0;  // inside an item of a list: written on one line
    bool first_ = true;
};

#define TW_WRITE_Int(Type, Name) value(r.get##Name());
#define TW_WRITE_Bool TW_WRITE_Int
#define TW_WRITE_Text TW_WRITE_Int
#define TW_WRITE_Enum TW_WRITE_Int
#define TW_WRITE_Record(Type, Name) record(r.get##Name());
#define TW_WRITE_List TW_WRITE_Int
#define TW_FIELD_(Kind, Type, Name)                                                                  \
    if (holds(r, [](auto const& held) -> decltype(held.has##Name()) { return held.has##Name(); },  \
              0)) {                                                                                  \
        static std::string const quoted = quotedKey(#Name);                                          \
        key(quoted);                                                                                 \
        TW_WRITE_##Kind(Type, Name)                                                                  \
    }
#define TW_RECORD_(ns, RecordName)                                                                   \
    template <>                                                                                      \
    void JsonWriter::record(ns::RecordName const& r)                                                 \
    {                                                                                                \
        open('{');                                                                                   \
        TS_FIELDS_##RecordName(TW_FIELD_) close('}');                                                \
    }
TS_RECORDS(TW_RECORD_)
#undef TW_RECORD_
#undef TW_FIELD_

}  // namespace

void writeTicketJson(TicketSettings const& ticket, std::function<void(std::string_view)> const& sink)
{
    JsonWriter writer(sink);
    writer.record(ticket);
    writer.text += '\n';
    writer.flush(true);
}

std::string writeTicketJson(TicketSettings const& ticket)
{
    std::string text;
    writeTicketJson(ticket, [&text](std::string_view block) { text += block; });
    return text;
}

}  // namespace tools
}  // namespace vyr
