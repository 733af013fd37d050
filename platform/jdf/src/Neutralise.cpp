#include "jdf/Text.h"

namespace JDF {

namespace {

// Characters that steer the text around them: the bidirectional controls and the line and
// paragraph separators.
bool steersText(char32_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string neutralised(std::string_view utf8)
{
    // The conversion replaces invalid UTF-8 and the C0 controls other than tab, line feed and
    // carriage return by U+FFFD already.
    XString wide;
    appendUtf16(wide, utf8.data(), utf8.size());
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        } else if (c < 0x20) {
            c = 0x2400 + c;  // the control picture of the C0 control
        } else if (c == 0x7F) {
            c = 0x2421;
        } else if ((c >= 0x80 && c <= 0x9F) || steersText(c)) {
            c = 0xFFFD;
        }
        appendCodePointUtf8(out, c);
    }
    return out;
}

}  // namespace JDF
