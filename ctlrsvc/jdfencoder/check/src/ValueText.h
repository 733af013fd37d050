// The schema pass's messages about values in words: what an attribute's type in the schema takes
// and what the document gave, in place of the validator's texts ("invalid character
// encountered"). Private to the checking library.
#pragma once

#include <string>
#include <string_view>

#include <xercesc/validators/datatype/DatatypeValidator.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

// "Weight: expected a number, got 'heavy'", "Status: 'Availble' is not one of Available, Draft,
// ..." for a value that its type does not take; "" where the type cannot be put in words (a
// pattern, a length of text, ...) or takes the value after all: the validator's text then stands.
std::string valueMessage(XERCES_CPP_NAMESPACE::DatatypeValidator& type,
                         std::u16string_view attribute, std::u16string_view value);

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
