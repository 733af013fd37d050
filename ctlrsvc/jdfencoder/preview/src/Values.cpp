#include "Values.h"

#include <charconv>
#include <cmath>

#include "jdf/JDFStrings.h"
#include "jdf/Read.h"
#include "Format.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

using Names = JDF::JDFStrings;
using dom::Element;

std::vector<double> numbers(std::string const& text)
{
    std::vector<double> values;
    char const* p = text.data();
    char const* const end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        if (p == end) break;
        double value = 0;
        auto const result = std::from_chars(p, end, value);
        // A NaN is no value at all (an infinity is: JDF writes INF for "as far as it goes").
        if (result.ec != std::errc() || std::isnan(value)) break;
        values.push_back(value);
        p = result.ptr;
    }
    return values;
}

std::vector<std::string> words(std::string const& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t const start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::string_view withoutExtensionPrefix(std::string_view text)
{
    std::string_view const prefix = JDF::kExtensionPrefix;
    if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
    return text;
}

// The value of a GeneralID child with that IDUsage ("" when none).
std::string generalId(Element const* parent, char const* usage)
{
    std::string value;
    bool found = false;
    dom::forEachChild(
        parent,
        [&](Element const* id) {
            if (!found && dom::attribute(id, Names::atr_IDUsage) == usage) {
                value = dom::attribute(id, Names::atr_IDValue);
                found = true;
            }
        },
        Names::elm_GeneralID);
    return value;
}

// The pages of a RunIndex's first item.
Span spanOf(std::string_view runIndex)
{
    Span span;
    std::optional<std::vector<JDF::RunRange>> const items = JDF::parseRunIndex(runIndex);
    if (!items || items->empty()) return span;
    span.first = items->front().first;
    span.last = items->front().last;
    span.known = span.first >= 0;
    return span;
}

std::string pagesText(Span const& span)
{
    if (!span.known) return std::string();
    if (span.last < 0) return grouped(span.first + 1) + " to the end";
    if (span.last == span.first) return "page " + grouped(span.first + 1);
    return grouped(span.first + 1) + " to " + grouped(span.last + 1);
}

void readMediaNames(Element const* media, std::string& name, std::string& colour)
{
    if (media == nullptr) return;
    name = dom::attribute(media, Names::atr_DescriptiveName);
    colour = dom::attribute(media, Names::atr_MediaColorNameDetails);
}

MediaInfo mediaInfo(Element const* media)
{
    MediaInfo info;
    if (media == nullptr) return info;
    readMediaNames(media, info.name, info.colour);
    info.weight = dom::attribute(media, Names::atr_Weight);
    std::vector<double> const d = numbers(dom::attribute(media, Names::atr_Dimension));
    if (d.size() >= 2 && d[0] > 0 && d[1] > 0) {
        info.dimension = {d[0], d[1]};
        info.hasDimension = true;
    }
    return info;
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
