#include "Schema.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>
#include <xercesc/validators/schema/ComplexTypeInfo.hpp>
#include <xercesc/validators/schema/SchemaGrammar.hpp>

#include "GrammarFile.h"
#include "Versions.h"
#include "jdf/Node.h"
#include "jdf/Read.h"
#include "jdf/Text.h"
#include "jdfcheck/Check.h"
#include "jdfcheck/CheckTesting.h"

#if !defined(JDFENC_SCHEMA_FROM_LIBRARY) || !defined(JDFENC_SCHEMA_FROM_BUILT_LIBRARY)
#error "JDFENC_SCHEMA_FROM_LIBRARY and JDFENC_SCHEMA_FROM_BUILT_LIBRARY must be set by the build"
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

namespace fs = std::filesystem;
using JDF::toUtf16;
using JDF::toUtf8;

constexpr char kRootSchema[] = "JDF.xsd";

struct Mend {
    std::string_view from;
    std::string_view to;
};

// What the published schemas need mended, in every version that has it. The grammar key covers
// the mends (loading()), so that a grammar loaded with other mends is not used.
constexpr Mend kMends[] = {
    // JDF 1.6 and later escape "~" in two patterns, which XSD's regular expressions do not
    // allow (and "~" needs no escape).
    {R"(\~)", "~"},
    // Ranges ("0 ~ 3") are lists of a union whose separator member comes last: the validator
    // tries the members in order, and each one that refuses an item costs an exception in
    // Xerces. The separator is tried before the infinity limits: these members take disjoint
    // values, so that the order changes no verdict and no message.
    {R"(memberTypes="xs:integer jdftyp:InfinityLimits_ jdftyp:Separator")",
     R"(memberTypes="xs:integer jdftyp:Separator jdftyp:InfinityLimits_")"},
    {R"(memberTypes="xs:dateTime jdftyp:InfinityLimits_ jdftyp:Separator")",
     R"(memberTypes="xs:dateTime jdftyp:Separator jdftyp:InfinityLimits_")"},
    {R"(memberTypes="xs:duration jdftyp:PositiveInfinity_ jdftyp:Separator")",
     R"(memberTypes="xs:duration jdftyp:Separator jdftyp:PositiveInfinity_")"},
};

// The reader's features that compiling a schema sets, beyond the reader's own settings. The
// grammar key covers them too (loading()).
struct Feature {
    XMLCh const* name;
    bool on;
};
Feature const kCompileFeatures[] = {
    {xml::XMLUni::fgXercesSchema, true},
    {xml::XMLUni::fgXercesHandleMultipleImports, true},
    // Validation never reads the annotations; without them the grammar is smaller, and its
    // serialised form does not depend on where objects lie in memory.
    {xml::XMLUni::fgXercesIgnoreAnnotations, true},
};

// The mends of schemas loaded on this thread: the tests' (testing::setSchemaMends), else kMends.
thread_local std::vector<Mend> const* gTestMends = nullptr;

std::vector<Mend> const& mends()
{
    static std::vector<Mend> const kOwn(std::begin(kMends), std::end(kMends));
    return gTestMends != nullptr ? *gTestMends : kOwn;
}

// How a schema is loaded, as bytes for the grammar key: the features that compiling sets, then
// each mend's text and replacement, with their lengths.
std::string loading()
{
    std::string bytes;
    for (Feature const& feature : kCompileFeatures)
        bytes.append(toUtf8(feature.name)).append(feature.on ? "=1;" : "=0;");
    for (Mend const& mend : mends()) {
        for (std::string_view const text : {mend.from, mend.to})
            bytes.append(std::to_string(text.size())).append(":").append(text);
    }
    return bytes;
}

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

// "1.5": one to four digits, a point, one to four digits.
bool isVersion(std::string const& name)
{
    std::size_t const point = name.find('.');
    auto const digits = [&](std::size_t from, std::size_t to) {
        return to > from && to - from <= 4 &&
               std::all_of(name.begin() + static_cast<std::ptrdiff_t>(from),
                           name.begin() + static_cast<std::ptrdiff_t>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    return point != std::string::npos && digits(0, point) && digits(point + 1, name.size());
}

// The major and minor number of a version, for ordering ("1.10" after "1.9").
std::pair<unsigned long, unsigned long> versionNumbers(std::string const& version)
{
    std::size_t const point = version.find('.');
    return {std::stoul(version.substr(0, point)), std::stoul(version.substr(point + 1))};
}

// Stops a progressive parse at the root element and keeps its Version.
class RootVersion : public xml::DefaultHandler {
public:
    void startElement(XMLCh const*, XMLCh const*, XMLCh const*,
                      xml::Attributes const& attributes) override
    {
        seen = true;
        XMLCh const* value = attributes.getValue(u"", u"Version");
        if (value != nullptr) version = toUtf8(value);
    }
    bool seen = false;
    std::string version;
};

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

// The schema's version: its folder's name where that is a version ("1.4", whose schema calls
// itself "V1.3-002"), else its own version attribute.
std::string versionOf(fs::path const& directory, std::string const& schemaVersion)
{
    std::string const folder = directory.filename().string();
    return isVersion(folder) ? folder : jdfVersionOf(schemaVersion);
}

// Compiles DIR/JDF.xsd into a pool that is not locked yet (Xerces serialises a locked pool so
// that it cannot be read back); null with the reason in problem.
std::unique_ptr<GrammarPool> compile(fs::path const& directory,
                                     std::string& schemaVersion, std::string& problem)
{
    fs::path const root = directory / kRootSchema;
    auto pool = std::make_unique<GrammarPool>();
    SchemaLoadHandler handler;
    EntityGate gate(directory.string());
    xml::Grammar* grammar = nullptr;
    try {
        std::unique_ptr<xml::SAX2XMLReader> loader = makeReader(pool.get(), gate);
        for (Feature const& feature : kCompileFeatures)
            loader->setFeature(feature.name, feature.on);
        loader->setErrorHandler(&handler);
        std::unique_ptr<xml::InputSource> source(gate.schemaFile(kRootSchema));
        grammar = loader->loadGrammar(*source, xml::Grammar::SchemaGrammarType, true);
        // The schema's own root element, for its version.
        loader->setFeature(xml::XMLUni::fgSAX2CoreValidation, false);
        loader->setFeature(xml::XMLUni::fgXercesSchema, false);
        loader->setContentHandler(&handler);
        std::unique_ptr<xml::InputSource> again(gate.schemaFile(kRootSchema));
        loader->parse(*again);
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
    schemaVersion = handler.version;
    return pool;
}

std::string savedHistory(std::shared_ptr<SchemaVersions const> const& history)
{
    return history == nullptr ? std::string() : history->saved();
}

// The grammar of a schema folder: the one shipped beside it or in the user's cache when it
// belongs to the schema, else compiled (and then written into the user's cache).
std::shared_ptr<LoadedSchema const> loadUncached(fs::path const& directory, std::string& problem)
{
    fs::path const root = directory / kRootSchema;
    std::error_code error;
    if (!fs::is_regular_file(root, error)) {
        problem = "no " + root.string();
        return nullptr;
    }
    auto schema = std::make_shared<LoadedSchema>();
    GrammarKey const key = grammarKey(directory, loading());
    fs::path const userFile = key.text.empty() ? fs::path() : userGrammarFile(key.text);
    std::string schemaVersion;
    for (fs::path const& file : {directory / kShippedGrammar, userFile}) {
        if (key.text.empty() || file.empty()) continue;
        std::string why;
        CachedGrammar cached = readGrammar(file, key, why);
        if (cached.pool == nullptr) {
            schema->notes.push_back("grammar cache not used: " + why);
            continue;
        }
        schema->notes.push_back("grammar read from " + file.string());
        schema->pool = std::move(cached.pool);
        schemaVersion = cached.schemaVersion;
        schema->history = SchemaVersions::restored(cached.history);
        if (schema->history == nullptr) {
            schema->notes.push_back("version history not kept in " + file.string() +
                                    ": read from the schema files");
            schema->history = SchemaVersions::read(directory.string());
        }
        break;
    }
    if (schema->pool == nullptr) {
        std::unique_ptr<GrammarPool> pool = compile(directory, schemaVersion, problem);
        if (pool == nullptr) return nullptr;
        schema->history = SchemaVersions::read(directory.string());
        std::string why;
        if (userFile.empty()) {
            schema->notes.push_back("grammar compiled; no cache folder (XDG_CACHE_HOME, HOME)");
        } else if (writeGrammar(*pool, schemaVersion, savedHistory(schema->history), userFile,
                                key, why)) {
            schema->notes.push_back("grammar compiled and written to " + userFile.string());
        } else {
            schema->notes.push_back("grammar compiled; cache not written: " + why);
        }
        pool->lockPool();
        schema->pool = std::move(pool);
    }
    schema->version = versionOf(directory, schemaVersion);
    buildLazyParts(*schema->pool);
    return schema;
}

}  // namespace

void ensureXerces() { JDF::PlatformUtils::Initialize(); }

xml::InputSource* EntityGate::schemaFile(std::string const& name)
{
    fs::path const path = fs::path(directory_) / name;
    // Named by the file's name alone, which the grammar keeps, so that a grammar does not
    // depend on where its schema was when it was compiled.
    auto const systemId = toUtf16(name);
    std::string text;
    if (!readFile(path, text)) {
        auto const location = toUtf16(path.string());
        return new xml::LocalFileInputSource(location.c_str());
    }
    for (Mend const& mend : mends()) {
        for (std::size_t at = text.find(mend.from); at != std::string::npos;
             at = text.find(mend.from, at + mend.to.size()))
            text.replace(at, mend.from.size(), mend.to);
    }
    auto* bytes = new XMLByte[text.size()];
    std::copy(text.begin(), text.end(), bytes);
    return new xml::MemBufInputSource(bytes, text.size(), systemId.c_str(), true);
}

xml::InputSource* EntityGate::resolveEntity(XMLCh const*, XMLCh const* systemId)
{
    std::string const name = toUtf8(systemId);
    // Grammar files are no schema files (the key of a schema leaves them out).
    bool const plainName = !name.empty() && name.find_first_of("/\\:") == std::string::npos &&
                           name != "." && name != ".." && !isGrammarFile(name);
    std::error_code error;
    if (!directory_.empty() && plainName &&
        fs::is_regular_file(fs::path(directory_) / name, error)) {
        return schemaFile(name);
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

void compileGrammarFile(std::string const& directory, std::string const& file)
{
    ensureXerces();
    std::string problem, schemaVersion;
    std::unique_ptr<GrammarPool> pool = compile(directory, schemaVersion, problem);
    GrammarKey const key = grammarKey(directory, loading());
    if (pool != nullptr && key.text.empty())
        problem = "the files of " + directory + " cannot be read";
    if (pool == nullptr || key.text.empty() ||
        !writeGrammar(*pool, schemaVersion, savedHistory(SchemaVersions::read(directory)),
                      file.empty() ? fs::path(directory) / kShippedGrammar : fs::path(file), key,
                      problem)) {
        throw std::runtime_error(problem);
    }
}

std::string installedSchemaDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void const*>(&installedSchemaDirectory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    std::error_code error;
    fs::path const library = fs::canonical(info.dli_fname, error);
    if (error) return {};
    // Installed, and in the build tree (whose schemas are those that the package ships).
    std::string const installed =
        (library.parent_path() / JDFENC_SCHEMA_FROM_LIBRARY).lexically_normal().string();
    std::string const built =
        (library.parent_path() / JDFENC_SCHEMA_FROM_BUILT_LIBRARY).lexically_normal().string();
    return schemaVersions(installed).empty() && !schemaVersions(built).empty() ? built
                                                                               : installed;
}

std::vector<std::string> schemaVersions(std::string const& directory)
{
    std::vector<std::string> versions;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string const name = it->path().filename().string();
        if (isVersion(name) && fs::is_regular_file(it->path() / kRootSchema, error))
            versions.push_back(name);
    }
    std::sort(versions.begin(), versions.end(), [](std::string const& a, std::string const& b) {
        return versionNumbers(a) < versionNumbers(b);
    });
    return versions;
}

std::string documentVersion(std::string_view document)
{
    RootVersion root;
    try {
        // Read through the document layer's read side, which refuses a DOCTYPE before anything
        // is expanded, and only as far as the root.
        JDF::parseSax(document, root, JDF::ReadLimits(), [&root] { return root.seen; });
    } catch (...) {
        // Whatever cannot be read here is reported by the check's own reading.
        return {};
    }
    return root.version;
}

}  // namespace detail

namespace testing {

void setSchemaMends(std::vector<std::pair<std::string, std::string>> const* mends)
{
    thread_local std::vector<detail::Mend> given;
    given.clear();
    if (mends != nullptr) {
        for (auto const& [from, to] : *mends) given.push_back({from, to});
    }
    detail::gTestMends = mends != nullptr ? &given : nullptr;
}

}  // namespace testing
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
