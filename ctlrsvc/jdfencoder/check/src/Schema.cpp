#include "Schema.h"

#include <filesystem>
#include <map>
#include <mutex>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaGrammar.hpp>

#include "jdf/Node.h"
#include "jdf/Read.h"
#include "jdf/Text.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

namespace fs = std::filesystem;
using JDF::toUtf16;
using JDF::toUtf8;

constexpr char kRootSchema[] = "JDF.xsd";

// The first error of a grammar load, and the version attribute of the schema's root element.
class SchemaLoadHandler : public xml::DefaultHandler {
public:
    void startElement(XMLCh const*, XMLCh const*, XMLCh const*,
                      xml::Attributes const& attributes) override
    {
        if (rootSeen_) return;
        rootSeen_ = true;
        version = toUtf8(attributes.getValue(u"version"));
    }
    void error(xml::SAXParseException const& e) override { remember(e); }
    void fatalError(xml::SAXParseException const& e) override { remember(e); }

    std::string firstError;
    std::string version;

private:
    void remember(xml::SAXParseException const& e)
    {
        if (!firstError.empty()) return;
        firstError = toUtf8(e.getSystemId()) + ":" + std::to_string(e.getLineNumber()) + ": " +
                     toUtf8(e.getMessage());
    }
    bool rootSeen_ = false;
};

// "V1.5-001" (the schema's own version attribute) gives "1.5".
std::string jdfVersionOf(std::string const& schemaVersion)
{
    std::size_t start =
        (!schemaVersion.empty() && (schemaVersion[0] == 'V' || schemaVersion[0] == 'v')) ? 1 : 0;
    std::size_t end = schemaVersion.find_first_not_of("0123456789.", start);
    return schemaVersion.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void buildLazyParts(xml::ComplexTypeInfo& type)
{
    type.getContentModel();
    type.getAttDefList();
}

// Xerces builds a complex type's content model and attribute list the first time a document
// needs them, and keeps them in the grammar. Parsers on several threads share the grammar, so
// they are all built here, once, before any check can use it.
void buildLazyParts(xml::XMLGrammarPool& pool)
{
    xml::RefHashTableOfEnumerator<xml::Grammar> grammars = pool.getGrammarEnumerator();
    while (grammars.hasMoreElements()) {
        xml::Grammar& grammar = grammars.nextElement();
        if (grammar.getGrammarType() != xml::Grammar::SchemaGrammarType) continue;
        auto& schemaGrammar = static_cast<xml::SchemaGrammar&>(grammar);
        xml::RefHash3KeysIdPoolEnumerator<xml::SchemaElementDecl> elements =
            schemaGrammar.getElemEnumerator();
        while (elements.hasMoreElements()) {
            if (xml::ComplexTypeInfo* type = elements.nextElement().getComplexTypeInfo()) {
                buildLazyParts(*type);
            }
        }
        if (xml::RefHashTableOf<xml::ComplexTypeInfo>* types = schemaGrammar.getComplexTypeRegistry()) {
            xml::RefHashTableOfEnumerator<xml::ComplexTypeInfo> named(types, false);
            while (named.hasMoreElements()) buildLazyParts(named.nextElement());
        }
    }
}

std::shared_ptr<LoadedSchema const> loadUncached(fs::path const& directory, std::string& problem)
{
    fs::path const root = directory / kRootSchema;
    std::error_code error;
    if (!fs::is_regular_file(root, error)) {
        problem = "no " + root.string();
        return nullptr;
    }
    auto schema = std::make_shared<LoadedSchema>();
    schema->pool =
        std::make_unique<xml::XMLGrammarPoolImpl>(xml::XMLPlatformUtils::fgMemoryManager);
    SchemaLoadHandler handler;
    EntityGate gate(directory.string());
    xml::Grammar* grammar = nullptr;
    try {
        std::unique_ptr<xml::SAX2XMLReader> loader = makeReader(schema->pool.get(), gate);
        loader->setFeature(xml::XMLUni::fgXercesSchema, true);
        loader->setFeature(xml::XMLUni::fgXercesHandleMultipleImports, true);
        loader->setErrorHandler(&handler);
        auto const path = toUtf16(root.string());
        xml::LocalFileInputSource source(path.c_str());
        grammar = loader->loadGrammar(source, xml::Grammar::SchemaGrammarType, true);
        // The schema's own root element, for its version.
        loader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
        loader->setFeature(xml::XMLUni::fgXercesSchema, false);
        loader->setContentHandler(&handler);
        xml::LocalFileInputSource again(path.c_str());
        loader->parse(again);
    } catch (xml::XMLException const& e) {
        handler.firstError = toUtf8(e.getMessage());
    } catch (xml::SAXParseException const&) {
        // remembered by the handler
    }
    if (!gate.refused().empty()) handler.firstError = gate.refused();
    if (grammar == nullptr || !handler.firstError.empty()) {
        problem = "cannot load " + root.string() + ": " +
                  (handler.firstError.empty() ? std::string("no grammar") : handler.firstError);
        return nullptr;
    }
    schema->version = jdfVersionOf(handler.version);
    buildLazyParts(*schema->pool);
    schema->pool->lockPool();
    return schema;
}

}  // namespace

void ensureXerces() { JDF::PlatformUtils::Initialize(); }

xml::InputSource* EntityGate::resolveEntity(XMLCh const*, XMLCh const* systemId)
{
    std::string const name = toUtf8(systemId);
    bool const plainName = !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
                           name != "." && name != "..";
    fs::path const path = fs::path(directory_) / name;
    std::error_code error;
    if (!directory_.empty() && plainName && fs::is_regular_file(path, error)) {
        auto const text = toUtf16(path.string());
        return new xml::LocalFileInputSource(text.c_str());
    }
    if (refused_.empty())
        refused_ = "the external entity \"" + name + "\" is refused: it is never fetched";
    static XMLByte const kNothing[] = {0};
    return new xml::MemBufInputSource(kNothing, 0, systemId);
}

std::unique_ptr<xml::SAX2XMLReader> makeReader(xml::XMLGrammarPool* pool, xml::EntityResolver& gate)
{
    std::unique_ptr<xml::SAX2XMLReader> reader = JDF::makeSaxReader(JDF::ReadLimits(), pool);
    reader->setEntityResolver(&gate);
    return reader;
}

std::shared_ptr<LoadedSchema const> loadSchema(std::string const& directory, std::string& problem)
{
    ensureXerces();
    std::error_code error;
    fs::path const key = fs::weakly_canonical(fs::path(directory), error);
    static std::mutex mutex;
    // Kept for the life of the process (never destroyed, so that no parser outlives it).
    static auto* const cache = new std::map<fs::path, std::shared_ptr<LoadedSchema const>>();
    std::lock_guard<std::mutex> lock(mutex);
    auto found = cache->find(key);
    if (found != cache->end()) return found->second;
    std::shared_ptr<LoadedSchema const> schema = loadUncached(key, problem);
    if (schema != nullptr) cache->emplace(key, schema);
    return schema;
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
