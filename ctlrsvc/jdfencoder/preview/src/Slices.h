// The slices of a large document that the reader reads side by side: the children of the root's
// ResourcePool cut into groups of about the same size. The first slice is the document without
// the other groups; each other slice is the root's and the pool's start tags, its group and their
// end tags. Where they lie is found by a light scan of the markup (tags, comments, CDATA,
// processing instructions); a document that the scan cannot follow gives no slices. A cut that
// the scan got wrong leaves a slice that is not well-formed, which the reader then refuses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/sax/InputSource.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace dom {

struct Slice {
    std::vector<std::string_view> pieces;  // of the document's text, read one after the other
    std::string rootEnd;                   // the root's end tag, after the pieces ("" in the first)
    std::size_t poolOrdinal = 0;           // the pool's place among the root's child elements
};

// The slices of text, each with at least minimumBytes of pool children and at most maximumSlices
// of them; none when the pool is too small to be cut or the scan cannot follow the text.
std::vector<Slice> slicesOf(std::string_view text, std::size_t minimumBytes, std::size_t maximumSlices);

// A slice's text as the parser reads it, piece by piece (no copy of the document).
class SliceSource : public XERCES_CPP_NAMESPACE::InputSource {
public:
    explicit SliceSource(Slice const& slice) : slice_(slice) {}
    XERCES_CPP_NAMESPACE::BinInputStream* makeStream() const override;

private:
    Slice const& slice_;
};

}  // namespace dom
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
