/*
 * Builds UTF-8 text from narrow, wide, integer and list input, and decodes it back to wide
 * characters. Both directions go one code point per wchar_t and put U+FFFD in place of input they
 * reject.
 */
#include <cwchar>

#include "jdf/WString.h"

#include "Text.h"

namespace JDF {

WString const WString::emptyStr;
WString const WString::blank(" ");
MapWString const MapWString::emptyMap;

WString::WString(char const* text) : text_(text != nullptr ? text : "") {}

WString::WString(std::string text) : text_(std::move(text)) {}

WString::WString(wchar_t const* text)
{
    if (text == nullptr) return;
    for (; *text != 0; ++text) {
        // A negative wchar_t becomes a huge unsigned value here, so the range test below replaces
        // it as well.
        auto c = static_cast<char32_t>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        detail::appendCodePointUtf8(text_, c);
    }
}

WString::WString(int value) : text_(std::to_string(value)) {}

// Front and back are written even when there are no items; separators go only between items.
WString::WString(vWString const& items, WString const& separator, WString const& front,
                 WString const& back)
{
    text_ = front.text_;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) text_ += separator.text_;
        text_ += items[i].text_;
    }
    text_ += back.text_;
}

std::wstring WString::wide() const
{
    std::wstring out;
    auto const* s = reinterpret_cast<unsigned char const*>(text_.data());
    std::size_t n = text_.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = s[i];
        char32_t c;
        std::size_t len;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else { out.push_back(L'\xFFFD'); ++i; continue; }
        // A sequence cut off by the end of the text yields one U+FFFD and ends the loop, which
        // keeps s[i + k] inside the text.
        if (i + len > n) { out.push_back(L'\xFFFD'); break; }
        // For E2 82 AC, c starts as 0x02, becomes 0x82, then 0x20AC.
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (s[i + k] & 0x3F);
        out.push_back(static_cast<wchar_t>(c));
        i += len;
    }
    return out;
}

int vWString::index(WString const& text, int from) const
{
    for (std::size_t i = from < 0 ? 0 : static_cast<std::size_t>(from); i < size(); ++i) {
        if ((*this)[i] == text) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace JDF
