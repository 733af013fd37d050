#include "Markup.h"

#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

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

// What a namespace makes of a local name: the JDF namespace (or none) keeps it, the extension
// namespace prefixes it, any other makes it foreign.
struct NamedIn {
    std::string name;
    bool foreign;
};

class MarkupBuilder : public xercesc::DefaultHandler {
public:
    explicit MarkupBuilder(Markup& markup) : markup_(markup) {}

    void setDocumentLocator(xercesc::Locator const* locator) override { locator_ = locator; }

    void startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const*,
                      xercesc::Attributes const& attributes) override
    {
        std::size_t const index = markup_.elements.size();
        markup_.elements.emplace_back();
        Element& element = markup_.elements.back();
        NamedIn named = namedIn(uri, localName);
        element.name = std::move(named.name);
        element.foreign = named.foreign;
        element.line = locator_ != nullptr ? locator_->getLineNumber() : 0;
        element.parent = open_.empty() ? kNoElement : open_.back();
        if (!open_.empty()) markup_.elements[open_.back()].children.push_back(index);
        element.attributes.reserve(attributes.getLength());
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i) {
            std::string const qName = JDF::toUtf8(attributes.getQName(i));
            if (qName == "xmlns" || qName.rfind("xmlns:", 0) == 0) continue;
            NamedIn attribute = namedIn(attributes.getURI(i), attributes.getLocalName(i));
            element.attributes.push_back(
                {std::move(attribute.name), JDF::toUtf8(attributes.getValue(i)),
                 attribute.foreign});
        }
        open_.push_back(index);
    }

    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override { open_.pop_back(); }

    void characters(XMLCh const* chars, XMLSize_t length) override
    {
        if (open_.empty()) return;
        JDF::XString const text(chars, length);
        JDF::appendUtf8(markup_.elements[open_.back()].text, text.c_str());
    }

private:
    NamedIn namedIn(XMLCh const* uri, XMLCh const* localName) const
    {
        std::string const local = JDF::toUtf8(localName);
        std::string const space = uri != nullptr ? JDF::toUtf8(uri) : std::string();
        // Unprefixed attributes have no namespace; unprefixed elements of no namespace are
        // read as JDF too (documents that forgot the declaration).
        if (space.empty() || space == JDF::kJDFNamespaceURI) return {local, false};
        if (space == JDFENC_EXTENSION_NAMESPACE_URI) return {JDF::kExtensionPrefix + local, false};
        return {"{" + space + "}" + local, true};
    }

    Markup& markup_;
    std::vector<std::size_t> open_;
    xercesc::Locator const* locator_ = nullptr;
};

}  // namespace

Attribute const* Element::find(std::string_view attributeName) const
{
    for (Attribute const& attribute : attributes) {
        if (attribute.name == attributeName) return &attribute;
    }
    return nullptr;
}

std::vector<Element const*> Markup::children(Element const& parent, std::string_view name) const
{
    std::vector<Element const*> found;
    for (std::size_t index : parent.children) {
        if (elements[index].name == name) found.push_back(&elements[index]);
    }
    return found;
}

Element const* Markup::child(Element const& parent, std::string_view name) const
{
    for (std::size_t index : parent.children) {
        if (elements[index].name == name) return &elements[index];
    }
    return nullptr;
}

std::string Markup::path(Element const& element) const
{
    std::string text = element.name;
    for (std::size_t up = element.parent; up != kNoElement; up = elements[up].parent) {
        text = elements[up].name + "/" + text;
    }
    return text;
}

Markup scanMarkup(std::string_view text)
{
    Markup markup;
    MarkupBuilder builder(markup);
    JDF::parseSax(text, builder);
    return markup;
}

std::optional<std::string> take(Element const& element, std::string_view name)
{
    Attribute const* attribute = element.find(name);
    if (attribute == nullptr) return std::nullopt;
    attribute->used = true;
    return attribute->value;
}

void takeStructure(Element const& element)
{
    element.used = true;
    for (char const* name : kStructureAttributes) take(element, name);
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
