#include "Dom.h"

#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "jdf/JDFStrings.h"
#include "jdf/Read.h"
#include "jdf/Text.h"
#include "jdfpreview/Preview.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {
namespace dom {

namespace xml = XERCES_CPP_NAMESPACE;
using XView = std::basic_string_view<XMLCh>;

// An element's name, stored once for all elements of that name.
struct ElementName {
    std::string qualified;
    std::string local;
    std::string uri;
    bool jdf = false;
};

struct Node {
    ElementName const* name = nullptr;
    std::vector<std::pair<std::string const*, std::string>> attributes;  // qualified name, value
    Node* first = nullptr;
    Node* next = nullptr;
    std::string text;
};

namespace {

bool matches(ElementName const& element, char const* name)
{
    if (std::strchr(name, ':') != nullptr) return element.qualified == name;
    return element.jdf && element.local == name;
}

XView viewOf(XMLCh const* text) { return text == nullptr ? XView() : XView(text); }

}  // namespace

struct Document::Tree {
    std::deque<Node> nodes;
    std::unordered_map<JDF::XString, ElementName> elementNames;   // by namespace and qualified name
    std::unordered_map<JDF::XString, std::string> attributeNames;  // by qualified name
};

namespace {

// Builds the tree from the SAX events: what a Kept row names, the rest skipped as it comes.
class TreeBuilder : public xml::DefaultHandler {
public:
    TreeBuilder(Document::Tree& tree, std::vector<Kept> const& kept) : tree_(tree), kept_(kept) {}

    void startElement(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname,
                      xml::Attributes const& attributes) override
    {
        if (skipped_ > 0) {
            ++skipped_;
            return;
        }
        ElementName const& name = elementName(uri, localname, qname);
        Kept const* row = row_;
        if (open_.size() == 1) {
            row = nullptr;
            for (Kept const& k : kept_) {
                if (matches(name, k.name)) row = &k;
            }
            if (row == nullptr) {
                ++skipped_;
                return;
            }
        } else if (open_.size() == 2 && !row_->children.empty() && !namedIn(name, row_->children)) {
            ++skipped_;
            return;
        }
        row_ = row;
        open_.push_back({add(name, attributes), nullptr});
    }

    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        if (skipped_ > 0) {
            --skipped_;
            return;
        }
        open_.pop_back();
        if (open_.size() <= 1) row_ = nullptr;
    }

    void characters(XMLCh const* chars, XMLSize_t length) override
    {
        if (skipped_ > 0 || open_.size() != 2 || row_ == nullptr || !row_->text) return;
        JDF::XString const piece(chars, length);
        open_.back().node->text += JDF::toUtf8(piece.c_str());
    }

private:
    struct Open {
        Node* node;
        Node* last;  // its last child so far
    };

    static bool namedIn(ElementName const& name, std::vector<char const*> const& names)
    {
        for (char const* n : names) {
            if (matches(name, n)) return true;
        }
        return false;
    }

    ElementName const& elementName(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
    {
        JDF::XString key(viewOf(uri));
        key.push_back(0);
        key.append(viewOf(qname));
        auto it = tree_.elementNames.find(key);
        if (it != tree_.elementNames.end()) return it->second;
        ElementName name;
        name.qualified = JDF::toUtf8(qname);
        name.local = JDF::toUtf8(localname);
        name.uri = JDF::toUtf8(uri);
        name.jdf = name.uri == JDF::kJDFNamespaceURI;
        return tree_.elementNames.emplace(std::move(key), std::move(name)).first->second;
    }

    std::string const* attributeName(XMLCh const* qname)
    {
        JDF::XString key(viewOf(qname));
        auto it = tree_.attributeNames.find(key);
        if (it == tree_.attributeNames.end()) it = tree_.attributeNames.emplace(key, JDF::toUtf8(qname)).first;
        return &it->second;
    }

    Node* add(ElementName const& name, xml::Attributes const& attributes)
    {
        tree_.nodes.emplace_back();
        Node* node = &tree_.nodes.back();
        node->name = &name;
        XMLSize_t const count = attributes.getLength();
        node->attributes.reserve(count);
        for (XMLSize_t i = 0; i < count; ++i) {
            node->attributes.emplace_back(attributeName(attributes.getQName(i)), JDF::toUtf8(attributes.getValue(i)));
        }
        if (!open_.empty()) {
            Open& parent = open_.back();
            (parent.last == nullptr ? parent.node->first : parent.last->next) = node;
            parent.last = node;
        }
        return node;
    }

    Document::Tree& tree_;
    std::vector<Kept> const& kept_;
    std::vector<Open> open_;
    Kept const* row_ = nullptr;  // the row of the root's child that is open
    std::size_t skipped_ = 0;    // depth within an element that is skipped
};

}  // namespace

Document::Document(std::string const& text, std::vector<Kept> const& kept) : tree_(std::make_unique<Tree>())
{
    TreeBuilder builder(*tree_, kept);
    try {
        JDF::parseSax(text, builder);
    } catch (JDF::ReadError const& e) {
        if (e.reason() == JDF::ReadReason::NotWellFormed && e.line() != 0) {
            throw PreviewError("not well-formed XML (line " + std::to_string(e.line()) +
                               ", column " + std::to_string(e.column()) + "): " + e.reasonText());
        }
        throw PreviewError(std::string("cannot read the document: ") + e.what());
    }
    if (tree_->nodes.empty()) throw PreviewError("cannot read the document: it has no root element");
}

Document::~Document() = default;

Element const* Document::root() const { return &tree_->nodes.front(); }

bool isJdf(Element const* element) { return element->name->jdf; }

bool is(Element const* element, char const* name) { return matches(*element->name, name); }

std::string name(Element const* element) { return element->name->qualified; }

std::string localName(Element const* element) { return element->name->local; }

std::string namespaceUri(Element const* element) { return element->name->uri; }

std::string attribute(Element const* element, char const* name)
{
    for (auto const& a : element->attributes) {
        if (*a.first == name) return a.second;
    }
    return std::string();
}

bool hasAttribute(Element const* element, char const* name)
{
    for (auto const& a : element->attributes) {
        if (*a.first == name) return true;
    }
    return false;
}

Element const* firstChild(Element const* parent) { return parent->first; }

Element const* nextSibling(Element const* element) { return element->next; }

Element const* child(Element const* parent, char const* name)
{
    for (Element const* e = firstChild(parent); e != nullptr; e = nextSibling(e)) {
        if (is(e, name)) return e;
    }
    return nullptr;
}

std::string text(Element const* element) { return element->text; }

}  // namespace dom
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
