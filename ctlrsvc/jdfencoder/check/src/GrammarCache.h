// Compiled grammars of schema folders kept in files, so that a process reads the grammar
// instead of compiling the schema. A grammar file is used only when it provably belongs to the
// schema and to this Xerces: its header holds the key (a hash of the schema files' bytes, the
// Xerces version and its serialisation level, the machine's byte order and word size), the
// length of what follows and a checksum of the whole file (the header's other lines too); what
// follows is the schema's version history (SchemaVersions::saved), then the serialised grammar.
// Private to the checking library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

// The memory of a grammar pool. While open (a grammar being read back), what Xerces allocates
// comes from large blocks, which go all at once with the pool. Reading a grammar makes and frees
// hundreds of thousands of small objects (the content models' among them), about half of what it
// allocates: small pieces come from runs of one size each, and a small piece freed while the
// grammar is read is used again for the next of its size. Closed (from the start, and once the
// grammar is read), it is Xerces' own heap, so that what parsers sharing the pool allocate later
// is freed as usual, and what they free of the grammar stays where it is: no block is touched by
// more than the thread that read the grammar.
class GrammarMemory final : public xml::MemoryManager {
public:
    GrammarMemory() = default;
    GrammarMemory(GrammarMemory const&) = delete;
    GrammarMemory& operator=(GrammarMemory const&) = delete;
    ~GrammarMemory() override;

    void open() { open_ = true; }
    void close() { open_ = false; }

    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;
    xml::MemoryManager* getExceptionMemoryManager() override
    {
        return xml::XMLPlatformUtils::fgMemoryManager;
    }

    // The sizes of small pieces: multiples of the alignment up to this many of it.
    static constexpr std::size_t kSmallSizes = 16;
    // A block of the usual size holds this many runs.
    static constexpr std::size_t kRunsPerBlock = 64;

private:
    struct Block {
        char* start;
        std::size_t size;
        // For each run of the block: 1 + the index of its size, 0 where the block holds no run.
        std::uint8_t runSize[kRunsPerBlock];
    };
    struct Run {
        char* next = nullptr;
        char* end = nullptr;
        std::size_t size = 0;   // of its pieces
        void* freed = nullptr;  // the pieces freed, each holding the next
    };
    // Out of line: the rare cases.
    [[gnu::noinline]] void* fromNewRun(Run& run);
    [[gnu::noinline]] void* allocateLarge(std::size_t size);
    void newRun(Run& run);
    [[gnu::noinline]] void* largeBlock(std::size_t bytes);
    [[gnu::noinline]] void newBlock();
    // Returns the index of the block inserted.
    std::size_t insertBlock(char* start, std::size_t size);
    // The blocks are kept in address order; null when p is in none.
    Block* blockOf(void const* p);
    // A piece of the block given back: onto its size's free list when it is in a run.
    void giveBack(Block const& block, char* p);

    std::vector<Block> blocks_;
    // The block that is being filled: large pieces from its start up, runs from its end down.
    std::size_t current_ = 0;
    char* blockStart_ = nullptr;  // null before the first
    char* next_ = nullptr;
    char* runs_ = nullptr;
    Run run_[kSmallSizes];
    bool open_ = false;
};

// Constructed before the pool that uses it and destroyed after it.
struct GrammarMemoryOwner {
    GrammarMemory memory;
};

// The grammar pool of a schema: Xerces' own, in a GrammarMemory, without the schema component
// model (XSModel) that Xerces builds when a pool is locked or read back locked. Only PSVI needs
// that model, which the checker never asks for; building it takes longer than reading the
// grammar.
class GrammarPool : private GrammarMemoryOwner, public xml::XMLGrammarPoolImpl {
public:
    GrammarPool() : xml::XMLGrammarPoolImpl(&memory) {}

    // Reads a serialised grammar into the pool, from the memory's blocks, and locks it.
    // Throws what Xerces throws.
    void readLocked(xml::BinInputStream& in);

private:
    void createXSModel() override {}
};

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
// but grammar files (what loading the schema may read), in name order, and this Xerces.
GrammarKey grammarKey(std::filesystem::path const& directory);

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
