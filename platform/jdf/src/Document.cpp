// The document layer's platform and documents: initialising Xerces, XMLDoc and JDFDoc, and the
// layer's test switches.
#include <atomic>
#include <mutex>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "DocContext.h"
#include "Operations.h"
#include "jdf/JDFStrings.h"
#include "jdf/Node.h"
#include "jdf/Testing.h"

namespace JDF {

namespace xml = XERCES_CPP_NAMESPACE;

namespace detail {
namespace {

thread_local long long tFailAt = 0;
thread_local long long tLastOperationCount = 0;
thread_local bool tPlatformFailure = false;

std::mutex gPlatformMutex;
std::atomic<bool> gPlatformInitialized{false};

}  // namespace
}  // namespace detail

using detail::Access;
using detail::DocContext;
using detail::guarded;
using detail::toUtf16;
using detail::toUtf8;

namespace testing {
void SetFailAtOperation(long long k) { detail::tFailAt = k; }
long long LastOperationCount() { return detail::tLastOperationCount; }
void SetPlatformInitializeFailure(bool fail) { detail::tPlatformFailure = fail; }
}  // namespace testing

void PlatformUtils::Initialize()
{
    if (detail::tPlatformFailure) throw Exception(WString("XML platform initialization failed"));
    std::lock_guard<std::mutex> lock(detail::gPlatformMutex);
    if (detail::gPlatformInitialized.load()) return;
    try {
        xml::XMLPlatformUtils::Initialize();
    } catch (xml::XMLException const& e) {
        throw Exception(WString("XML platform initialization failed: " + toUtf8(e.getMessage())));
    }
    detail::gPlatformInitialized.store(true);
}

bool PlatformUtils::IsInitialized()
{
    return !detail::tPlatformFailure && detail::gPlatformInitialized.load();
}

XMLDoc::XMLDoc() : context_(std::make_unique<DocContext>()) {}

XMLDoc::~XMLDoc()
{
    detail::tLastOperationCount =
        context_->serialisedAt != 0 ? context_->serialisedAt : context_->operations;
    if (context_->doc != nullptr) {
        context_->detach();
        context_->doc->release();
    }
}

KElement XMLDoc::GetRoot(WString const&, WString const&)
{
    if (context_->doc == nullptr) return KElement();
    context_->tick();
    return Access::make(context_->doc->getDocumentElement(), context_.get());
}

JDFDoc::JDFDoc(int type)
{
    if (!PlatformUtils::IsInitialized()) {
        throw Exception(WString("the XML platform is not initialized"));
    }
    if (type != DocType_JDF && type != DocType_JMF) {
        throw Exception(WString("unsupported document type " + std::to_string(type)));
    }
    DocContext& c = *context_;
    c.failAt = detail::tFailAt;
    c.tick();
    c.jdfNamespace = toUtf16(kJDFNamespaceURI);
    guarded([&] {
        static XMLCh const core[] = u"Core";
        xml::DOMImplementation* impl = xml::DOMImplementationRegistry::getDOMImplementation(core);
        char const* root = type == DocType_JMF ? JDFStrings::elm_JMF : JDFStrings::elm_JDF;
        c.doc = impl->createDocument(c.jdfNamespace.c_str(), toUtf16(root).c_str(), nullptr,
                                     &c.memory);
        c.attach();
        c.doc->getDocumentElement()->setAttributeNS(xml::XMLUni::fgXMLNSURIName, u"xmlns",
                                                    c.jdfNamespace.c_str());
        c.boundElement(0, std::char_traits<char>::length(root));
        c.boundAttribute(5, c.jdfNamespace.size());
    });
}

}  // namespace JDF
