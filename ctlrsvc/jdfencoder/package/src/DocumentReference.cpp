// Reads back from the ticket where it expects its print file: the FileSpec of its layout
// element, whose cid: URL (RFC 2392) names the Content-ID of the package part.
#include <cstring>

#include "Headers.h"
#include "Xml.h"
#include "jdf/JDFStrings.h"
#include "jdfpackage/Package.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

using namespace detail;
using JDF::JDFStrings;

// The first FileSpec child of a LayoutElement, and the document's root.
class FileSpecFinder : public xml::DefaultHandler {
public:
    void startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const*,
                      xml::Attributes const& attributes) override
    {
        ++depth_;
        if (depth_ == 1) rootIsJdf_ = isJdfElement(uri, localName, JDFStrings::elm_JDF);
        if (found) return;
        if (layoutDepth_ == 0 && isJdfElement(uri, localName, JDFStrings::elm_LayoutElement)) {
            layoutDepth_ = depth_;
        } else if (layoutDepth_ != 0 && depth_ == layoutDepth_ + 1 &&
                   isJdfElement(uri, localName, JDFStrings::elm_FileSpec)) {
            reference.url = attributeValue(attributes, JDFStrings::atr_URL);
            reference.mimeType = attributeValue(attributes, JDFStrings::atr_MimeType);
            found = true;
        }
    }

    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        if (depth_ == layoutDepth_) layoutDepth_ = 0;
        --depth_;
    }

    bool rootIsJdf() const { return rootIsJdf_; }

    DocumentReference reference;
    bool found = false;

private:
    int depth_ = 0;
    int layoutDepth_ = 0;  // depth of the LayoutElement being read, 0 outside one
    bool rootIsJdf_ = false;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a URL part with its %XX escapes decoded; throws for a broken escape.
std::string percentDecoded(std::string const& text, std::string const& url)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        bool const complete = i + 2 < text.size();
        int const high = complete ? hexValue(text[i + 1]) : -1;
        int const low = complete ? hexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            throw PackageError("the ticket's FileSpec URL \"" + url + "\" has a broken % escape");
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// The reference; throws PackageError for a ticket that has no usable one.
DocumentReference readReference(std::string const& jdf)
{
    FileSpecFinder finder;
    parseXml(jdf, finder, [&] { return finder.found; }, "the ticket");
    if (!finder.rootIsJdf()) throw PackageError("the ticket is not a JDF document");
    if (!finder.found) throw PackageError("the ticket's LayoutElement has no FileSpec");
    DocumentReference reference = std::move(finder.reference);
    std::string const& url = reference.url;
    if (url.compare(0, std::strlen(kCidScheme), kCidScheme) != 0) {
        throw PackageError("the ticket's FileSpec URL \"" + url +
                           "\" is not a cid: URL naming a part of the package");
    }
    reference.contentId = percentDecoded(url.substr(std::strlen(kCidScheme)), url);
    if (!isContentId(reference.contentId)) {
        throw PackageError("the ticket's FileSpec URL \"" + url + "\" names no usable Content-ID");
    }
    if (!reference.mimeType.empty() && !isMediaType(reference.mimeType)) {
        throw PackageError("the ticket's FileSpec MimeType \"" + reference.mimeType +
                           "\" is not a media type");
    }
    return reference;
}

}  // namespace

DocumentReference readDocumentReference(std::string const& jdf)
{
    try {
        return readReference(jdf);
    } catch (PackageError const& e) {
        DocumentReference refused;
        refused.problem = e.what();
        return refused;
    }
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
