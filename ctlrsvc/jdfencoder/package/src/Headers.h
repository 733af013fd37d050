// The header texts of a package: what a Content-ID, a media type and a boundary may hold, and
// how headers are written (one line each, ending in CRLF; parameters quoted). Private to the
// package library.
#pragma once

#include <string>

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

// The scheme of URLs that name a part of a package by its Content-ID (RFC 2392).
constexpr char const* kCidScheme = "cid:";

// Visible ASCII without blanks, quotes, backslashes and angle brackets; not empty. Such an ID
// goes into a header and into a quoted parameter as it is.
bool isContentId(std::string const& id);
// type/subtype, both RFC 2045 tokens.
bool isMediaType(std::string const& type);
// 1 to 70 characters of those RFC 2046 allows in a boundary, not ending in a blank.
bool isBoundary(std::string const& boundary);

// "Name: value" CRLF.
void appendHeader(std::string& out, char const* name, std::string const& value);
// "; name=\"value\"", for values that the checks above accept.
void appendParameter(std::string& out, char const* name, std::string const& value);

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
