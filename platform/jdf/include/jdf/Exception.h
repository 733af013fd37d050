// Failures of the JDF document layer.
#pragma once

#include <exception>

#include "jdf/WString.h"

namespace JDF {

class Exception : public std::exception {
public:
    explicit Exception(WString message) : message_(std::move(message)) {}
    WString const& getMessage() const { return message_; }
    // The text belongs to message_, so copy it if it must outlive the exception.
    char const* what() const noexcept override { return message_.c_str(); }

private:
    WString message_;
};

// Adds no state of its own; a handler for Exception catches it too.
class JDFException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace JDF
