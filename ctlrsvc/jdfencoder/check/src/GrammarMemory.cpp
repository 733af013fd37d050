#include "GrammarMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include <xercesc/util/OutOfMemoryException.hpp>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

constexpr std::size_t roundedUp(std::size_t size, std::size_t unit)
{
    return (size + unit - 1) / unit * unit;
}

// The runs of small pieces of one size within the blocks.
constexpr std::size_t kRunBytes = GrammarMemory::kBlockBytes / GrammarMemory::kRunsPerBlock;
static_assert(GrammarMemory::kBlockBytes % kHugePage == 0, "blocks are whole huge pages");
static_assert(kRunBytes % GrammarMemory::kAlignment == 0, "runs keep their pieces aligned");
static_assert(kRunBytes >= GrammarMemory::kSmallSizes * GrammarMemory::kAlignment,
              "a run holds a piece of every small size");

xml::MemoryManager& heap() { return *xml::XMLPlatformUtils::fgMemoryManager; }

}  // namespace

HugePages hugePages(std::size_t& size)
{
    size = roundedUp(std::max<std::size_t>(size, 1), kHugePage);
    HugePages pages(static_cast<char*>(std::aligned_alloc(kHugePage, size)));
    if (pages != nullptr) ::madvise(pages.get(), size, MADV_HUGEPAGE);
    return pages;
}

GrammarMemory::~GrammarMemory()
{
    for (Block const& block : blocks_) std::free(block.start);
    for (void* p : heapPieces_) std::free(p);
}

// The common cases (a small piece, freed before or next in its run) are handled without calls,
// the others by tail calls.
void* GrammarMemory::allocate(XMLSize_t size)
{
    if (!open_) return heap().allocate(size);
    if (!kOwnBlocks) return heapPiece(size);
    if (size > kSmallSizes * kAlignment) return allocateLarge(size);
    Run& run = run_[size == 0 ? 0 : (size - 1) / kAlignment];
    if (void* const p = run.freed) {
        std::memcpy(&run.freed, p, sizeof run.freed);
        return p;
    }
    char* const p = run.next;
    if (p == run.end) return fromNewRun(run);
    run.next = p + run.size;
    return p;
}

void* GrammarMemory::heapPiece(std::size_t size)
{
    // From malloc rather than Xerces' manager, which may be gone before the memory is.
    void* const p = std::malloc(std::max<std::size_t>(size, 1));
    if (p == nullptr) throw xml::OutOfMemoryException();
    try {
        heapPieces_.insert(p);
    } catch (...) {
        std::free(p);
        throw xml::OutOfMemoryException();
    }
    return p;
}

void* GrammarMemory::fromNewRun(Run& run)
{
    newRun(run);
    void* const p = run.next;
    run.next += run.size;
    return p;
}

void* GrammarMemory::allocateLarge(std::size_t size)
{
    // More than any memory holds (and its rounding would overflow).
    if (size > std::numeric_limits<std::size_t>::max() / 2) throw xml::OutOfMemoryException();
    std::size_t const rounded = roundedUp(size, kAlignment);
    if (rounded > kBlockBytes / 2) return largeBlock(rounded);
    if (static_cast<std::size_t>(runs_ - next_) < rounded) newBlock();
    void* const p = next_;
    next_ += rounded;
    return p;
}

void GrammarMemory::newRun(Run& run)
{
    if (static_cast<std::size_t>(runs_ - next_) < kRunBytes) newBlock();
    runs_ -= kRunBytes;
    std::size_t const index = static_cast<std::size_t>(&run - run_);
    blocks_[current_].runSize[static_cast<std::size_t>(runs_ - blockStart_) / kRunBytes] =
        static_cast<std::uint8_t>(index + 1);
    run.size = (index + 1) * kAlignment;
    run.next = runs_;
    // Whole pieces only.
    run.end = runs_ + kRunBytes / run.size * run.size;
}

void* GrammarMemory::largeBlock(std::size_t bytes)
{
    // A block of its own, which leaves the block being filled as it is.
    std::size_t size = bytes;
    char* const start = hugePages(size).release();
    if (start == nullptr) throw xml::OutOfMemoryException();
    insertBlock(start, size);
    return start;
}

void GrammarMemory::newBlock()
{
    std::size_t size = kBlockBytes;
    char* const start = hugePages(size).release();
    if (start == nullptr) throw xml::OutOfMemoryException();
    blockStart_ = nullptr;
    current_ = insertBlock(start, size);
    blockStart_ = start;
    next_ = start;
    runs_ = start + size;
}

std::size_t GrammarMemory::insertBlock(char* start, std::size_t size)
{
    try {
        // In address order, for blockOf().
        auto const after = std::upper_bound(
            blocks_.begin(), blocks_.end(), start,
            [](char const* a, Block const& b) { return a < b.start; });
        auto const at = blocks_.insert(after, Block{start, size, {}});
        std::size_t const inserted = static_cast<std::size_t>(at - blocks_.begin());
        // The block being filled may have moved up.
        if (blockStart_ != nullptr && inserted <= current_) ++current_;
        return inserted;
    } catch (...) {
        std::free(start);
        throw xml::OutOfMemoryException();
    }
}

void GrammarMemory::deallocate(void* p)
{
    if (!kOwnBlocks && p != nullptr) {
        auto const piece = heapPieces_.find(p);
        if (piece == heapPieces_.end()) {
            heap().deallocate(p);
        } else if (open_) {
            heapPieces_.erase(piece);
            std::free(p);
        }  // else the grammar's, freed once it is read: it stays
        return;
    }
    auto const at = static_cast<char*>(p);
    // Mostly a piece of the block that is being filled, while the grammar is read.
    if (open_ && blockStart_ != nullptr && at >= blockStart_ && at < blockStart_ + kBlockBytes) {
        giveBack(blocks_[current_], at);
        return;
    }
    if (p == nullptr) return;
    Block const* const block = blockOf(p);
    if (block == nullptr) {
        heap().deallocate(p);
        return;
    }
    if (open_) giveBack(*block, at);
}

void GrammarMemory::giveBack(Block const& block, char* p)
{
    std::size_t const at = static_cast<std::size_t>(p - block.start) / kRunBytes;
    if (at >= kRunsPerBlock || block.runSize[at] == 0) return;
    Run& run = run_[block.runSize[at] - 1];
    std::memcpy(p, &run.freed, sizeof run.freed);
    run.freed = p;
}

GrammarMemory::Block* GrammarMemory::blockOf(void const* p)
{
    auto const at = static_cast<char const*>(p);
    // Mostly the block that is being filled.
    if (blockStart_ != nullptr && at >= blockStart_ && at < blockStart_ + kBlockBytes)
        return &blocks_[current_];
    // The block before the first that starts after p.
    auto const after = std::upper_bound(blocks_.begin(), blocks_.end(), at,
                                        [](char const* a, Block const& b) { return a < b.start; });
    if (after == blocks_.begin()) return nullptr;
    Block& block = *std::prev(after);
    return at < block.start + block.size ? &block : nullptr;
}

void GrammarPool::readLocked(xml::BinInputStream& in)
{
    memory.open();
    try {
        deserializeGrammars(&in);
        lockPool();
    } catch (...) {
        memory.close();
        throw;
    }
    memory.close();
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
