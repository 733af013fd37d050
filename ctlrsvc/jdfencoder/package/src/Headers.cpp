/*
 * Checks the values that go into a package's headers and appends them to the header text. Nothing
 * is escaped on writing: a quote or line break in a value would end its parameter or line early,
 * so a value has to pass the check for its kind first.
 */
#include "Headers.h"

#include <algorithm>
#include <cstring>

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

namespace {

constexpr std::size_t kMaxBoundaryLength = 70;

// Works for signed and unsigned char alike: a byte from 0x80 up is either negative or above 0x7e.
bool isVisibleAscii(char c) { return c > ' ' && c < 0x7f; }

bool isTokenChar(char c)
{
    return isVisibleAscii(c) && std::strchr("()<>@,;:\\\"/[]?=", c) == nullptr;
}

// std::strchr finds the terminating zero too, so a zero is refused first.
bool isBoundaryChar(char c)
{
    return c != '\0' && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("'()+_,-./:=? ", c) != nullptr);
}

bool isToken(std::string const& text, std::size_t from, std::size_t to)
{
    return from < to && std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                                    text.begin() + static_cast<std::ptrdiff_t>(to), isTokenChar);
}

}  // namespace

bool isContentId(std::string const& id)
{
    return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
        return isVisibleAscii(c) && std::strchr("\"\\<>", c) == nullptr;
    });
}

bool isMediaType(std::string const& type)
{
    // The first slash separates. A second one is no token character, so a/b/c is refused, as is
    // /pdf with its empty type.
    std::size_t const slash = type.find('/');
    return slash != std::string::npos && isToken(type, 0, slash) &&
           isToken(type, slash + 1, type.size());
}

bool isBoundary(std::string const& boundary)
{
    // The test for empty comes first because back() needs a character.
    return !boundary.empty() && boundary.size() <= kMaxBoundaryLength && boundary.back() != ' ' &&
           std::all_of(boundary.begin(), boundary.end(), isBoundaryChar);
}

void appendHeader(std::string& out, char const* name, std::string const& value)
{
    out.append(name).append(": ").append(value).append("\r\n");
}

void appendParameter(std::string& out, char const* name, std::string const& value)
{
    out.append("; ").append(name).append("=\"").append(value).append("\"");
}

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
