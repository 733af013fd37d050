// The page's files (page/*), embedded into the library when it is built (Embed.cmake), so that
// the server serves them itself and the page fetches nothing from elsewhere.
#pragma once

#include <cstddef>
#include <string_view>

namespace vyr {
namespace tools {
namespace workbench {

struct PageFile {
    char const* name;  // "index.html"
    std::string_view body;
};

extern PageFile const kPageFiles[];
extern std::size_t const kPageFileCount;

}  // namespace workbench
}  // namespace tools
}  // namespace vyr
