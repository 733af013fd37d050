#include "Dom.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <deque>
#include <exception>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

#include "jdf/JDFStrings.h"
#include "jdf/Read.h"
#include "jdf/Text.h"
#include "Slices.h"
#include "jdfpreview/Preview.h"
#include "jdfpreview/PreviewTesting.h"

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
    XView uriSpelled;  // as Xerces gives it
    bool jdf = false;
    std::vector<std::string> const* attributeNames;  // the tree's, by index
    // The attributes of the last element of this name, in order: the next one has them mostly.
    mutable std::vector<std::uint32_t> lastAttributes;
};

struct Attribute {
    char const* value;    // UTF-8, in the tree's storage
    std::uint32_t name;   // the index of its qualified name in the tree's names
    std::uint32_t length;
};

struct Node {
    ElementName const* name = nullptr;
    Attribute const* attributes = nullptr;  // in the tree's storage
    std::uint32_t count = 0;
    Node* first = nullptr;
    Node* next = nullptr;
    std::string const* text = nullptr;  // of an element kept with its text, in the tree
};
// Both live in the tree's blocks, which go without destroying what they hold.
static_assert(std::is_trivially_destructible_v<Node> && std::is_trivially_destructible_v<Attribute>);

namespace {

bool matches(ElementName const& element, char const* name)
{
    if (std::strchr(name, ':') != nullptr) return element.qualified == name;
    return element.jdf && element.local == name;
}

XView viewOf(XMLCh const* text) { return text == nullptr ? XView() : XView(text); }

constexpr std::uint32_t kNoName = UINT32_MAX;

}  // namespace

// Storage in blocks that never move: what is put there stays where it is until the tree goes.
// The blocks are huge pages where the system gives them, so that filling them takes few faults.
class Blocks {
public:
    template <typename T>
    T* make(std::size_t count)
    {
        std::size_t const bytes = count * sizeof(T);
        std::size_t const start = (used_ + alignof(T) - 1) & ~(alignof(T) - 1);
        if (blocks_.empty() || start + bytes > size_) {
            blocks_.push_back(block(std::max(bytes, kBlockSize)));
            used_ = bytes;
            return reinterpret_cast<T*>(blocks_.back().get());
        }
        used_ = start + bytes;
        return reinterpret_cast<T*>(blocks_.back().get() + start);
    }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<char, Free>;

    static constexpr std::size_t kBlockSize = std::size_t{2} << 20;  // a huge page

    Block block(std::size_t bytes)
    {
        std::size_t const rounded = (bytes + kBlockSize - 1) / kBlockSize * kBlockSize;
        Block b(static_cast<char*>(std::aligned_alloc(kBlockSize, rounded)));
        if (b == nullptr) throw std::bad_alloc();
        ::madvise(b.get(), rounded, MADV_HUGEPAGE);
        size_ = rounded;
        return b;
    }

    std::vector<Block> blocks_;
    std::size_t used_ = 0;  // of the last block
    std::size_t size_ = 0;  // of the last block
};

struct Document::Tree {
    Blocks blocks;  // the elements, their attributes and the values
    Node* root = nullptr;
    std::unordered_map<Node const*, std::string> texts;
    // The names met, looked up as Xerces gives them: the keys are views of `spelled`.
    std::deque<JDF::XString> spelled;
    std::deque<ElementName> elementNames;
    std::unordered_map<XView, std::vector<ElementName const*>> elementsByName;  // one per namespace
    std::unordered_map<XView, std::uint32_t> attributeIndexes;
    std::vector<std::string> attributeNames;
    std::vector<XView> attributeSpelled;  // by index
    std::vector<std::unique_ptr<Tree>> slices;  // the trees of the other slices, grafted on
};

namespace {

// Builds the tree from the SAX events: what a Kept row names, the rest skipped as it comes.
class TreeBuilder : public xml::DefaultHandler {
public:
    // graftOrdinal: the place among the root's children of the element that graft() gives.
    TreeBuilder(Document::Tree& tree, std::vector<Kept> const& kept, std::size_t graftOrdinal = 0)
        : tree_(tree), kept_(kept), graftOrdinal_(graftOrdinal)
    {
    }

    // The root's child at graftOrdinal, when it was kept.
    Node* graft() const { return graft_; }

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
            ++rootChildren_;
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
        } else if (open_.size() == 3 && open_.back().bare) {
            ++skipped_;
            return;
        }
        row_ = row;
        bool const bare = open_.size() == 2 && namedIn(name, row_->bare);
        std::vector<char const*> const* only = bare && !row_->bareAttributes.empty() ? &row_->bareAttributes : nullptr;
        open_.push_back({add(name, attributes, only), nullptr, bare});
        if (open_.size() == 2 && rootChildren_ == graftOrdinal_ + 1) graft_ = open_.back().node;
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
        Node* node = open_.back().node;
        std::string& text = tree_.texts[node];
        node->text = &text;
        text += JDF::toUtf8(piece.c_str());
    }

private:
    struct Open {
        Node* node;
        Node* last;  // its last child so far
        bool bare;   // kept without its children
    };

    static bool namedIn(ElementName const& name, std::vector<char const*> const& names)
    {
        for (char const* n : names) {
            if (matches(name, n)) return true;
        }
        return false;
    }

    XView spelled(XView text)
    {
        tree_.spelled.emplace_back(text);
        return tree_.spelled.back();
    }

    ElementName const& elementName(XMLCh const* uri, XMLCh const* localname, XMLCh const* qname)
    {
        XView const qualified = viewOf(qname);
        XView const space = viewOf(uri);
        auto it = tree_.elementsByName.find(qualified);
        if (it != tree_.elementsByName.end()) {
            for (ElementName const* name : it->second) {
                if (name->uriSpelled == space) return *name;
            }
        } else {
            it = tree_.elementsByName.emplace(spelled(qualified), std::vector<ElementName const*>()).first;
        }
        ElementName& name = tree_.elementNames.emplace_back();
        name.qualified = JDF::toUtf8(qname);
        name.local = JDF::toUtf8(localname);
        name.uri = JDF::toUtf8(uri);
        name.uriSpelled = spelled(space);
        name.jdf = JDF::isJdfNamespace(name.uri);
        name.attributeNames = &tree_.attributeNames;
        it->second.push_back(&name);
        return name;
    }

    std::uint32_t attributeName(XMLCh const* qname)
    {
        XView const qualified = viewOf(qname);
        auto it = tree_.attributeIndexes.find(qualified);
        if (it == tree_.attributeIndexes.end()) {
            auto const index = static_cast<std::uint32_t>(tree_.attributeNames.size());
            it = tree_.attributeIndexes.emplace(spelled(qualified), index).first;
            tree_.attributeSpelled.push_back(it->first);
            tree_.attributeNames.push_back(JDF::toUtf8(qname));
        }
        return it->second;
    }

    // The value as UTF-8 in the tree's storage; ASCII as it is, anything else converted.
    void keepValue(XMLCh const* value, Attribute& attribute)
    {
        XView const text = viewOf(value);
        bool ascii = true;
        for (XMLCh c : text) ascii = ascii && c < 0x80;
        std::string converted;
        if (!ascii) converted = JDF::toUtf8(value);
        std::size_t const length = ascii ? text.size() : converted.size();
        char* at = tree_.blocks.make<char>(length);
        for (std::size_t i = 0; i < length; ++i) at[i] = ascii ? static_cast<char>(text[i]) : converted[i];
        attribute.value = at;
        attribute.length = static_cast<std::uint32_t>(length);
    }

    // Whether the attribute of that index is one of `only` (looked up once per index).
    bool named(std::vector<char const*> const& only, std::uint32_t index)
    {
        if (onlyFor_ != &only) {
            onlyFor_ = &only;
            onlyKnown_.clear();
        }
        if (onlyKnown_.size() <= index) onlyKnown_.resize(index + 1, 0);
        if (onlyKnown_[index] == 0) {
            std::string const& attribute = tree_.attributeNames[index];
            bool const found = std::any_of(only.begin(), only.end(), [&](char const* n) { return attribute == n; });
            onlyKnown_[index] = found ? 1 : 2;
        }
        return onlyKnown_[index] == 1;
    }

    // The element with its attributes, or those of them that `only` names when it is given.
    Node* add(ElementName const& name, xml::Attributes const& attributes, std::vector<char const*> const* only)
    {
        Node* node = new (tree_.blocks.make<Node>(1)) Node();
        if (tree_.root == nullptr) tree_.root = node;
        node->name = &name;
        XMLSize_t const count = attributes.getLength();
        std::vector<std::uint32_t>& last = name.lastAttributes;
        last.resize(std::max<std::size_t>(last.size(), count), kNoName);
        chosen_.clear();
        for (XMLSize_t i = 0; i < count; ++i) {
            XMLCh const* qname = attributes.getQName(i);
            if (last[i] == kNoName || tree_.attributeSpelled[last[i]] != viewOf(qname)) last[i] = attributeName(qname);
            if (only == nullptr || named(*only, last[i])) chosen_.push_back(i);
        }
        Attribute* kept = tree_.blocks.make<Attribute>(chosen_.size());
        for (std::size_t k = 0; k < chosen_.size(); ++k) {
            kept[k] = {nullptr, last[chosen_[k]], 0};
            keepValue(attributes.getValue(chosen_[k]), kept[k]);
        }
        node->attributes = kept;
        node->count = static_cast<std::uint32_t>(chosen_.size());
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
    std::size_t graftOrdinal_;
    std::size_t rootChildren_ = 0;  // met so far
    Node* graft_ = nullptr;
    std::vector<XMLSize_t> chosen_;  // the attributes of the element being added
    std::vector<char const*> const* onlyFor_ = nullptr;
    std::vector<char> onlyKnown_;  // by attribute index: 0 not yet known, 1 named, 2 not
};

// Slices of less than this many bytes of pool children are not worth a thread of their own.
constexpr std::size_t kSliceBytes = std::size_t{4} << 20;
constexpr std::size_t kMaximumSlices = 8;
thread_local std::size_t tSliceBytes = 0;  // the tests' setting, 0: kSliceBytes
thread_local std::size_t tLastSliceCount = 0;

// Any error of a slice's reading ends it: the whole text is then read as one, which tells why.
class Refusing : public xml::ErrorHandler {
public:
    void warning(xml::SAXParseException const&) override {}
    void error(xml::SAXParseException const& e) override { throw e; }
    void fatalError(xml::SAXParseException const& e) override { throw e; }
    void resetErrors() override {}
};

// Reads one slice into a tree of its own, under a share of the entity limits (so that slices
// within theirs make a text within its); false when the reader refuses it.
bool readSlice(Slice const& slice, std::size_t shares, std::vector<Kept> const& kept,
               Document::Tree& tree, Node*& pool) noexcept
{
    try {
        JDF::ReadLimits limits;
        limits.maxEntityExpansions /= static_cast<unsigned>(shares);
        limits.maxEntityExpansionBytes /= shares;
        TreeBuilder builder(tree, kept, slice.poolOrdinal);
        Refusing errors;
        std::unique_ptr<xml::SAX2XMLReader> const reader = JDF::makeSaxReader(limits);
        reader->setContentHandler(&builder);
        reader->setLexicalHandler(&builder);
        reader->setErrorHandler(&errors);
        reader->parse(SliceSource(slice));
        pool = builder.graft();
        return tree.root != nullptr;
    } catch (...) {
        return false;
    }
}

// Appends the children of the other pools (all but the first) to those of pool, in order.
void joinChildren(Node* pool, std::vector<Node*> const& pools)
{
    Node* last = nullptr;
    for (Node* n = pool->first; n != nullptr; n = n->next) last = n;
    for (std::size_t i = 1; i < pools.size(); ++i) {
        if (pools[i]->first == nullptr) continue;
        (last == nullptr ? pool->first : last->next) = pools[i]->first;
        for (last = pools[i]->first; last->next != nullptr; last = last->next) {
        }
    }
}

// Whether the process's address space is limited. Each thread takes address space of its own
// (its stack, a malloc arena, the libraries' thread-local blocks), and a thread that cannot have
// it ends the process; so under such a limit the text is read in one pass.
bool addressSpaceLimited()
{
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The slices' trees, read side by side, each slice's pool children joined on to the first's
// pool; false (and the tree as it was) when the text is not worth cutting or a slice is refused.
bool readInSlices(std::string const& text, std::vector<Kept> const& kept, std::unique_ptr<Document::Tree>& tree)
{
    if (text.size() > JDF::ReadLimits().maxBytes || addressSpaceLimited()) return false;
    std::vector<Slice> slices;
    std::vector<std::unique_ptr<Document::Tree>> trees;
    std::vector<Node*> pools;
    std::unique_ptr<bool[]> read;  // each thread writes its own
    try {
        slices = slicesOf(text, tSliceBytes != 0 ? tSliceBytes : kSliceBytes, kMaximumSlices);
        if (slices.empty()) return false;
        for (std::size_t i = 0; i < slices.size(); ++i) trees.push_back(std::make_unique<Document::Tree>());
        pools.assign(slices.size(), nullptr);
        read.reset(new bool[slices.size()]());
        std::vector<std::thread> threads;
        struct Joined {
            std::vector<std::thread>& threads;
            ~Joined()
            {
                for (std::thread& t : threads) t.join();
            }
        } joined{threads};
        for (std::size_t i = 1; i < slices.size(); ++i) {
            threads.emplace_back([&, i] { read[i] = readSlice(slices[i], slices.size(), kept, *trees[i], pools[i]); });
        }
        read[0] = readSlice(slices[0], slices.size(), kept, *trees[0], pools[0]);
    } catch (std::exception const&) {
        return false;  // no memory or no thread to spare: the whole text is read as one
    }
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (!read[i] || (pools[i] == nullptr) != (pools[0] == nullptr)) return false;
    }
    if (pools[0] != nullptr) joinChildren(pools[0], pools);
    for (std::size_t i = 1; i < slices.size(); ++i) trees[0]->slices.push_back(std::move(trees[i]));
    tree = std::move(trees[0]);
    tLastSliceCount = slices.size();
    return true;
}

}  // namespace

Document::Document(std::string const& text, std::vector<Kept> const& kept)
{
    tLastSliceCount = 0;
    if (readInSlices(text, kept, tree_)) return;
    tree_ = std::make_unique<Tree>();
    TreeBuilder builder(*tree_, kept);
    try {
        JDF::parseSax(text, builder);
    } catch (JDF::ReadError const& e) {
        throw PreviewError(JDF::readErrorMessage("the document", e));
    }
    if (tree_->root == nullptr) throw PreviewError("cannot read the document: it has no root element");
}

Document::~Document() = default;

Element const* Document::root() const { return tree_->root; }

bool isJdf(Element const* element) { return element->name->jdf; }

bool is(Element const* element, char const* name) { return matches(*element->name, name); }

std::string name(Element const* element) { return element->name->qualified; }

std::string localName(Element const* element) { return element->name->local; }

std::string namespaceUri(Element const* element) { return element->name->uri; }

namespace {

Attribute const* find(Element const* element, char const* name)
{
    for (std::size_t i = 0; i < element->count; ++i) {
        if ((*element->name->attributeNames)[element->attributes[i].name] == name) return &element->attributes[i];
    }
    return nullptr;
}

}  // namespace

std::string attribute(Element const* element, char const* name) { return std::string(value(element, name)); }

std::string_view value(Element const* element, char const* name)
{
    Attribute const* a = find(element, name);
    return a == nullptr ? std::string_view() : std::string_view(a->value, a->length);
}

bool hasAttribute(Element const* element, char const* name) { return find(element, name) != nullptr; }

Element const* firstChild(Element const* parent) { return parent->first; }

Element const* nextSibling(Element const* element) { return element->next; }

// Looks at direct children only and returns the first match in document order, or null.
Element const* child(Element const* parent, char const* name)
{
    for (Element const* e = firstChild(parent); e != nullptr; e = nextSibling(e)) {
        if (is(e, name)) return e;
    }
    return nullptr;
}

std::string text(Element const* element)
{
    return element->text == nullptr ? std::string() : *element->text;
}

}  // namespace dom

namespace testing {

void setSliceBytes(std::size_t bytes) { dom::tSliceBytes = bytes; }

std::size_t lastSliceCount() { return dom::tLastSliceCount; }

}  // namespace testing
}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
