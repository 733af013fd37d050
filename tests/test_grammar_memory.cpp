// The memory that the checker reads grammars back into: the pieces it gives while open (of every
// size class, large ones, more than a block holds), that a piece freed while open is used again,
// that closed it is the heap, and what it does when memory runs out. Under AddressSanitizer it is
// the heap throughout, so that the sanitizer sees the grammar's objects.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include "GrammarMemory.h"

#if JDFCHECK_GRAMMAR_MEMORY_ON_HEAP
#include <sanitizer/asan_interface.h>
#endif

namespace {

using vyr::ctlrsvc::jdfcheck::detail::GrammarMemory;
namespace xml = XERCES_CPP_NAMESPACE;

class GrammarMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { xml::XMLPlatformUtils::Initialize(); }
    void TearDown() override { xml::XMLPlatformUtils::Terminate(); }

    GrammarMemory memory_;
};

// A piece of size bytes taken from the memory and filled with a mark of its own, which
// intact() finds again while no other piece overlaps it.
struct Piece {
    unsigned char* at;
    std::size_t size;
    unsigned char mark;

    bool intact() const
    {
        for (std::size_t i = 0; i < size; ++i) {
            if (at[i] != mark) return false;
        }
        return true;
    }
};

Piece take(GrammarMemory& memory, std::size_t size, std::size_t index)
{
    auto* const at = static_cast<unsigned char*>(memory.allocate(size));
    auto const mark = static_cast<unsigned char>(index * 31 + 7);
    std::memset(at, mark, size);
    return {at, size, mark};
}

bool aligned(void const* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % GrammarMemory::kAlignment == 0;
}

TEST_F(GrammarMemoryTest, PiecesOfEverySizeAreAlignedWholeAndApart)
{
    std::size_t const align = GrammarMemory::kAlignment;
    std::size_t const block = GrammarMemory::kBlockBytes;
    // Every small size class at both its edges (0 is the first's), the first large sizes,
    // pieces that fill a good part of a block, and pieces too large for a block, which get one
    // of their own.
    std::vector<std::size_t> sizes = {0};
    for (std::size_t size = align; size <= GrammarMemory::kSmallSizes * align; size += align) {
        sizes.push_back(size - align + 1);
        sizes.push_back(size);
    }
    std::size_t const large[] = {sizes.back() + 1, 4096,  block / 2 - 1, block / 2,
                                 block / 2 + 1,    block, 3 * block + 5};
    sizes.insert(sizes.end(), std::begin(large), std::end(large));
    memory_.open();
    std::vector<Piece> pieces;
    for (std::size_t round = 0; round < 3; ++round) {
        for (std::size_t const size : sizes) pieces.push_back(take(memory_, size, pieces.size()));
    }
    for (Piece const& piece : pieces) {
        EXPECT_TRUE(aligned(piece.at)) << piece.size;
        EXPECT_TRUE(piece.intact()) << piece.size;
    }
    for (Piece const& piece : pieces) memory_.deallocate(piece.at);
    memory_.close();
}

// Small pieces of one size beyond what a block holds, mixed with larger ones: blocks follow
// blocks, and no piece overlaps another.
TEST_F(GrammarMemoryTest, MoreThanABlockHoldsComesFromBlocksThatFollow)
{
    memory_.open();
    std::vector<Piece> pieces;
    std::size_t taken = 0;
    for (std::size_t i = 0; taken < 3 * GrammarMemory::kBlockBytes; ++i) {
        std::size_t const size = i % 100 == 0 ? 70000 : 48;
        pieces.push_back(take(memory_, size, i));
        taken += size;
    }
    std::size_t broken = 0;
    for (Piece const& piece : pieces) broken += piece.intact() && aligned(piece.at) ? 0 : 1;
    EXPECT_EQ(broken, 0u) << "of " << pieces.size();
    for (Piece const& piece : pieces) memory_.deallocate(piece.at);
    memory_.close();
}

TEST_F(GrammarMemoryTest, ASmallPieceFreedWhileOpenIsUsedAgainForItsSize)
{
    if (!GrammarMemory::kOwnBlocks) GTEST_SKIP() << "the memory is the heap";
    memory_.open();
    void* const a = memory_.allocate(40);
    void* const b = memory_.allocate(40);
    memory_.deallocate(a);
    memory_.deallocate(b);
    // The last freed first; a piece of another size class is not given one of these.
    void* const other = memory_.allocate(100);
    EXPECT_NE(other, a);
    EXPECT_NE(other, b);
    EXPECT_EQ(memory_.allocate(33), b);
    EXPECT_EQ(memory_.allocate(48), a);
    EXPECT_NE(memory_.allocate(40), a);
    // A large piece freed is not used again (it goes with the memory).
    void* const large = memory_.allocate(10000);
    memory_.deallocate(large);
    EXPECT_NE(memory_.allocate(10000), large);
    memory_.close();
}

// Closed, the memory is the heap: what it gives is freed there. A piece given while open and
// freed once closed (by a parser that shares the grammar) stays where it is: giving it to the
// heap would corrupt the heap.
TEST_F(GrammarMemoryTest, ClosedItIsTheHeapAndLeavesTheGrammarsPiecesAlone)
{
    void* const before = memory_.allocate(64);
    memory_.open();
    Piece const grammar = take(memory_, 64, 1);
    Piece const large = take(memory_, GrammarMemory::kBlockBytes, 2);
    // A piece of the heap freed while open goes back to the heap.
    memory_.deallocate(before);
    memory_.close();
    Piece const after = take(memory_, 64, 3);
    memory_.deallocate(grammar.at);
    memory_.deallocate(large.at);
    memory_.deallocate(after.at);
    memory_.deallocate(nullptr);
    // Freed once closed, they are still the grammar's (parsers that share the pool free pieces
    // of its grammars): on the heap too, where reading them again would be a use after free.
    EXPECT_TRUE(grammar.intact());
    EXPECT_TRUE(large.intact());
}

TEST_F(GrammarMemoryTest, MoreThanMemoryHoldsIsOutOfMemory)
{
    // The sanitizer's heap stops the process on such sizes instead of refusing them.
    if (!GrammarMemory::kOwnBlocks) GTEST_SKIP() << "the memory is the sanitizer's heap";
    std::size_t const sizes[] = {std::numeric_limits<std::size_t>::max(),
                                 std::numeric_limits<std::size_t>::max() / 2 + 1,
                                 std::size_t(1) << 48};
    for (bool const open : {true, false}) {
        if (open) memory_.open();
        for (std::size_t const size : sizes)
            EXPECT_THROW(memory_.allocate(size), xml::OutOfMemoryException) << open << " " << size;
        // Memory is still given afterwards.
        Piece const piece = take(memory_, 100, 0);
        EXPECT_TRUE(piece.intact());
        memory_.deallocate(piece.at);
        memory_.close();
    }
}

TEST_F(GrammarMemoryTest, UnderAddressSanitizerAFreedPieceIsPoisoned)
{
#if JDFCHECK_GRAMMAR_MEMORY_ON_HEAP
    memory_.open();
    void* const p = memory_.allocate(64);
    EXPECT_EQ(__asan_address_is_poisoned(p), 0);
    memory_.deallocate(p);
    EXPECT_NE(__asan_address_is_poisoned(p), 0);
    memory_.close();
#else
    GTEST_SKIP() << "not built with AddressSanitizer";
#endif
}

}  // namespace
