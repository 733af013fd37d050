// Trace records of the encoder: level 2, component "JDFENCODER", the fully qualified name of
// the calling function. The format is always a literal; texts go in as arguments.
#pragma once

#include <string>

#include "dustrace/trace.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfencoder {
namespace detail {

// "bool vyr::x::C::f(int)" -> "vyr::x::C::f"
std::string qualifiedFunctionName(char const* prettyFunction);

}  // namespace detail
}  // namespace jdfencoder
}  // namespace ctlrsvc
}  // namespace vyr

#define JDFENC_TRACE(...)                                                                            \
    do {                                                                                             \
        if (trace_enabled(2)) {                                                                      \
            dus_trc_log(__FILE__, __LINE__,                                                          \
                        ::vyr::ctlrsvc::jdfencoder::detail::qualifiedFunctionName(                   \
                            __PRETTY_FUNCTION__)                                                     \
                            .c_str(),                                                                \
                        "JDFENCODER", dus_trc_msg(__VA_ARGS__));                                     \
        }                                                                                            \
    } while (0)
