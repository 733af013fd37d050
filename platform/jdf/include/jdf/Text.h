// Text conversion between UTF-8 and the UTF-16 of Xerces, and the neutraliser of text that
// comes from outside (a document, a device) before it is shown to a person.
//
// Conversion to UTF-16 replaces, as the document layer does where text enters a document:
// - a byte sequence that is not valid UTF-8 (a stray continuation byte, a truncated or overlong
//   sequence, an encoded surrogate, a value above U+10FFFF) by one U+FFFD per maximal invalid
//   subsequence, as Unicode recommends;
// - a character that XML 1.0 cannot carry (U+0000 to U+001F except tab, line feed and carriage
//   return; U+FFFE; U+FFFF) by U+FFFD.
// Everything else is kept exactly, so valid UTF-8 text reads back unchanged.
#pragma once

#include <string>
#include <string_view>

#include <xercesc/util/XercesDefs.hpp>

namespace JDF {

using XString = std::basic_string<XMLCh>;

namespace detail {

using JDF::XString;

// Appends the UTF-16 form of UTF-8 text, with the replacements above.
void appendUtf16(XString& out, char const* text, std::size_t length);
XString toUtf16(std::string const& text);

// Appends one code point (at most U+10FFFF, no surrogate) as UTF-8.
void appendCodePointUtf8(std::string& out, char32_t c);

// Appends UTF-16 text as UTF-8; unpaired surrogates become U+FFFD.
void appendUtf8(std::string& out, XMLCh const* text);
std::string toUtf8(XMLCh const* text);

}  // namespace detail

using detail::appendCodePointUtf8;
using detail::appendUtf16;
using detail::appendUtf8;
using detail::toUtf16;
using detail::toUtf8;

// Text from outside made safe to show on a terminal or in a picture: every character that
// controls the output rather than shows itself is replaced, so that the text cannot forge lines,
// move the cursor or turn the surrounding text around. Replaced are the C0 controls (tab, line
// feed and carriage return included) and DEL by the visible stand-ins of U+2400 to U+2421, the
// C1 controls (U+0085 among them), the line and paragraph separators U+2028 and U+2029 and the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) by U+FFFD.
// Invalid UTF-8 becomes U+FFFD as well. Everything else is kept.
std::string neutralised(std::string_view utf8);

}  // namespace JDF
