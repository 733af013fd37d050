// The small text helpers of the rules: attribute values by name, list tokens, UTF-8 for
// messages. Private to the checking library.
#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/sax2/Attributes.hpp>

#include "jdf/Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

using Text = std::u16string;
using TextView = std::u16string_view;

inline TextView view(XMLCh const* text)
{
    return text == nullptr ? TextView() : TextView(text);
}

// The value of the attribute of a namespace URI ("" for none) and local name; null when the
// element has none. (Xerces' own lookup by name fetches every attribute's URI into a buffer
// that it allocates on each call.)
inline XMLCh const* valueOf(xml::Attributes const& attributes, TextView uri, TextView localName)
{
    for (XMLSize_t i = 0, count = attributes.getLength(); i < count; ++i) {
        if (view(attributes.getLocalName(i)) == localName && view(attributes.getURI(i)) == uri)
            return attributes.getValue(i);
    }
    return nullptr;
}

inline std::string utf8(TextView text)
{
    return JDF::toUtf8(Text(text).c_str());
}

inline std::string quoted(TextView text)
{
    return "\"" + utf8(text) + "\"";
}

inline bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

inline bool endsWith(TextView text, TextView end)
{
    return text.size() > end.size() && text.substr(text.size() - end.size()) == end;
}

// The tokens of a list value.
inline std::vector<TextView> tokens(TextView text)
{
    std::vector<TextView> result;
    std::size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !isSpace(text[j])) ++j;
        result.push_back(text.substr(i, j - i));
        i = j;
    }
    return result;
}

inline Text joined(std::vector<TextView> const& parts)
{
    Text text;
    for (TextView part : parts) {
        if (!text.empty()) text += u' ';
        text += part;
    }
    return text;
}

// An integer of a JDF list (INF and -INF included, as the ends of the range of long long);
// values beyond that range are held at its ends.
inline bool parseInteger(TextView token, long long& value)
{
    if (token == u"INF") {
        value = LLONG_MAX;
        return true;
    }
    if (token == u"-INF") {
        value = LLONG_MIN;
        return true;
    }
    std::size_t i = 0;
    bool const negative = !token.empty() && token[0] == u'-';
    if (!token.empty() && (token[0] == u'-' || token[0] == u'+')) ++i;
    if (i == token.size()) return false;
    unsigned long long magnitude = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < u'0' || token[i] > u'9') return false;
        unsigned const digit = static_cast<unsigned>(token[i] - u'0');
        magnitude = magnitude > (ULLONG_MAX - digit) / 10 ? ULLONG_MAX : magnitude * 10 + digit;
    }
    if (negative) {
        value = magnitude > static_cast<unsigned long long>(LLONG_MAX)
                    ? LLONG_MIN
                    : -static_cast<long long>(magnitude);
    } else {
        value = magnitude > static_cast<unsigned long long>(LLONG_MAX)
                    ? LLONG_MAX
                    : static_cast<long long>(magnitude);
    }
    return true;
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
