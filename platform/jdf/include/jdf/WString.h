// Text values of the JDF document layer.
//
// WString holds its text as UTF-8. Text given as char const* is taken as 8-bit text in UTF-8
// and kept byte for byte; wide text (wchar_t) is converted to UTF-8. Bytes that are not valid
// UTF-8, or characters that XML 1.0 cannot carry, are replaced only where the text enters the
// document (see Text.h), so a WString itself never loses anything.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace JDF {

class vWString;

class WString {
public:
    WString() = default;
    WString(char const* text);          // 8-bit text; a null pointer gives the empty text
    WString(std::string text);          // 8-bit text
    WString(wchar_t const* text);       // wide text; a null pointer gives the empty text
    explicit WString(int value);        // plain decimal text
    // The items of a list joined by a separator, with a text before and after.
    WString(vWString const& items, WString const& separator, WString const& front = emptyStr,
            WString const& back = emptyStr);

    static WString const emptyStr;
    static WString const blank;

    // The text as bytes in UTF-8 (the 8-bit form of this platform).
    std::string const& getBytes() const { return text_; }
    // Hands the bytes over, leaving this text empty (no copy of a large document).
    std::string releaseBytes() { return std::move(text_); }
    char const* c_str() const { return text_.c_str(); }
    std::wstring wide() const;

    bool equals(WString const& other) const { return text_ == other.text_; }
    bool empty() const { return text_.empty(); }
    std::size_t length() const { return text_.size(); }

    WString operator+(WString const& other) const { return WString(text_ + other.text_); }
    bool operator==(WString const& other) const { return text_ == other.text_; }
    bool operator!=(WString const& other) const { return text_ != other.text_; }
    bool operator<(WString const& other) const { return text_ < other.text_; }

private:
    std::string text_;
};

// A list of texts.
class vWString : public std::vector<WString> {
public:
    using std::vector<WString>::vector;

    void add(WString const& item) { push_back(item); }
    // Zero-based position of the first item equal to text at or after position from, or -1.
    int index(WString const& text, int from = 0) const;
};

// Attribute maps, as used for partition keys.
class MapWString : public std::map<WString, WString> {
public:
    static MapWString const emptyMap;
};

class vint : public std::vector<int> {
public:
    using std::vector<int>::vector;
    void add(int value) { push_back(value); }
};

}  // namespace JDF
