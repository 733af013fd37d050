#include "jdfpackage/Device.h"

#include "Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

// Characters that change how the text around them is shown: bidirectional marks, embeddings,
// overrides and isolates, and the line and paragraph separators.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range kLayoutControls[] = {
    {0x061c, 0x061c}, {0x200e, 0x200f}, {0x2028, 0x202e}, {0x2066, 0x2069},
};

bool isHidden(char32_t c)
{
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) return true;
    for (Range const& r : kLayoutControls) {
        if (c >= r.first && c <= r.last) return true;
    }
    return false;
}

// The code point that starts at text[at] and its length; U+FFFD (length 1) for a byte that does
// not start a valid UTF-8 sequence.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at)
{
    constexpr std::pair<char32_t, std::size_t> invalid{0xfffd, 1};
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (length == 0 || lead > 0xf4 || at + length > text.size()) return invalid;
    char32_t c = lead & (0x7f >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return invalid;
        c = (c << 6) | (byte(at + i) & 0x3f);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return invalid;
    return {c, length};
}

}  // namespace

std::string displayText(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        auto const [c, length] = decode(text, at);
        if (isHidden(c)) {
            shown += ' ';
        } else {
            JDF::detail::appendCodePointUtf8(shown, c);
        }
        at += length;
    }
    return shown;
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
