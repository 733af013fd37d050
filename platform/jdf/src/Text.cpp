#include "Text.h"

#include <array>
#include <utility>

namespace JDF {
namespace detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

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
        c -= 0x10000;
        out.push_back(static_cast<XMLCh>(0xD800 + (c >> 10)));
        out.push_back(static_cast<XMLCh>(0xDC00 + (c & 0x3FF)));
    }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Escapes of ASCII characters, by character: null for a character written as it is.
constexpr char const* escapeOf(char c, bool attribute)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '\r': return "&#13;";
    case '"': return attribute ? "&quot;" : nullptr;
    case '\t': return attribute ? "&#9;" : nullptr;
    case '\n': return attribute ? "&#10;" : nullptr;
    default: return nullptr;
    }
}

template <bool Attribute, std::size_t... I>
constexpr std::array<char const*, 0x80> makeEscapes(std::index_sequence<I...>)
{
    return {{escapeOf(static_cast<char>(I), Attribute)...}};
}

constexpr auto kNoEscapes = std::array<char const*, 0x80>{};
constexpr auto kAttributeEscapes = makeEscapes<true>(std::make_index_sequence<0x80>());
constexpr auto kTextEscapes = makeEscapes<false>(std::make_index_sequence<0x80>());

void appendUtf8With(std::string& out, XMLCh const* text,
                    std::array<char const*, 0x80> const& escapes)
{
    if (text == nullptr) return;
    XMLCh const* p = text;
    while (*p != 0) {
        // A run of ASCII characters that need no escape, copied in one go.
        XMLCh const* q = p;
        while (*q != 0 && *q < 0x80 && escapes[*q] == nullptr) ++q;
        if (q != p) {
            std::size_t const at = out.size();
            out.resize(at + static_cast<std::size_t>(q - p));
            char* o = &out[at];
            for (; p != q; ++p) *o++ = static_cast<char>(*p);
            continue;
        }
        char32_t c = *p;
        if (c < 0x80) {
            out += escapes[c];
            ++p;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        ++p;
        appendCodePointUtf8(out, c);
    }
}

}  // namespace

void appendCodePointUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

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
    out.reserve(text.size());
    appendUtf16(out, text.data(), text.size());
    return out;
}

void appendUtf8(std::string& out, XMLCh const* text) { appendUtf8With(out, text, kNoEscapes); }

std::string toUtf8(XMLCh const* text)
{
    std::string out;
    appendUtf8(out, text);
    return out;
}

void appendEscapedAttribute(std::string& out, XMLCh const* text)
{
    appendUtf8With(out, text, kAttributeEscapes);
}

void appendEscapedText(std::string& out, XMLCh const* text)
{
    appendUtf8With(out, text, kTextEscapes);
}

}  // namespace detail
}  // namespace JDF
