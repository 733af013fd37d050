#include "Markup.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/XMLString.hpp>

#include "jdf/JDFStrings.h"
#include "jdf/Read.h"
#include "jdf/Text.h"

#ifndef JDFENC_EXTENSION_NAMESPACE_URI
#error "JDFENC_EXTENSION_NAMESPACE_URI must be set by the build"
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

namespace {

// The attributes that identify, class and link resources rather than say anything of a job.
constexpr char const* kStructureAttributes[] = {"ID", "Class", "Status", "rRef", "Usage",
                                                "PartIDKeys", "CombinedProcessIndex"};

// The only element whose text a ticket reads.
constexpr std::string_view kTextElement = "Comment";
// The size of a block of attribute values.
constexpr std::size_t kValueBlock = std::size_t{1} << 20;
}  // namespace

class MarkupBuilder : public xercesc::DefaultHandler {
public:
    explicit MarkupBuilder(Markup& markup) : markup_(markup) {}

    void setDocumentLocator(xercesc::Locator const* locator) override { locator_ = locator; }

    void startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const*,
                      xercesc::Attributes const& attributes) override
    {
        auto const index = static_cast<std::uint32_t>(markup_.elements.size());
        markup_.elements.emplace_back();
        Element& element = markup_.elements.back();
        element.foreign = intern(uri, localName, element.name);
        element.line = locator_ != nullptr ? static_cast<std::uint32_t>(locator_->getLineNumber()) : 0;
        if (!open_.empty()) {
            element.parent = open_.back();
            std::uint32_t& last = lastChild_.back();
            (last == kNoElement ? markup_.elements[element.parent].firstChild
                                : markup_.elements[last].nextSibling) = index;
            last = index;
        }
        // The attributes' first index for now; made a pointer once the document is read.
        element.attributeCount = 0;
        firsts_.push_back(static_cast<std::uint32_t>(markup_.attributes_.size()));
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
            XMLCh const* qName = attributes.getQName(i);
            if (isNamespaceDeclaration(qName)) continue;
            Attribute attribute;
            attribute.foreign = intern(attributes.getURI(i), attributes.getLocalName(i), attribute.name);
            attribute.value = markup_.hold(attributes.getValue(i));
            markup_.attributes_.push_back(std::move(attribute));
            ++element.attributeCount;
        }
        open_.push_back(index);
        lastChild_.push_back(kNoElement);
    }

    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        open_.pop_back();
        lastChild_.pop_back();
    }

    void characters(XMLCh const* chars, XMLSize_t length) override
    {
        if (open_.empty()) return;
        Element& element = markup_.elements[open_.back()];
        if (element.foreign || element.name != kTextElement) return;
        if (element.text == kNoElement) {
            element.text = static_cast<std::uint32_t>(markup_.texts_.size());
            markup_.texts_.emplace_back();
        }
        JDF::XString const text(chars, length);
        JDF::appendUtf8(markup_.texts_[element.text], text.c_str());
    }

    // Points every element at its attributes.
    void finish()
    {
        for (std::size_t i = 0; i < markup_.elements.size(); ++i) {
            markup_.elements[i].attributes = markup_.attributes_.data() + firsts_[i];
        }
    }

private:
    static bool isNamespaceDeclaration(XMLCh const* qName)
    {
        static XMLCh const xmlns[] = {'x', 'm', 'l', 'n', 's', 0};
        for (std::size_t i = 0; i < 5; ++i) {
            if (qName[i] != xmlns[i]) return false;
        }
        return qName[5] == 0 || qName[5] == ':';
    }

    // The name of a local name in its namespace, held once; true for a foreign one. The JDF
    // namespace (or none: unprefixed attributes, and elements of documents that forgot the
    // declaration) keeps the local name, the extension namespace prefixes it. Names are looked
    // up by their UTF-16 text within their namespace, so that a name is converted once.
    bool intern(XMLCh const* uri, XMLCh const* localName, std::string_view& name)
    {
        Namespace& space = namespaceOf(uri);
        std::u16string_view const local(reinterpret_cast<char16_t const*>(localName),
                                        xercesc::XMLString::stringLen(localName));
        auto const found = space.names.find(local);
        if (found != space.names.end()) {
            name = found->second;
            return space.foreign;
        }
        std::string text = space.foreign ? "{" + space.uri + "}" + JDF::toUtf8(localName)
                                         : space.prefix + JDF::toUtf8(localName);
        name = *markup_.names_.insert(std::move(text)).first;
        keys_.emplace_back(local);
        space.names.emplace(keys_.back(), name);
        return space.foreign;
    }

    struct Namespace {
        XMLCh const* key;  // as Xerces gives it: one pointer per namespace of the document
        std::string uri;
        std::string prefix;
        bool foreign;
        std::unordered_map<std::u16string_view, std::string_view> names;
    };

    Namespace& namespaceOf(XMLCh const* uri)
    {
        for (Namespace& space : spaces_) {
            if (space.key == uri) return space;
        }
        std::string const text = uri != nullptr ? JDF::toUtf8(uri) : std::string();
        bool const extension = text == JDFENC_EXTENSION_NAMESPACE_URI;
        bool const foreign = !extension && !text.empty() && !JDF::isJdfNamespace(text);
        spaces_.push_back({uri, text, extension ? JDF::kExtensionPrefix : "", foreign, {}});
        return spaces_.back();
    }

    Markup& markup_;
    std::deque<Namespace> spaces_;
    std::deque<std::u16string> keys_;  // the UTF-16 names the namespaces' tables look up
    std::vector<std::uint32_t> open_;
    std::vector<std::uint32_t> lastChild_;
    std::vector<std::uint32_t> firsts_;
    xercesc::Locator const* locator_ = nullptr;
};

Attribute const* Element::find(std::string_view attributeName) const
{
    for (Attribute const& attribute : *this) {
        if (attribute.name == attributeName) return &attribute;
    }
    return nullptr;
}

std::vector<Element const*> Markup::children(Element const& parent) const
{
    std::vector<Element const*> found;
    for (std::uint32_t i = parent.firstChild; i != kNoElement; i = elements[i].nextSibling) {
        found.push_back(&elements[i]);
    }
    return found;
}

std::vector<Element const*> Markup::children(Element const& parent, std::string_view name) const
{
    std::vector<Element const*> found;
    for (std::uint32_t i = parent.firstChild; i != kNoElement; i = elements[i].nextSibling) {
        if (elements[i].name == name) found.push_back(&elements[i]);
    }
    return found;
}

Element const* Markup::child(Element const& parent, std::string_view name) const
{
    for (std::uint32_t i = parent.firstChild; i != kNoElement; i = elements[i].nextSibling) {
        if (elements[i].name == name) return &elements[i];
    }
    return nullptr;
}

std::string_view Markup::hold(XMLCh const* value)
{
    // A block is never grown beyond what it reserved, so that the views into it stay valid: a
    // UTF-16 unit takes at most three bytes of UTF-8.
    std::size_t const most = 3 * xercesc::XMLString::stringLen(value);
    if (values_.empty() || values_.back().capacity() - values_.back().size() < most) {
        values_.emplace_back();
        values_.back().reserve(std::max(kValueBlock, most));
    }
    std::string& block = values_.back();
    std::size_t const at = block.size();
    JDF::appendUtf8(block, value);
    return std::string_view(block).substr(at);
}

std::string const& Markup::text(Element const& element) const
{
    static std::string const none;
    return element.text == kNoElement ? none : texts_[element.text];
}

std::string Markup::path(Element const& element) const
{
    std::string text(element.name);
    for (std::uint32_t up = element.parent; up != kNoElement; up = elements[up].parent) {
        text = std::string(elements[up].name) + "/" + text;
    }
    return text;
}

Markup scanMarkup(std::string_view text)
{
    Markup markup;
    // Room for every element and attribute that the text can hold (a tag starts with '<', an
    // attribute has its '='), so that no array is moved while it grows: what is not used is
    // never touched.
    std::size_t tags = 0;
    std::size_t equals = 0;
    for (char const c : text) {
        tags += c == '<' ? 1 : 0;
        equals += c == '=' ? 1 : 0;
    }
    markup.elements.reserve(tags);
    markup.attributes_.reserve(equals);
    MarkupBuilder builder(markup);
    JDF::parseSax(text, builder);
    builder.finish();
    return markup;
}

std::optional<std::string> take(Element const& element, std::string_view name)
{
    Attribute const* attribute = element.find(name);
    if (attribute == nullptr) return std::nullopt;
    attribute->used = true;
    return std::string(attribute->value);
}

void settle(Attribute const& attribute, bool placed)
{
    (placed ? attribute.used : attribute.unplaced) = true;
}

void takeStructure(Element const& element)
{
    element.used = true;
    for (char const* name : kStructureAttributes) take(element, name);
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
