// UTF-8 text as the device modes send and show it: its code points, and the columns of a
// terminal that it takes (by a small table of its own, since wcwidth depends on the locale and
// the tool may run in the C locale).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vyr {
namespace tools {

// The code points of UTF-8 text; nothing when the text is not UTF-8 (a stray, truncated or
// overlong sequence, an encoded surrogate, a value above U+10FFFF).
std::optional<std::u32string> codePoints(std::string_view text);

// The columns that text takes: East Asian wide and fullwidth characters two, combining marks and
// zero-width characters none, every other character (and every byte that is not UTF-8) one.
std::size_t displayWidth(std::string_view text);

// The longest start of the text, of whole characters, that takes at most columns columns.
std::string_view leadingColumns(std::string_view text, std::size_t columns);

}  // namespace tools
}  // namespace vyr
