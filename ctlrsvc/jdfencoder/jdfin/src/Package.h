// The JDF part of a MIME package (multipart/related, as a hot folder's .mjd or a JMF
// endpoint's .mjm carries a job), for reading a package as its document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

// Whether the text is a MIME message (it starts with a MIME header) rather than XML.
bool isMimePackage(std::string_view text);

// The body of the package's first part of type application/vnd.cip4-jdf+xml, decoded (binary,
// 8bit or base64); nullopt when the package has none or is not multipart.
std::optional<std::string> jdfPartOf(std::string_view package);

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
