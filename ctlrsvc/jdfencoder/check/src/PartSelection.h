// The partitions of a resource and the selection of a partition by the Part of a link: from
// the resource down, a level at a time, each key value found by hash among the children of the
// partition above (so that a document's Parts take time in proportion to their number and the
// partitions'), following the Identical elements that make a partition stand for another.
// Private to the checking library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

// Partition keys and their values, as a Part or an Identical element's Part gives them.
using PartKeys = std::vector<std::pair<std::u16string, std::u16string>>;

class Partitions {
public:
    std::vector<std::u16string> keys;  // PartIDKeys
    bool explicitUsage = true;         // PartUsage "Explicit", the default

    // Adds a partition below another (-1: below the resource); returns its index.
    std::int32_t add(std::int32_t parent, std::u16string_view value);
    // A partition that an Identical element makes the same as the partition its Part selects.
    void addIdentical(std::int32_t partition, PartKeys part);

    // Whether a Part selects a partition: the keys of PartIDKeys that it gives select the
    // values of one partition and of its parents (for lists of indexes, indexes that the
    // partition's list holds). walked counts the partitions compared one by one beyond the
    // lookups by hash, shared by the Parts of a document: beyond kMaxWalked a Part is taken as
    // selecting (so that many Parts of many ranges take no time beyond the document's).
    bool selects(PartKeys const& part, std::size_t& walked) const;

    static constexpr std::size_t kMaxWalked = 2'000'000;

private:
    struct Partition {
        std::int32_t parent;
        std::size_t start;  // its key value in values_
        std::size_t size;
        std::int32_t firstChild = -1;
        std::int32_t lastChild = -1;
        std::int32_t nextSibling = -1;
        std::int32_t identical = -1;  // its Identical element's Part in identical_, or -1
    };
    struct Search;

    std::u16string_view valueOf(std::int32_t partition) const;
    std::u16string childKey(std::int32_t parent, std::u16string_view value) const;

    std::vector<Partition> partitions_;
    std::u16string values_;
    std::vector<PartKeys> identical_;
    std::int32_t firstChild_ = -1;  // of the resource
    std::int32_t lastChild_ = -1;
    // The first child of each partition (or of the resource) by its key value's tokens.
    std::unordered_map<std::u16string, std::int32_t> children_;
};

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
