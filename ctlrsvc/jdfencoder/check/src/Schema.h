// The Xerces side of the checker: the process-wide grammar of a schema directory, the entity
// resolver that keeps parsers inside the schema files, and the reader settings that every
// parse of the checker shares. Private to the checking library.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {

namespace xml = XERCES_CPP_NAMESPACE;

namespace detail {
class SchemaVersions;
}

struct LoadedSchema {
    std::unique_ptr<xml::XMLGrammarPool> pool;  // locked: read-only, shared by threads
    std::shared_ptr<detail::SchemaVersions const> history;  // null when it cannot be read
    std::string version;  // "1.5": the schema folder's name, else JDF.xsd's version attribute
    std::vector<std::string> notes;  // how the grammar was got (which cache, or why none)
};

namespace detail {

// Initializes Xerces for the process, once (through the document layer).
void ensureXerces();

// Resolves plain file names to the files of one directory (the schema's includes and imports)
// and refuses everything else; with an empty directory it refuses everything. A refused entity
// reads as empty (Xerces cannot take an exception from a resolver), and refused() says so.
class EntityGate : public xml::EntityResolver {
public:
    explicit EntityGate(std::string directory) : directory_(std::move(directory)) {}
    xml::InputSource* resolveEntity(XMLCh const* publicId, XMLCh const* systemId) override;

    // A schema file of the directory, mended where the published schemas need it.
    xml::InputSource* schemaFile(std::string const& name);

    // What was refused first ("" when nothing was).
    std::string const& refused() const { return refused_; }

private:
    std::string directory_;
    std::string refused_;
};

// A SAX2 reader of the document layer's read side (JDF::makeSaxReader: its settings and
// limits, a DOCTYPE refused) with no entity resolution beyond the gate; a grammar pool when
// given.
std::unique_ptr<xml::SAX2XMLReader> makeReader(xml::XMLGrammarPool* pool,
                                               xml::EntityResolver& gate);

// The grammar of DIR/JDF.xsd, loaded on first use and kept for the process (read from a grammar
// cache that belongs to it, else compiled and cached); null with the reason in problem when it
// cannot be loaded.
std::shared_ptr<LoadedSchema const> loadSchema(std::string const& directory, std::string& problem);

// Compiles DIR/JDF.xsd and writes its grammar into file (DIR/JDF.grammar when empty). Throws
// std::runtime_error.
void compileGrammarFile(std::string const& directory, std::string const& file);

// The folder of the installed schemas, relative to where this library is (so that a relocated
// installation finds its own); "" when that cannot be told.
std::string installedSchemaDirectory();

// The versions of a folder of schemas: its subfolders named as versions ("1.3") that hold
// JDF.xsd, in version order; none when the folder is no such folder.
std::vector<std::string> schemaVersions(std::string const& directory);

// The Version attribute of a document's root element; "" when it has none or the document
// cannot be read that far.
std::string documentVersion(std::string_view document);

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
