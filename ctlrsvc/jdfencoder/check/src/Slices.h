// The slices of a large document that the validator reads in parallel: the children of the
// root node's pools, cut into groups of about the same size. Each slice is the document with
// the other groups' text turned into blanks that keep every line and column where they were.
// Private to the checking library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <xercesc/sax/InputSource.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

// A child element of one of the root node's pools (ResourcePool, ResourceLinkPool).
struct PoolChild {
    std::size_t begin;       // its '<'
    std::size_t end;         // one past its last '>'
    std::u16string name;     // qualified name
    std::size_t pool;        // ordinal of its pool among the root's pools
};

// Same-named children of each pool (by ordinal) before a slice's own, and in all: what the
// paths of a slice's elements need.
using NameCounts = std::unordered_map<std::u16string, std::uint32_t>;
struct PoolCounts {
    std::vector<NameCounts> before;
    std::vector<NameCounts> total;
};

struct Slice {
    std::vector<std::pair<std::size_t, std::size_t>> blanked;  // ascending [begin, end)
    PoolCounts counts;
};

// The slices of document, at least minimumBytes of pool children each and at most
// maximumSlices; none when the document is too small to be worth it or its layout cannot be
// told by reading bytes (a DTD, an encoding other than UTF-8, anything unusual).
std::vector<Slice> slicesOf(std::string_view document, std::size_t minimumBytes,
                            std::size_t maximumSlices);

// The text of a slice as the parser reads it, made while it reads (no copy of the document).
class SliceSource : public XERCES_CPP_NAMESPACE::InputSource {
public:
    SliceSource(std::string_view document, Slice const& slice);
    XERCES_CPP_NAMESPACE::BinInputStream* makeStream() const override;

private:
    std::string_view document_;
    Slice const& slice_;
};

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
