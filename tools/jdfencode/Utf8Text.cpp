#include "Utf8Text.h"

#include <algorithm>
#include <iterator>

namespace vyr {
namespace tools {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian wide and fullwidth characters.
constexpr Range kWide[] = {
    {0x1100, 0x115F},    // Hangul Jamo initials
    {0x2329, 0x232A},    // angle brackets
    {0x2E80, 0x303E},    // CJK radicals, CJK symbols and punctuation
    {0x3040, 0xA4CF},    // kana, Bopomofo, Hangul compatibility Jamo, CJK ideographs, Yi
    {0xA960, 0xA97F},    // Hangul Jamo extended
    {0xAC00, 0xD7A3},    // Hangul syllables
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFE10, 0xFE19},    // vertical forms
    {0xFE30, 0xFE6F},    // CJK compatibility forms, small form variants
    {0xFF00, 0xFF60},    // fullwidth forms
    {0xFFE0, 0xFFE6},    // fullwidth signs
    {0x1F300, 0x1F64F},  // pictographs, emoticons
    {0x1F900, 0x1F9FF},  // supplemental pictographs
    {0x20000, 0x2FFFD},  // CJK ideographs beyond the first plane
    {0x30000, 0x3FFFD},
};

// Combining marks and zero-width characters.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},  // combining diacritical marks
    {0x1AB0, 0x1AFF},  // and their extensions
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},  // zero-width space, joiners, marks
    {0x20D0, 0x20FF},  // combining marks for symbols
    {0xFE00, 0xFE0F},  // variation selectors
    {0xFE20, 0xFE2F},  // combining half marks
};

template <std::size_t N>
bool within(Range const (&ranges)[N], char32_t c)
{
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [c](Range const& r) { return c >= r.first && c <= r.last; });
}

std::size_t columnsOf(char32_t c)
{
    if (c < kZeroWidth[0].first) return 1;
    if (within(kZeroWidth, c)) return 0;
    return within(kWide, c) ? 2 : 1;
}

// One character of the text at a byte: its code point and its length in bytes (0 when the bytes
// there are not UTF-8).
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

Decoded decode(std::string_view text, std::size_t at)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t const length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return {0, 0};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // by length: no overlong form
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, length};
}

// The characters of the text from its start, each with its columns and length in bytes, while
// keep(columns so far, this character's columns) holds; the bytes kept.
template <class Keep>
std::size_t scan(std::string_view text, Keep keep)
{
    std::size_t at = 0;
    std::size_t columns = 0;
    while (at < text.size()) {
        Decoded const d = decode(text, at);
        std::size_t const width = d.length == 0 ? 1 : columnsOf(d.codePoint);
        if (!keep(columns, width)) break;
        columns += width;
        at += d.length == 0 ? 1 : d.length;
    }
    return at;
}

}  // namespace

std::optional<std::u32string> codePoints(std::string_view text)
{
    std::u32string points;
    for (std::size_t at = 0; at < text.size();) {
        Decoded const d = decode(text, at);
        if (d.length == 0) return std::nullopt;
        points += d.codePoint;
        at += d.length;
    }
    return points;
}

std::size_t displayWidth(std::string_view text)
{
    std::size_t total = 0;
    scan(text, [&total](std::size_t, std::size_t width) {
        total += width;
        return true;
    });
    return total;
}

std::string_view leadingColumns(std::string_view text, std::size_t columns)
{
    return text.substr(0, scan(text, [columns](std::size_t used, std::size_t width) {
                           return used + width <= columns;
                       }));
}

}  // namespace tools
}  // namespace vyr
