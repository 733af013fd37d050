// Compiled grammars of schema folders kept in files, so that a process reads the grammar
// instead of compiling the schema: the file's key, format and place. A grammar file is used
// only when it provably belongs to the schema, to the way it is loaded and to this Xerces: its
// header holds the key (an XXH3-128 hash of the file format's version, of what the loading does
// to the files besides reading them, of the schema files' names and bytes; with the Xerces
// version and its serialisation level, the machine's byte order and word size), the length of
// what follows and a checksum of the whole file (the header's other lines too); what follows is
// the schema's version history (SchemaVersions::saved), then the serialised grammar, which is
// read back into a GrammarPool (GrammarMemory.h). Private to the checking library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <xercesc/framework/XMLGrammarPool.hpp>

#include "GrammarMemory.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

// The name of the grammar file that is shipped beside a schema (in its folder).
constexpr char kShippedGrammar[] = "JDF.grammar";

// The whole of a file; false when it cannot be read.
bool readFile(std::filesystem::path const& path, std::string& bytes);

// A grammar file's name (NAME.grammar) or that of one being written (NAME.grammar.XXXXXX):
// never a schema file, which the key leaves out and schemas cannot include.
bool isGrammarFile(std::string const& name);

struct GrammarKey {
    std::string text;  // "" when a file of the schema cannot be read
    // The most bytes that a grammar file of the schema can take: a larger file is not read.
    std::uint64_t maxFileBytes = 0;
};

// The key of the schema in a folder: the name and bytes of every regular file of the folder
// but grammar files (what loading the schema may read), in name order, what the loading does
// to them besides reading them (loading: its features and mends, as bytes), the file format and
// this Xerces.
GrammarKey grammarKey(std::filesystem::path const& directory, std::string_view loading);

// The file of the user's grammar cache for a key: $XDG_CACHE_HOME/jdfencoder/grammar/<key>,
// else ~/.cache/...; empty when neither is known.
std::filesystem::path userGrammarFile(std::string const& key);

struct CachedGrammar {
    std::unique_ptr<GrammarPool> pool;  // locked
    std::string schemaVersion;                      // the schema's version attribute
    std::string history;  // the version history as saved; "" when the file keeps none
};

// The grammar of a file made for key; an empty pool with the reason in why when the file is
// missing, no regular file, larger than a grammar of the schema, another key's, truncated,
// corrupt or cannot be read back by this Xerces. The file is opened without waiting (a FIFO
// is not waited for).
CachedGrammar readGrammar(std::filesystem::path const& file, GrammarKey const& key,
                          std::string& why);

// Writes the grammar of a pool that is not locked yet (Xerces cannot read a locked pool's
// back), with the schema's version history, for key into file, whole or not at all: missing
// folders are made, and the file is written unnamed and given its name once complete, so that
// a write cut short (a signal, a kill) leaves nothing. Where the file system has no unnamed
// files, a temporary file beside it is renamed into place; such temporaries that a killed
// writer left are removed by a later write once abandoned. False with the reason in why on
// failure, which leaves file as it was (or, where a file that was there made way, none).
bool writeGrammar(xml::XMLGrammarPool& pool, std::string const& schemaVersion,
                  std::string const& history, std::filesystem::path const& file,
                  GrammarKey const& key, std::string& why);

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
