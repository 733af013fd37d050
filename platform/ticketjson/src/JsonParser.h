// The ticket reader's own JSON parser: strict RFC 8259 JSON exactly as the JSON library reads
// it, for the common case only. It delivers the same events in the same order as the library's
// SAX parser, with every scalar already classified as the library classifies it (an integer
// without a sign that fits 64 bits is unsigned, one with a sign that fits is signed, any other
// number a double). On anything it is not sure of (a syntax error, a byte order mark, invalid
// UTF-8, a number from_chars does not take whole) it gives up, and the caller starts again
// with the library, whose messages are the ones a person sees. It keeps its nesting in a
// vector, never on the call stack.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace tools {

// A value that is not an object or an array, or the opening of one (for the messages that
// refuse it).
struct JsonScalar {
    enum class Kind : unsigned char { Null, Boolean, Integer, Unsigned, Float, String, Object, Array };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsignedValue = 0;
    double floating = 0;
    std::string_view text;  // a string's characters, valid while the event lasts
};

// The bytes that stand for themselves in a string: ASCII other than controls, '"' and '\\'.
struct PlainStringBytes {
    bool plain[256];
    constexpr PlainStringBytes() : plain()
    {
        for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    }
    constexpr bool operator[](unsigned char c) const { return plain[c]; }
};
inline constexpr PlainStringBytes kPlainStringBytes{};

// Reads text into handler's events: open(bool array), close(), key(std::string_view) and
// scalar(JsonScalar const&); views are valid during the call only. True when the text was one
// JSON value with nothing but blanks after it; false when the parser gave up (the handler may
// have had part of the events). What the handler throws goes through.
template <typename Handler>
class JsonParser {
public:
    JsonParser(std::string_view text, Handler& handler)
        : at_(text.data()), end_(text.data() + text.size()), handler_(handler)
    {
    }

    bool parse()
    {
        // What is open, innermost last: true for an object, false for an array.
        std::vector<bool> nesting;
        skipBlanks();
        for (;;) {
            // A value.
            if (at_ == end_) return false;
            char const c = *at_;
            if (c == '{' || c == '[') {
                bool const array = c == '[';
                ++at_;
                handler_.open(array);
                skipBlanks();
                if (at_ != end_ && *at_ == (array ? ']' : '}')) {
                    ++at_;
                    handler_.close();
                } else {
                    nesting.push_back(!array);
                    if (!array && !readKey()) return false;
                    continue;
                }
            } else if (!readScalar()) {
                return false;
            }
            // After a value: the next one, the end of the objects and arrays it closes, or the
            // end of the text.
            for (;;) {
                skipBlanks();
                if (nesting.empty()) return at_ == end_;
                if (at_ == end_) return false;
                bool const object = nesting.back();
                if (*at_ == ',') {
                    ++at_;
                    skipBlanks();
                    if (object && !readKey()) return false;
                    break;
                }
                if (*at_ != (object ? '}' : ']')) return false;
                ++at_;
                nesting.pop_back();
                handler_.close();
            }
        }
    }

private:
    void skipBlanks()
    {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }

    // A key and its colon, with the blanks after them.
    bool readKey()
    {
        std::string_view name;
        if (at_ == end_ || *at_ != '"' || !readString(name)) return false;
        skipBlanks();
        if (at_ == end_ || *at_ != ':') return false;
        ++at_;
        handler_.key(name);
        skipBlanks();
        return true;
    }

    bool readScalar()
    {
        JsonScalar value;
        char const c = *at_;
        if (c == '"') {
            value.kind = JsonScalar::Kind::String;
            if (!readString(value.text)) return false;
        } else if (c == 't' || c == 'f' || c == 'n') {
            std::string_view const word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            if (static_cast<std::size_t>(end_ - at_) < word.size() ||
                std::string_view(at_, word.size()) != word) {
                return false;
            }
            at_ += word.size();
            value.kind = c == 'n' ? JsonScalar::Kind::Null : JsonScalar::Kind::Boolean;
            value.boolean = c == 't';
        } else if (!readNumber(value)) {
            return false;
        }
        handler_.scalar(value);
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Digits from at_; false when there is none.
    bool readDigits()
    {
        char const* const first = at_;
        while (at_ != end_ && isDigit(*at_)) ++at_;
        return at_ != first;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool readNumber(JsonScalar& value)
    {
        char const* const first = at_;
        bool const negative = *at_ == '-';
        if (negative) ++at_;
        if (at_ == end_ || !isDigit(*at_)) return false;
        if (*at_ == '0') {
            ++at_;
        } else {
            readDigits();
        }
        char const* const integerEnd = at_;
        bool whole = true;
        if (at_ != end_ && *at_ == '.') {
            ++at_;
            if (!readDigits()) return false;
            whole = false;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (!readDigits()) return false;
            whole = false;
        }
        if (whole && wholeNumber(first + (negative ? 1 : 0), integerEnd, negative, value)) {
            return true;
        }
        // A fraction, an exponent, or an integer beyond 64 bits: a double, as the library reads
        // it with strtod; from_chars rounds alike. It refuses what is beyond a double, as the
        // library does, and what underflows, which is left to the library.
        double d = 0;
        auto const [end, error] = std::from_chars(first, at_, d);
        if (error != std::errc() || end != at_) return false;
        value.kind = JsonScalar::Kind::Float;
        value.floating = d;
        return true;
    }

    // The digits [first, last) as an unsigned, or with the sign as a signed integer, when they
    // fit in 64 bits.
    static bool wholeNumber(char const* first, char const* last, bool negative, JsonScalar& value)
    {
        std::uint64_t magnitude = 0;
        for (char const* p = first; p != last; ++p) {
            auto const digit = static_cast<std::uint64_t>(*p - '0');
            if (magnitude > (UINT64_MAX - digit) / 10) return false;
            magnitude = magnitude * 10 + digit;
        }
        if (!negative) {
            value.kind = JsonScalar::Kind::Unsigned;
            value.unsignedValue = magnitude;
            return true;
        }
        constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
        if (magnitude > kMostNegative) return false;
        value.kind = JsonScalar::Kind::Integer;
        value.integer =
            magnitude == kMostNegative ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
        return true;
    }

    // A string from its opening quote at at_: its characters are a view of the text when it
    // has no escape, else of buffer_.
    bool readString(std::string_view& out)
    {
        char const* const first = ++at_;
        bool escaped = false;
        while (at_ != end_) {
            // A run of plain characters at once.
            char const* const run = at_;
            while (at_ != end_ && kPlainStringBytes[static_cast<unsigned char>(*at_)]) ++at_;
            if (escaped) buffer_.append(run, at_);
            if (at_ == end_) break;
            auto const c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                if (escaped) {
                    out = buffer_;
                } else {
                    out = std::string_view(first, static_cast<std::size_t>(at_ - first));
                }
                ++at_;
                return true;
            }
            if (c == '\\') {
                if (!escaped) buffer_.assign(first, at_);
                escaped = true;
                if (!readEscape()) return false;
                continue;
            }
            // Beyond ASCII, or a control character, which no UTF-8 sequence begins with.
            char const* const start = at_;
            if (!skipUtf8()) return false;
            if (escaped) buffer_.append(start, at_);
        }
        return false;
    }

    // One well-formed UTF-8 sequence of two to four bytes (RFC 3629: no overlong forms, no
    // surrogates, nothing beyond U+10FFFF).
    bool skipUtf8()
    {
        auto byte = [this](std::size_t i) { return static_cast<unsigned char>(at_[i]); };
        auto const lead = byte(0);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end_ - at_) < length) return false;
        if (byte(1) < low || byte(1) > high) return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
        }
        at_ += length;
        return true;
    }

    // Four hex digits after "\u" at at_.
    bool readHex4(char32_t& unit)
    {
        if (end_ - at_ < 6 || at_[0] != '\\' || at_[1] != 'u') return false;
        unit = 0;
        for (int i = 2; i < 6; ++i) {
            char const h = at_[i];
            unit <<= 4;
            if (isDigit(h)) {
                unit |= static_cast<char32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                unit |= static_cast<char32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                unit |= static_cast<char32_t>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        at_ += 6;
        return true;
    }

    // An escape at at_, its character appended to buffer_.
    bool readEscape()
    {
        if (end_ - at_ < 2) return false;
        char const kind = at_[1];
        char plain = 0;
        switch (kind) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': break;
        default: return false;
        }
        if (kind != 'u') {
            buffer_ += plain;
            at_ += 2;
            return true;
        }
        char32_t c = 0;
        if (!readHex4(c) || (c >= 0xDC00 && c <= 0xDFFF)) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            char32_t low = 0;
            if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(c);
        return true;
    }

    void appendUtf8(char32_t c)
    {
        auto put = [this](char32_t bits) { buffer_ += static_cast<char>(bits); };
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }

    char const* at_;
    char const* end_;
    Handler& handler_;
    std::string buffer_;  // the characters of a string with escapes
};

}  // namespace tools
}  // namespace vyr
