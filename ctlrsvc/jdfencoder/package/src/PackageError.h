// The library's own failures on their way to its interface, where they become the problem of
// what failed (a package, a document reference, a source) or a Failed outcome. Private to the
// package library: nothing throws it out of the library.
#pragma once

#include <stdexcept>

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
