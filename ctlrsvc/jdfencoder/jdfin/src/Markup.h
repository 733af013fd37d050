// The elements of a document as the SAX pass gives them: names, attributes, text and the
// line of each, with a mark for what the reader made use of, so that the rest can be reported.
// JDF names are kept by their local part, names of the encoder's extension namespace as
// "vyr:<local>" whatever their prefix, and names of other namespaces as "{uri}local" (foreign).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

constexpr std::size_t kNoElement = static_cast<std::size_t>(-1);

struct Attribute {
    std::string name;
    std::string value;
    bool foreign = false;
    mutable bool used = false;
};

struct Element {
    std::string name;
    bool foreign = false;
    std::size_t parent = kNoElement;
    std::uint64_t line = 0;
    std::vector<Attribute> attributes;
    std::vector<std::size_t> children;
    std::string text;
    mutable bool used = false;

    Attribute const* find(std::string_view attributeName) const;
};

class Markup {
public:
    std::vector<Element> elements;  // in document order; the root first

    Element const& at(std::size_t index) const { return elements[index]; }
    Element const& root() const { return elements.front(); }

    // The children of that name, in order.
    std::vector<Element const*> children(Element const& parent, std::string_view name) const;
    // The first child of that name, or null.
    Element const* child(Element const& parent, std::string_view name) const;
    // "JDF/ResourcePool/Media" for an element.
    std::string path(Element const& element) const;
};

// Reads the text with the document layer's read side. Throws JDF::ReadError.
Markup scanMarkup(std::string_view text);

// The value of an attribute, marked as used; nullopt when the element has none.
std::optional<std::string> take(Element const& element, std::string_view name);
// Marks the attributes as used that the document layer writes on every resource and link.
void takeStructure(Element const& element);

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
