// Per-document state of the document layer: the index of rRef holders, the registry of the
// layer's documents and the names of a document.
#include <algorithm>
#include <mutex>

#include <xercesc/util/XMLChar.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "DocContext.h"

namespace JDF {
namespace detail {

namespace {

std::string prefixOf(std::string const& qualifiedName)
{
    auto colon = qualifiedName.find(':');
    return colon == std::string::npos ? std::string() : qualifiedName.substr(0, colon);
}

// A name without a prefix that createElementNS and createAttributeNS would take: a valid name
// (without a colon, so a local name) other than the one of namespace declarations. For such a
// name the only check that those make is this one.
bool isPlainName(XString const& name)
{
    return name.find(u':') == XString::npos && name != u"xmlns" &&
           xml::XMLChar1_0::isValidName(name.c_str());
}

// The documents of this layer and their contexts. The context is not kept as user data of the
// DOM document: a document with user data calls the user data handlers for each of its nodes
// when it is released, which costs more than building the document.
std::mutex gDocumentsMutex;
std::unordered_map<xml::DOMDocument const*, DocContext*> gDocuments;

}  // namespace

std::size_t References::numberOf(std::string const& id) const
{
    // "r", then a number without leading zeros.
    if (id.size() < 2 || id.size() > 20 || id[0] != 'r' || id[1] == '0') return kNone;
    std::size_t number = 0;
    for (std::size_t i = 1; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9') return kNone;
        number = number * 10 + static_cast<std::size_t>(id[i] - '0');
        if (number >= bound_) return kNone;
    }
    return number;
}

void References::add(std::string const& id, xml::DOMElement* holder, unsigned long nextNumber)
{
    bound_ = std::max<std::size_t>(bound_, nextNumber);
    std::size_t const number = numberOf(id);
    if (number == kNone) {
        others_.emplace(id, holder);
    } else if (number >= first_.size() || first_[number] == nullptr) {
        if (number >= first_.size()) first_.resize(std::max(number + 1, 2 * first_.size()));
        first_[number] = holder;
    } else {
        more_[number].push_back(holder);
    }
}

std::vector<xml::DOMElement*> References::holders(std::string const& id) const
{
    std::vector<xml::DOMElement*> found;
    // An ID of the layer's own may also have been added before its number was given.
    if (!others_.empty()) {
        auto const range = others_.equal_range(id);
        for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
    }
    std::size_t const number = numberOf(id);
    if (number >= first_.size() || first_[number] == nullptr) return found;
    found.push_back(first_[number]);
    auto const more = more_.find(number);
    if (more != more_.end()) found.insert(found.end(), more->second.begin(), more->second.end());
    return found;
}

std::vector<xml::DOMElement*> References::take(std::string const& id)
{
    std::vector<xml::DOMElement*> found = holders(id);
    others_.erase(id);
    std::size_t const number = numberOf(id);
    if (number < first_.size()) {
        first_[number] = nullptr;
        more_.erase(number);
    }
    return found;
}

void DocContext::attach()
{
    std::lock_guard<std::mutex> lock(gDocumentsMutex);
    gDocuments[doc] = this;
}

void DocContext::detach()
{
    std::lock_guard<std::mutex> lock(gDocumentsMutex);
    gDocuments.erase(doc);
}

DocContext* DocContext::of(xml::DOMElement* element)
{
    if (element == nullptr) return nullptr;
    xml::DOMDocument const* doc = element->getOwnerDocument();
    if (doc == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(gDocumentsMutex);
    auto it = gDocuments.find(doc);
    return it != gDocuments.end() ? it->second : nullptr;
}

XMLCh const* DocContext::namespaceOf(std::string const& qualifiedName, std::string const& uri)
{
    if (!uri.empty()) {
        givenUri = toUtf16(uri);
        return givenUri.c_str();
    }
    std::string prefix = prefixOf(qualifiedName);
    if (prefix.empty()) return nullptr;
    if (prefix == "xmlns") return xml::XMLUni::fgXMLNSURIName;
    for (auto const& declared : prefixes) {
        if (declared.first == prefix) return declared.second.c_str();
    }
    throw Exception(WString("namespace prefix \"" + prefix + "\" of \"" + qualifiedName +
                            "\" is not declared"));
}

DocContext::Name const& DocContext::nameOf(std::string const& qualifiedName,
                                           std::string const& uri)
{
    if (uri.empty()) {
        auto found = names.find(qualifiedName);
        if (found != names.end()) return found->second;
    }
    Name made;
    made.uri = namespaceOf(qualifiedName, uri);
    made.text = toUtf16(qualifiedName);
    std::size_t const colon = made.text.find(u':');
    made.localStart = colon == XString::npos ? 0 : colon + 1;
    made.plain = isPlainName(made.text);
    if (!uri.empty()) {
        scratchName = std::move(made);
        return scratchName;
    }
    return names.emplace(qualifiedName, std::move(made)).first->second;
}

}  // namespace detail
}  // namespace JDF
