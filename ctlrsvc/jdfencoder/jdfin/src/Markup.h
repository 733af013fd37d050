// The elements of a document as the SAX pass gives them: names, attributes, the line of each
// and the text of comments, with a mark for what the reader made use of, so that the rest can
// be reported. JDF names are kept by their local part, names of the encoder's extension
// namespace as "vyr:<local>" whatever their prefix, and names of other namespaces as
// "{uri}local" (foreign). Names are held once for the document; elements refer to their
// children and attributes by index, so that a large document takes little beside its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

constexpr std::uint32_t kNoElement = UINT32_MAX;

struct Attribute {
    std::string_view name;
    std::string_view value;  // held by the markup
    bool foreign = false;
    mutable bool used = false;
    mutable bool unplaced = false;  // read, but its value has no place in a ticket
};

struct Element {
    std::string_view name;
    std::uint32_t parent = kNoElement;
    std::uint32_t firstChild = kNoElement;
    std::uint32_t nextSibling = kNoElement;
    std::uint32_t line = 0;
    Attribute const* attributes = nullptr;
    std::uint32_t attributeCount = 0;
    bool foreign = false;
    mutable bool used = false;
    std::uint32_t text = kNoElement;  // of a Comment only: its index in the markup's texts

    Attribute const* find(std::string_view attributeName) const;
    Attribute const* begin() const { return attributes; }
    Attribute const* end() const { return attributes + attributeCount; }
};

class Markup {
public:
    Markup() = default;
    Markup(Markup&&) = default;
    Markup(Markup const&) = delete;
    Markup& operator=(Markup const&) = delete;

    std::vector<Element> elements;  // in document order; the root first

    Element const& at(std::uint32_t index) const { return elements[index]; }
    Element const& root() const { return elements.front(); }

    // The children (of that name), in order.
    std::vector<Element const*> children(Element const& parent) const;
    std::vector<Element const*> children(Element const& parent, std::string_view name) const;
    // The first child of that name, or null.
    Element const* child(Element const& parent, std::string_view name) const;
    // "JDF/ResourcePool/Media" for an element.
    std::string path(Element const& element) const;
    // The text of a Comment ("" for any other element).
    std::string const& text(Element const& element) const;

private:
    friend Markup scanMarkup(std::string_view text);
    friend class MarkupBuilder;
    // Holds a value for as long as the markup lives.
    std::string_view hold(char16_t const* value);

    std::unordered_set<std::string> names_;
    std::vector<Attribute> attributes_;
    std::vector<std::string> values_;  // blocks of attribute values, each filled before the next
    std::vector<std::string> texts_;
};

// Reads the text with the document layer's read side. Throws JDF::ReadError.
Markup scanMarkup(std::string_view text);

// The value of an attribute, marked as used; nullopt when the element has none.
std::optional<std::string> take(Element const& element, std::string_view name);
// Marks an attribute read: taken where its value has a place in the ticket, else left for the
// report as a value that no ticket setting has.
void settle(Attribute const& attribute, bool placed);
// Marks the attributes as used that the document layer writes on every resource and link.
void takeStructure(Element const& element);

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
