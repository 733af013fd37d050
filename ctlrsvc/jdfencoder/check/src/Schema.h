// The Xerces side of the checker: the process-wide grammar of a schema directory, the entity
// resolver that keeps parsers inside the schema files, and the reader settings that every
// parse of the checker shares. Private to the checking library.
#pragma once

#include <memory>
#include <string>

#include <xercesc/framework/XMLGrammarPool.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {

namespace xml = XERCES_CPP_NAMESPACE;

struct LoadedSchema {
    std::unique_ptr<xml::XMLGrammarPool> pool;  // locked: read-only, shared by threads
    std::string version;                        // "1.5", from JDF.xsd's version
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

// The grammar of DIR/JDF.xsd, loaded on first use and kept for the process; null with the
// reason in problem when it cannot be loaded.
std::shared_ptr<LoadedSchema const> loadSchema(std::string const& directory, std::string& problem);

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
