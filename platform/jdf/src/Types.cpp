/*
 * Formats doubles, and lists of doubles or integers, as text with one space between items. The
 * double list passes each item through the scalar formatter, so both spell a number alike, and an
 * empty list gives an empty text.
 */
#include <charconv>
#include <cmath>

#include "jdf/JDFTypes.h"

namespace JDF {

WString FormatNumber(double value)
{
    if (std::isnan(value)) return WString("NaN");
    if (std::isinf(value)) return WString(value > 0 ? "INF" : "-INF");
    if (value == 0) value = 0;  // no "-0"
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // at most 24 characters, and no terminator.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return WString(std::string(buffer, result.ptr));
}

void JDFNumList::Scale(double factor)
{
    for (double& v : values_) v *= factor;
}

WString JDFNumList::GetString() const
{
    std::string text;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i != 0) text.push_back(' ');
        text += FormatNumber(values_[i]).getBytes();
    }
    return WString(std::move(text));
}

WString JDFIntegerList::GetString() const
{
    std::string text;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i != 0) text.push_back(' ');
        text += std::to_string(values_[i]);
    }
    return WString(std::move(text));
}

}  // namespace JDF
