// The escaping of the written document, beside the text conversions of jdf/Text.h. Private to
// the JDF document layer.
#pragma once

#include <string>

#include "jdf/Text.h"

namespace JDF {
namespace detail {

// Appends UTF-16 text as UTF-8 escaped for an attribute value in double quotes (&, <, >, " and
// tab, line feed and carriage return as character references, so that they read back as
// they are) or for character data (&, <, > and carriage return).
void appendEscapedAttribute(std::string& out, XMLCh const* text);
void appendEscapedText(std::string& out, XMLCh const* text);

}  // namespace detail
}  // namespace JDF
