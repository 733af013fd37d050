/*
 * Converts between UTF-8 and the UTF-16 strings of Xerces, and supplies the escape tables for
 * writing XML. Towards UTF-16, invalid bytes and characters that XML forbids become U+FFFD, so the
 * conversion does not fail. Towards UTF-8, TextSink writes through a buffer and looks up each
 * ASCII character in the table it is given. What it holds reaches the target string only with a
 * flush, so one has to follow the last write.
 */
#include "Text.h"

#include <array>
#include <utility>

namespace JDF {
namespace detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Covers the forbidden controls and the two noncharacters. Surrogates are not tested, because the
// decoder in appendUtf16 does not let them through.
bool allowedInXml(char32_t c)
{
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

void appendCodePoint(XString& out, char32_t c)
{
    if (!allowedInXml(c)) c = kReplacement;
    if (c < 0x10000) {
        out.push_back(static_cast<XMLCh>(c));
    } else {
        // U+1F600 becomes 0xF600 after the subtraction; its upper ten bits give 0xD83D and its
        // lower ten 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<XMLCh>(0xD800 + (c >> 10)));
        out.push_back(static_cast<XMLCh>(0xDC00 + (c & 0x3FF)));
    }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Escapes of ASCII characters, by character: empty for a character written as it is.
constexpr std::string_view escapeOf(char c, bool attribute)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    // Escaped in text as well as in attributes, since an XML parser turns a literal carriage
    // return into a line feed.
    case '\r': return "&#13;";
    case '"': return attribute ? "&quot;" : "";
    // In an attribute value a literal tab or line feed would be read back as a space; in text both
    // survive unescaped.
    case '\t': return attribute ? "&#9;" : "";
    case '\n': return attribute ? "&#10;" : "";
    default: return "";
    }
}

// Expands to one entry for each index, so the table can be subscripted by the character itself.
template <bool Attribute, std::size_t... I>
constexpr Escapes makeEscapes(std::index_sequence<I...>)
{
    return {{escapeOf(static_cast<char>(I), Attribute)...}};
}

// The UTF-8 form of a code point (at most U+10FFFF) into out; gives its length.
std::size_t encodeUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    // U+20AC takes this branch and becomes the bytes E2 82 AC.
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace

void appendCodePointUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, encodeUtf8(c, bytes));
}

// All entries are empty, so ASCII passes through unchanged.
Escapes const kNoEscapes{};
Escapes const kAttributeEscapes = makeEscapes<true>(std::make_index_sequence<0x80>());
Escapes const kTextEscapes = makeEscapes<false>(std::make_index_sequence<0x80>());

// Reads up to the terminating 0; a null pointer writes nothing.
void TextSink::putUtf8(XMLCh const* text, Escapes const& escapes)
{
    if (text == nullptr) return;
    // ASCII written as it is goes through a local cursor (a store through at_ would make the
    // compiler read at_ again after every character).
    char* o = at_;
    for (XMLCh const* p = text; *p != 0; ++p) {
        char32_t c = *p;
        if (c < 0x80 && escapes[c].empty()) {
            if (o == end()) {
                at_ = o;
                flush();
                o = at_;
            }
            *o++ = static_cast<char>(c);
            continue;
        }
        // put continues at at_, so the local cursor is stored before the call and fetched again
        // after it.
        at_ = o;
        if (c < 0x80) {
            put(escapes[c]);
        } else {
            // Looking at p[1] stays within the string: at its end this is the terminating 0, which
            // is no low surrogate. A surrogate without its partner becomes U+FFFD.
            if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
                ++p;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                c = kReplacement;
            }
            char bytes[4];
            put(std::string_view(bytes, encodeUtf8(c, bytes)));
        }
        o = at_;
    }
    at_ = o;
}

// Works by length, so a zero byte does not end the text; like other forbidden controls it is
// replaced.
void appendUtf16(XString& out, char const* text, std::size_t length)
{
    auto const* s = reinterpret_cast<unsigned char const*>(text);
    std::size_t i = 0;
    while (i < length) {
        unsigned char b = s[i];
        if (b >= 0x20 && b < 0x80) {
            // A run of printable ASCII, copied in one go.
            std::size_t j = i + 1;
            while (j < length && s[j] >= 0x20 && s[j] < 0x80) ++j;
            std::size_t const at = out.size();
            out.resize(at + (j - i));
            XMLCh* o = &out[at];
            for (; i != j; ++i) *o++ = s[i];
            continue;
        }
        if (b < 0x80) {
            appendCodePoint(out, b);
            ++i;
            continue;
        }
        // Expected length and the allowed range of the second byte (excludes overlong forms,
        // surrogates and values above U+10FFFF).
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            c = b & 0x0F;
            // The narrower bounds apply to the second byte alone: E0 80 would start an overlong
            // form, and ED A0 a surrogate.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            appendCodePoint(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t k = 0; k < need; ++k, ++j) {
            if (j >= length) {
                ok = false;
                break;
            }
            unsigned char t = s[j];
            bool inRange = (k == 0) ? (t >= lo && t <= hi) : isContinuation(t);
            if (!inRange) {
                // j stays on the offending byte, which is then read again as the start of a new
                // character: E2 82 41 gives U+FFFD followed by "A".
                ok = false;
                break;
            }
            c = (c << 6) | (t & 0x3F);
        }
        appendCodePoint(out, ok ? c : kReplacement);
        i = j;  // a maximal invalid subsequence is consumed as one replacement
    }
}

XString toUtf16(std::string const& text)
{
    XString out;
    // Enough for the whole result: a character takes at least as many UTF-8 bytes as UTF-16 units,
    // and a replacement consumes at least one byte.
    out.reserve(text.size());
    appendUtf16(out, text.data(), text.size());
    return out;
}

void appendUtf8(std::string& out, XMLCh const* text)
{
    TextSink sink(out);
    sink.putUtf8(text, kNoEscapes);
    sink.flush();
}

std::string toUtf8(XMLCh const* text)
{
    std::string out;
    appendUtf8(out, text);
    return out;
}

}  // namespace detail
}  // namespace JDF
