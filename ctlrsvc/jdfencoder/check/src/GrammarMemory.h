// The memory that a grammar read back from its file lives in, and the grammar pool in it. Its
// interface to the grammar file: GrammarPool (a pool read back into a memory of its own) and
// hugePages (the pages that the file is read into). Private to the checking library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>

// Under AddressSanitizer the memory is Xerces' own heap throughout, so that the sanitizer sees
// every object of the grammar (it knows nothing of pieces cut from blocks of our own).
#if defined(__SANITIZE_ADDRESS__)
#define JDFCHECK_GRAMMAR_MEMORY_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JDFCHECK_GRAMMAR_MEMORY_ON_HEAP 1
#endif
#endif
#ifndef JDFCHECK_GRAMMAR_MEMORY_ON_HEAP
#define JDFCHECK_GRAMMAR_MEMORY_ON_HEAP 0
#endif

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace xml = XERCES_CPP_NAMESPACE;

struct FreeMemory {
    void operator()(char* p) const { std::free(p); }
};
using HugePages = std::unique_ptr<char, FreeMemory>;

// At least size bytes of whole huge pages (size is rounded up to them), which the system is
// asked to back as such where it can: a few page faults instead of one per 4 KiB page (a
// grammar file is megabytes, and so is the grammar read from it). Null when memory ran out.
HugePages hugePages(std::size_t& size);

// The memory of a grammar pool. While open (a grammar being read back), what Xerces allocates
// comes from large blocks, which go all at once with the pool. Reading a grammar makes and frees
// hundreds of thousands of small objects (the content models' among them), about half of what it
// allocates: small pieces come from runs of one size each, and a small piece freed while the
// grammar is read is used again for the next of its size. Closed (from the start, and once the
// grammar is read), it is Xerces' own heap, so that what parsers sharing the pool allocate later
// is freed as usual, and what they free of the grammar stays where it is: no block is touched by
// more than the thread that read the grammar. Under AddressSanitizer every piece is one of the
// heap's, open or not, and what is freed of the grammar once closed stays where it is all the same.
class GrammarMemory final : public xml::MemoryManager {
public:
    // Whether an open memory cuts pieces from blocks of its own (else it is the heap).
    static constexpr bool kOwnBlocks = !JDFCHECK_GRAMMAR_MEMORY_ON_HEAP;
    // Every piece is aligned to this.
    static constexpr std::size_t kAlignment = alignof(std::max_align_t);
    // The sizes of small pieces: multiples of the alignment up to this many of it.
    static constexpr std::size_t kSmallSizes = 16;
    // A block of the usual size holds this many runs.
    static constexpr std::size_t kRunsPerBlock = 64;
    // The usual size of a block; a piece larger than half of it gets a block of its own.
    static constexpr std::size_t kBlockBytes = std::size_t(4) << 20;

    GrammarMemory() = default;
    GrammarMemory(GrammarMemory const&) = delete;
    GrammarMemory& operator=(GrammarMemory const&) = delete;
    ~GrammarMemory() override;

    void open() { open_ = true; }
    void close() { open_ = false; }

    // Throws OutOfMemoryException when memory ran out.
    void* allocate(XMLSize_t size) override;
    void deallocate(void* p) override;
    xml::MemoryManager* getExceptionMemoryManager() override
    {
        return xml::XMLPlatformUtils::fgMemoryManager;
    }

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
    // Without blocks of its own: a piece of the heap, kept as the grammar's.
    void* heapPiece(std::size_t size);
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
    // Without blocks of its own: the heap's pieces allocated while open, which stay the grammar's
    // until the memory goes, as the blocks' pieces do.
    std::unordered_set<void*> heapPieces_;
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

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
