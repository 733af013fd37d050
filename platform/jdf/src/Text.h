// Text conversion between the layer's UTF-8 texts and the DOM's UTF-16, and the escaping of
// the written document. Private to the JDF document layer.
//
// Replacement rules, applied where text enters the document:
// - a byte sequence that is not valid UTF-8 (a stray continuation byte, a truncated or overlong
//   sequence, an encoded surrogate, a value above U+10FFFF) becomes one U+FFFD per maximal
//   invalid subsequence, as Unicode recommends;
// - a character that XML 1.0 cannot carry (U+0000 to U+001F except tab, line feed and carriage
//   return; U+FFFE; U+FFFF) becomes U+FFFD.
// Everything else is kept exactly, so valid UTF-8 text reads back unchanged.
#pragma once

#include <string>

#include <xercesc/util/XercesDefs.hpp>

namespace JDF {
namespace detail {

using XString = std::basic_string<XMLCh>;

// Appends the UTF-16 form of UTF-8 text, with the replacements above.
void appendUtf16(XString& out, char const* text, std::size_t length);
XString toUtf16(std::string const& text);

// Appends one code point (at most U+10FFFF, no surrogate) as UTF-8.
void appendCodePointUtf8(std::string& out, char32_t c);

// Appends UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
void appendUtf8(std::string& out, XMLCh const* text);
std::string toUtf8(XMLCh const* text);

// Appends UTF-16 text as UTF-8 escaped for an attribute value in double quotes (&, <, >, " and
// tab, line feed and carriage return as character references, so that they read back as
// they are) or for character data (&, <, > and carriage return).
void appendEscapedAttribute(std::string& out, XMLCh const* text);
void appendEscapedText(std::string& out, XMLCh const* text);

}  // namespace detail
}  // namespace JDF
