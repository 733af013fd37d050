// The part of a document that the preview reader reads, kept as a small tree while the document
// layer's SAX reader streams the text past: the root element, the children of the root that a
// Kept row names, and of those the children that the row names, each with all it holds.
// Everything else is skipped as it is read, so that the tree holds what is drawn and not the
// whole document. Attribute values are UTF-8; element and attribute names are stored once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace dom {

struct Node;
using Element = Node;

// A child of the root element that is kept, by name (as `is` takes it): of its children those
// named in `children` (all of them when it names none), each with all it holds but those named in
// `bare`, which are kept without their children and with the attributes that `bareAttributes`
// names (all when it names none); with its text when `text` holds.
struct Kept {
    char const* name;
    std::vector<char const*> children;
    std::vector<char const*> bare = {};
    bool text = false;
    std::vector<char const*> bareAttributes = {};
};

// A document read from text; throws PreviewError when the read side refuses the text.
class Document {
public:
    Document(std::string const& text, std::vector<Kept> const& kept);
    ~Document();
    Element const* root() const;

    struct Tree;  // the kept elements and their names

private:
    std::unique_ptr<Tree> tree_;
};

// Whether the element has this (ASCII) name: a plain name is the local name of an element of
// the JDF namespace (whatever its prefix), a prefixed one ("vyr:MailboxDetails", an extension)
// the qualified name as it is written.
bool is(Element const* element, char const* name);
// The qualified name as written, the local name, the namespace, and whether the element is of
// the JDF namespace.
std::string name(Element const* element);
std::string localName(Element const* element);
std::string namespaceUri(Element const* element);
bool isJdf(Element const* element);

// The attribute's value (by its qualified name), "" when the element has none.
std::string attribute(Element const* element, char const* name);
// The same as a view of the tree's storage, valid while the document lives.
std::string_view value(Element const* element, char const* name);
bool hasAttribute(Element const* element, char const* name);

Element const* firstChild(Element const* parent);
Element const* nextSibling(Element const* element);
// The first child element of that name, or null.
Element const* child(Element const* parent, char const* name);

// Calls f(element) for every child element (of that name, when one is given).
template <typename F>
void forEachChild(Element const* parent, F&& f, char const* name = nullptr)
{
    for (Element const* e = firstChild(parent); e != nullptr; e = nextSibling(e)) {
        if (name == nullptr || is(e, name)) f(e);
    }
}

// The text of an element kept with its text, as UTF-8 ("" for any other).
std::string text(Element const* element);

}  // namespace dom
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
