// The values of the document's attributes as the preview reads them: numbers, words, run
// indexes, GeneralIDs and media.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Dom.h"
#include "jdfpreview/PreviewModel.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

// The numbers at the start of a list of numbers, up to the first that is none or NaN.
std::vector<double> numbers(std::string const& text);
// The words of a list of names.
std::vector<std::string> words(std::string const& text);
std::string_view withoutExtensionPrefix(std::string_view text);
// The value of a GeneralID child with that IDUsage ("" when none).
std::string generalId(dom::Element const* parent, char const* usage);

struct Span {
    bool known = false;
    long long first = 0;
    long long last = 0;  // negative: counted from the end, -1 is the last page
};

// The pages of a RunIndex's first item.
Span spanOf(std::string_view runIndex);
// "1 to 2", "3 to the end", "page 4"; "" when unknown.
std::string pagesText(Span const& span);

struct MediaInfo {
    std::string name;
    std::string colour;
    std::string weight;
    Size dimension;
    bool hasDimension = false;
};

MediaInfo mediaInfo(dom::Element const* media);
// Of a media (none when null) only its name and colour, as mediaInfo reads them.
void readMediaNames(dom::Element const* media, std::string& name, std::string& colour);

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
