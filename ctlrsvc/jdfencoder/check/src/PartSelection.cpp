#include "PartSelection.h"

#include <algorithm>
#include <optional>

#include "ScanText.h"
#include "Tables.h"
#include "jdf/Read.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfcheck {
namespace detail {

namespace {

// A partition found, none, or one taken as found (the walks' bound was reached).
constexpr std::int32_t kNone = -2;
constexpr std::int32_t kTaken = -3;
// Identical elements followed for one Part at most (they may name each other in a circle).
constexpr unsigned kMaxIdentical = 8;

// The ranges of a list of integers and ranges "a ~ b" (the document layer's grammar), each as
// first and last; none when the list is not one, or counts from the end (where it cannot be
// compared without the run).
std::vector<std::pair<long long, long long>> countedRanges(TextView value)
{
    std::vector<std::pair<long long, long long>> ranges;
    std::string const text = utf8(value);
    std::optional<std::vector<JDF::RunRange>> const items = JDF::parseRunIndex(text);
    if (!items) return {};
    for (JDF::RunRange const& item : *items) {
        long long const last = item.range ? item.last : item.first;
        if (item.first < 0 || last < item.first) return {};
        ranges.emplace_back(item.first, last);
    }
    return ranges;
}

// Whether a list of ranges that a Part gives selects a partition's list: indexes that the
// partition's list holds. Lists that cannot be compared so (counted from the end) select.
bool holds(TextView part, TextView partition)
{
    auto const wanted = countedRanges(part);
    auto const held = countedRanges(partition);
    if (wanted.empty() || held.empty()) return true;
    return std::all_of(wanted.begin(), wanted.end(), [&](auto const& range) {
        return std::any_of(held.begin(), held.end(), [&](auto const& h) {
            return h.first <= range.first && range.second <= h.second;
        });
    });
}

}  // namespace

// One Part's way down: the value that it gives for each level ("" where it gives none).
struct Partitions::Search {
    Partitions const& partitions;
    std::vector<std::optional<TextView>> wanted;  // by level - 1
    std::size_t& walked;
    unsigned identicals = 0;

    // The wanted values of a Part by level; none when it gives no key of PartIDKeys.
    static std::vector<std::optional<TextView>> levelsOf(Partitions const& partitions,
                                                         PartKeys const& part)
    {
        std::vector<std::optional<TextView>> levels;
        for (auto const& [key, value] : part) {
            auto const at = std::find(partitions.keys.begin(), partitions.keys.end(), key);
            if (at == partitions.keys.end()) continue;
            auto const level = static_cast<std::size_t>(at - partitions.keys.begin());
            if (levels.size() <= level) levels.resize(level + 1);
            levels[level] = TextView(value);
        }
        return levels;
    }

    // The partition that stands for one: the one that its Identical element selects.
    std::int32_t standing(std::int32_t partition)
    {
        while (partition >= 0 && partitions.partitions_[partition].identical >= 0 &&
               identicals < kMaxIdentical) {
            ++identicals;
            PartKeys const& same = partitions.identical_[partitions.partitions_[partition].identical];
            Search inner{partitions, levelsOf(partitions, same), walked, identicals};
            if (inner.wanted.empty()) return partition;
            std::int32_t const found = inner.below(-1, 0);
            identicals = inner.identicals;
            if (found < 0) return partition;
            partition = found;
        }
        return partition;
    }

    // The partition below from (-1: the resource) that selects the wanted values from level on.
    std::int32_t below(std::int32_t from, std::size_t level)
    {
        from = standing(from);
        if (level == wanted.size()) return from;
        std::int32_t const first =
            from < 0 ? partitions.firstChild_ : partitions.partitions_[from].firstChild;
        std::u16string const& key = partitions.keys[level];
        if (wanted[level]) {
            auto const same = partitions.children_.find(partitions.childKey(from, *wanted[level]));
            if (same != partitions.children_.end()) {
                std::int32_t const found = below(same->second, level + 1);
                if (found != kNone) return found;
            }
            if (!isRangeListKey(key)) return kNone;
        }
        // A level that the Part does not give, or a list of ranges that one of the partitions'
        // lists may hold: the children one by one.
        for (std::int32_t c = first; c >= 0; c = partitions.partitions_[c].nextSibling) {
            if (++walked > kMaxWalked) return kTaken;
            if (wanted[level] && !holds(*wanted[level], partitions.valueOf(c))) continue;
            std::int32_t const found = below(c, level + 1);
            if (found != kNone) return found;
        }
        return kNone;
    }
};

std::int32_t Partitions::add(std::int32_t parent, TextView value)
{
    auto const index = static_cast<std::int32_t>(partitions_.size());
    partitions_.push_back({parent, values_.size(), value.size()});
    values_ += value;
    std::int32_t& last = parent < 0 ? lastChild_ : partitions_[parent].lastChild;
    std::int32_t& first = parent < 0 ? firstChild_ : partitions_[parent].firstChild;
    if (last >= 0) {
        partitions_[last].nextSibling = index;
    } else {
        first = index;
    }
    last = index;
    children_.try_emplace(childKey(parent, value), index);
    return index;
}

void Partitions::addIdentical(std::int32_t partition, PartKeys part)
{
    if (partition < 0 || static_cast<std::size_t>(partition) >= partitions_.size()) return;
    partitions_[partition].identical = static_cast<std::int32_t>(identical_.size());
    identical_.push_back(std::move(part));
}

bool Partitions::selects(PartKeys const& part, std::size_t& walked) const
{
    Search search{*this, Search::levelsOf(*this, part), walked};
    return search.wanted.empty() || search.below(-1, 0) != kNone;
}

TextView Partitions::valueOf(std::int32_t partition) const
{
    Partition const& p = partitions_[partition];
    return TextView(values_).substr(p.start, p.size);
}

// The parent's index in two characters, then the value's tokens.
std::u16string Partitions::childKey(std::int32_t parent, TextView value) const
{
    auto const bits = static_cast<std::uint32_t>(parent);
    std::u16string key{static_cast<char16_t>(bits >> 16), static_cast<char16_t>(bits & 0xFFFF)};
    return key + joined(tokens(value));
}

}  // namespace detail
}  // namespace jdfcheck
}  // namespace ctlrsvc
}  // namespace vyr
