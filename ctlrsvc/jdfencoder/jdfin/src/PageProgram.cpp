// The page program read back from the partitions of the cover ranges (layout preparation and
// digital printing), their insert sheets and media, and the partitions of the print modes.
//
// The encoder writes each cover's ranges in page program order into three streams: a layout
// partition per range of a RunIndex not yet laid out (an insert sheet instead for an inserted
// range of an insert type, the first of them making the shared insert partition where it
// stands), a printing partition per printed range of a RunIndex not yet printed for that cover,
// and a media per range with media. The reader takes the streams apart again, cover by cover:
// a printing partition is the range of the next layout partition of its RunIndex, else a range
// that repeats pages already laid out, else an inserted range. The media that the partitions
// and sheets refer to tell the covers apart; without them, the split of the printing partitions
// that reads every partition back is taken.
#include <algorithm>
#include <climits>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "Reader.h"
#include "jdf/JDFStrings.h"
#include "jdf/Read.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// The splits of the printing partitions between the covers that are tried beside the first.
constexpr std::size_t kSplitsTried = 64;

}  // namespace

// A range of the page program as the partitions show it.
struct RangeRead {
    std::optional<std::string_view> runIndex;  // held by the markup
    bool endOnly = false;                      // a single page read as the range's end
    std::optional<ts::Cover> subset;
    std::optional<ts::SubsetFlag> type;
    std::optional<ts::InsertType> insertType;
    std::optional<ts::Plexity> plexity;
    bool backOnly = false;
    Element const* media = nullptr;
    std::optional<std::string> printMode;
    std::optional<int> pageCount;
    std::optional<int> start;  // of a range without a partition: its start alone
};

// The partitions that one cover wrote.
struct CoverPartitions {
    std::vector<Partition> layout;             // layout preparation, without the insert partition
    std::vector<Partition> printing;           // digital printing
    std::unordered_set<std::string_view> printed;  // the RunIndex of each printing partition
    std::vector<Element const*> sheets;        // its insert sheets
    Element const* media = nullptr;            // the cover's media
    std::size_t firstSheet = kNone;            // layout partitions before the insert partition,
                                               // when its first sheet made it
    Element const* insertPartition = nullptr;  // the one of both covers (kept by the front's)
};

// One reading of both covers' partitions into their ranges.
struct CoverReading {
    CoverPartitions covers[2];  // front, back
    std::vector<RangeRead> front;
    std::vector<RangeRead> back;
    std::size_t frontPrinting = 0;  // the printing partitions taken as the front's
    bool referring = false;         // the partitions refer to the covers' media
    bool clean = true;              // every partition read back from a range that writes it
};

namespace {

// A range printed with this plexity has no digital printing partition.
constexpr auto kNoCoverPartitionPlexity = static_cast<ts::Plexity>(3);
// An insert sheet without a usage stands for an insert type outside the table.
constexpr auto kUnknownInsertType = static_cast<ts::InsertType>(0);

std::string valueOr(Element const& element, char const* name)
{
    Attribute const* attribute = element.find(name);
    return attribute != nullptr ? std::string(attribute->value) : std::string();
}

int clampedPage(long long page)
{
    return static_cast<int>(std::clamp<long long>(page, INT_MIN, INT_MAX));
}

// The one item of a RunIndex; nullopt for a value of none or several.
std::optional<JDF::RunRange> runRange(std::string_view text)
{
    std::optional<std::vector<JDF::RunRange>> const items = JDF::parseRunIndex(text);
    if (!items || items->size() != 1) return std::nullopt;
    return items->front();
}

void setRunIndex(ts::PageRangeSettings& range, RangeRead const& read)
{
    if (read.start) range.setPageRangeStart(*read.start);
    std::optional<JDF::RunRange> const item = read.runIndex ? runRange(*read.runIndex) : std::nullopt;
    if (!item) return;
    if (read.endOnly && !item->range) {
        range.setPageRangeEnd(clampedPage(item->first));
        return;
    }
    range.setPageRangeStart(clampedPage(item->first));
    if (item->range) range.setPageRangeEnd(clampedPage(item->last));
}

// The page that the encoder counts a range's pages from: its start, 0 without one.
long long startOf(RangeRead const& range)
{
    std::optional<JDF::RunRange> const item =
        range.runIndex && !range.endOnly ? runRange(*range.runIndex) : std::nullopt;
    return item ? item->first : 0;
}

// Takes one cover's streams apart into its ranges, in the order in which the encoder wrote
// them. laidOut holds the RunIndex of every layout partition written before (both covers
// share it; the printing partitions are the cover's own).
class CoverDecoder {
public:
    CoverDecoder(CoverPartitions const& cover, ts::Cover subset, std::unordered_set<std::string_view>& laidOut)
        : cover_(cover), subset_(subset), laidOut_(laidOut)
    {
        for (std::size_t i = 0; i < cover.layout.size(); ++i) layoutAt_.emplace(cover.layout[i].runIndex, i);
    }

    std::vector<RangeRead> decode()
    {
        for (Partition const& printing : cover_.printing) printedRange(printing.runIndex);
        flushTo(cover_.layout.size());
        while (sheet_ < cover_.sheets.size()) sheetRange(std::nullopt);
        return std::move(ranges_);
    }

private:
    void printedRange(std::string_view runIndex)
    {
        if (laidOut_.count(runIndex) != 0) return repeatedRange(runIndex);
        auto const found = layoutAt_.find(runIndex);
        std::size_t const at = found != layoutAt_.end() && found->second >= next_ ? found->second : kNone;
        if (at != kNone && canFlushTo(at)) {
            flushTo(at);
            return layoutRange(next_++, true);
        }
        if (sheet_ < cover_.sheets.size()) {
            // The first sheet stands where the insert partition does.
            if (cover_.firstSheet != kNone && sheet_ == 0) {
                for (; next_ < std::min(cover_.firstSheet, cover_.layout.size()); ++next_) layoutRange(next_, false);
            }
            return sheetRange(runIndex);
        }
        clean_ = false;  // a range of pages not laid out would write a layout partition of its own
        repeatedRange(runIndex);
    }

    // The layout partitions up to at can be ranges without a printing partition.
    bool canFlushTo(std::size_t at) const
    {
        for (std::size_t i = next_; i < at; ++i) {
            bool const duplex = valueOr(*cover_.layout[i].element, "Sides").rfind("TwoSided", 0) == 0;
            if (duplex && printed_.count(cover_.layout[i].runIndex) == 0) return false;
        }
        return true;
    }

    // The layout partitions before at as ranges without a printing partition, the first sheet
    // where it stands.
    void flushTo(std::size_t at)
    {
        for (;; ++next_) {
            if (cover_.firstSheet == next_ && sheet_ == 0 && sheet_ < cover_.sheets.size()) sheetRange(std::nullopt);
            if (next_ >= at) break;
            layoutRange(next_, false);
        }
    }

    RangeRead& added(std::optional<std::string_view> runIndex, ts::SubsetFlag type)
    {
        RangeRead& range = ranges_.emplace_back();
        range.runIndex = runIndex;
        range.subset = subset_;
        range.type = type;
        if (runIndex) {
            if (type != ts::SubsetFlag::Inserted) laidOut_.insert(*runIndex);
        }
        return range;
    }

    void layoutRange(std::size_t index, bool printed)
    {
        Partition const& partition = cover_.layout[index];
        std::string const sides = takePlaced(partition.element->find("Sides"), isSides).value_or("");
        RangeRead& range = added(partition.runIndex, ts::SubsetFlag::Printed);
        range.backOnly = sides.rfind("OneSidedBack", 0) == 0;
        if (sides.rfind("TwoSided", 0) == 0) {
            range.plexity = ts::Plexity::Duplex;
            clean_ = clean_ && (printed || printed_.count(partition.runIndex) != 0);
        } else {
            range.plexity = printed ? ts::Plexity::Simplex : kNoCoverPartitionPlexity;
        }
        if (printed || range.plexity == ts::Plexity::Duplex) printed_.insert(partition.runIndex);
    }

    // A range of pages laid out before: its printing partition alone.
    void repeatedRange(std::string_view runIndex)
    {
        added(runIndex, ts::SubsetFlag::Printed).plexity = ts::Plexity::Simplex;
        printed_.insert(runIndex);
    }

    void sheetRange(std::optional<std::string_view> runIndex)
    {
        Element const& element = *cover_.sheets[sheet_++];
        RangeRead& range = added(runIndex, ts::SubsetFlag::Inserted);
        auto const* usage =
            takeRow(element.find(JDFStrings::atr_SheetUsage), kSheetUsages, &SheetUsageRow::sheetUsage);
        range.insertType = usage != nullptr ? usage->key : kUnknownInsertType;
        range.plexity = runIndex ? ts::Plexity::Simplex : kNoCoverPartitionPlexity;
        if (runIndex) printed_.insert(*runIndex);
    }

public:
    // Whether every partition found a range that writes it and nothing else.
    bool clean() const { return clean_; }

private:
    CoverPartitions const& cover_;
    ts::Cover subset_;
    std::unordered_set<std::string_view>& laidOut_;
    std::unordered_map<std::string_view, std::size_t> layoutAt_;
    std::unordered_set<std::string_view> printed_;
    std::vector<RangeRead> ranges_;
    std::size_t next_ = 0;   // the next layout partition
    std::size_t sheet_ = 0;  // the next insert sheet
    bool clean_ = true;
};

// The body run of the insert partition: with back cover sheets from the pages of the last
// printed front range ("first ~ -1"), else to the start of the last printed back range
// ("0 ~ last"). The range that shows it gets the page count or the start that gives it; printed
// ranges after it, which the encoder would count instead, are read without a type.
bool setBodyRun(std::vector<RangeRead>& front, std::vector<RangeRead>& back, bool backSheets, std::string_view body,
                bool bothCovers)
{
    std::optional<JDF::RunRange> const run = runRange(body);
    if (!run || !run->range) return true;
    auto const printed = [](RangeRead const& r) { return r.type == ts::SubsetFlag::Printed; };
    // The cover that the ticket does not have writes nothing but the body run: a range of its
    // own gives it.
    if (!bothCovers && (backSheets ? front.empty() && run->first != 0 : back.empty() && run->last != -1)) {
        RangeRead& range = (backSheets ? front : back).emplace_back();
        range.subset = backSheets ? ts::Cover::Front : ts::Cover::Back;
        range.type = ts::SubsetFlag::Printed;
        if (backSheets) range.pageCount = clampedPage(run->first);
        if (!backSheets) range.start = clampedPage(run->last + 1);
        return true;
    }
    if (backSheets) {
        auto const last = std::find_if(front.rbegin(), front.rend(), printed);
        if (last == front.rend()) return run->first == 0;
        long long count = run->first - startOf(*last);
        if (count != clampedPage(count) && last->runIndex && !runRange(*last->runIndex)->range) {
            last->endOnly = true;
            count = run->first;
        }
        last->pageCount = clampedPage(count);
        return clampedPage(startOf(*last) + *last->pageCount) == run->first;
    }
    // The last printed back range whose start is the page after the body's last.
    auto const shows = [&](RangeRead const& r, bool endOnly) {
        std::optional<JDF::RunRange> const item = r.runIndex ? runRange(*r.runIndex) : std::nullopt;
        if (endOnly) return run->last == -1 && item && !item->range;
        return clampedPage((item ? item->first : 0) - 1) == run->last;
    };
    auto shower = back.end();
    bool endOnly = false;
    for (auto it = back.end(); it != back.begin() && shower == back.end();) {
        --it;
        if (!printed(*it)) continue;
        for (bool end : {false, true}) {
            if (shower == back.end() && shows(*it, end)) {
                shower = it;
                endOnly = end;
            }
        }
    }
    if (shower == back.end() && run->last != -1) return false;
    if (shower != back.end()) shower->endOnly = endOnly;
    for (auto it = shower == back.end() ? back.begin() : shower + 1; it != back.end(); ++it) {
        if (printed(*it)) it->type.reset();
    }
    return true;
}

// Decodes the covers' partitions into their ranges, and the body run of the insert partition.
void decodeCovers(CoverReading& reading, bool bothCovers)
{
    CoverPartitions const (&covers)[2] = reading.covers;
    std::unordered_set<std::string_view> laidOut;
    CoverDecoder front(covers[0], ts::Cover::Front, laidOut);
    reading.front = front.decode();
    Element const* insert = covers[0].insertPartition;
    Attribute const* body = insert != nullptr ? insert->find(JDFStrings::atr_RunIndex) : nullptr;
    // The back cover's layout partitions leave out the RunIndex that the front's sheets gave the
    // insert partition.
    if (body != nullptr && !covers[0].sheets.empty() && covers[1].sheets.empty()) laidOut.insert(body->value);
    CoverDecoder back(covers[1], ts::Cover::Back, laidOut);
    reading.back = back.decode();
    bool const bodyRead = body == nullptr || setBodyRun(reading.front, reading.back, !covers[1].sheets.empty(),
                                                        body->value, bothCovers);
    reading.clean = front.clean() && back.clean() && bodyRead;
}

// The front and back ranges in the order of the print mode partitions (the page program's),
// each print mode on the range of its RunIndex or on a range of its own; the ranges that no
// print mode orders keep their order within their cover.
std::vector<RangeRead> inPageOrder(std::vector<RangeRead> frontRanges, std::vector<RangeRead> backRanges,
                                   std::vector<std::pair<std::string_view, std::string>> const& printModes)
{
    std::vector<RangeRead> ranges;
    ranges.reserve(frontRanges.size() + backRanges.size() + printModes.size());
    std::size_t f = 0;
    std::size_t b = 0;
    // Takes the cover ranges up to the next one of that RunIndex; false when there is none.
    auto takeUpTo = [&ranges](std::vector<RangeRead>& cover, std::size_t& next, std::string_view runIndex,
                              std::string const& mode) {
        auto const found = std::find_if(cover.begin() + static_cast<std::ptrdiff_t>(next), cover.end(),
                                        [&](RangeRead const& r) { return r.runIndex == runIndex; });
        if (found == cover.end()) return false;
        found->printMode = mode;
        std::size_t const at = static_cast<std::size_t>(found - cover.begin());
        for (; next <= at; ++next) ranges.push_back(std::move(cover[next]));
        return true;
    };
    // The next range of either cover is the one most of the time: looked at before the rest.
    auto isNext = [](std::vector<RangeRead> const& cover, std::size_t next, std::string_view runIndex) {
        return next < cover.size() && cover[next].runIndex == runIndex;
    };
    for (auto const& [runIndex, mode] : printModes) {
        if (!isNext(frontRanges, f, runIndex) && isNext(backRanges, b, runIndex) &&
            takeUpTo(backRanges, b, runIndex, mode)) {
            continue;
        }
        if (takeUpTo(frontRanges, f, runIndex, mode) || takeUpTo(backRanges, b, runIndex, mode)) continue;
        RangeRead range;
        range.runIndex = runIndex;
        range.printMode = mode;
        ranges.push_back(std::move(range));
    }
    for (; f < frontRanges.size(); ++f) ranges.push_back(std::move(frontRanges[f]));
    for (; b < backRanges.size(); ++b) ranges.push_back(std::move(backRanges[b]));
    return ranges;
}

// Each cover's media on its last range, unless the media's order in the document puts it
// before the other cover's: then on its last range before that one, else the other cover's
// last range moves after it (its print mode, if any, left in place on a range of its own).
void placeCoverMedia(std::vector<RangeRead>& ranges, Element const* front, Element const* back)
{
    auto const last = [&](ts::Cover cover, std::size_t before) {
        std::size_t found = kNone;
        for (std::size_t i = 0; i < std::min(before, ranges.size()); ++i) {
            if (ranges[i].subset == cover) found = i;
        }
        return found;
    };
    std::size_t f = front != nullptr ? last(ts::Cover::Front, kNone) : kNone;
    std::size_t b = back != nullptr ? last(ts::Cover::Back, kNone) : kNone;
    if (f != kNone && b != kNone && front != back && (front < back) != (f < b)) {
        std::size_t& early = front < back ? f : b;
        std::size_t& late = front < back ? b : f;
        std::size_t const before = last(*ranges[early].subset, late);
        if (before != kNone) {
            early = before;
        } else {
            // The late cover's last range moves after the other's: no cover's order changes.
            // Its print mode stays where it was, on a range of its own.
            if (ranges[late].printMode) {
                RangeRead mode;
                mode.runIndex = ranges[late].runIndex;
                mode.printMode = std::move(ranges[late].printMode);
                ranges[late].printMode.reset();
                ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(late), std::move(mode));
                ++late;
                ++early;
            }
            std::rotate(ranges.begin() + static_cast<std::ptrdiff_t>(late),
                        ranges.begin() + static_cast<std::ptrdiff_t>(late) + 1,
                        ranges.begin() + static_cast<std::ptrdiff_t>(early) + 1);
            late = early--;
        }
    }
    if (f != kNone) ranges[f].media = front;
    if (b != kNone) ranges[b].media = back;
}

// The ranges with the media that no partition refers to, in the document order of the media:
// each on the next cover range without media whose cover's media comes later (the encoder
// writes media for cover ranges only, and refers to the last of each cover), else on a range
// of no cover of its own.
std::vector<RangeRead> withUnreferredMedia(std::vector<RangeRead> ranges, std::vector<Element const*> const& media,
                                           std::set<Element const*> const& referred)
{
    // The referred media of the first range at or after each that has one, and whether a later
    // range of each cover has media.
    std::vector<Element const*> nextReferred(ranges.size() + 1, nullptr);
    std::vector<bool> coverMediaLater(ranges.size(), false);
    std::set<ts::Cover> withMedia;
    for (std::size_t i = ranges.size(); i-- > 0;) {
        nextReferred[i] = ranges[i].media != nullptr ? ranges[i].media : nextReferred[i + 1];
        coverMediaLater[i] = ranges[i].subset && withMedia.count(*ranges[i].subset) != 0;
        if (ranges[i].media != nullptr && ranges[i].subset) withMedia.insert(*ranges[i].subset);
    }
    std::vector<RangeRead> all;
    all.reserve(ranges.size());
    std::size_t next = 0;
    auto unreferred = [&]() -> Element const* {
        while (next < media.size() && referred.count(media[next]) != 0) ++next;
        return next < media.size() ? media[next] : nullptr;
    };
    auto addUpTo = [&](Element const* limit) {
        for (Element const* m = unreferred(); m != nullptr && (limit == nullptr || m < limit); m = unreferred()) {
            RangeRead range;
            range.subset = ts::Cover::None;
            range.media = m;
            all.push_back(std::move(range));
            ++next;
        }
    };
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        RangeRead& range = ranges[i];
        Element const* m = unreferred();
        if (range.media == nullptr && coverMediaLater[i] && m != nullptr &&
            (nextReferred[i] == nullptr || m < nextReferred[i])) {
            range.media = m;
            ++next;
        } else if (range.media != nullptr) {
            addUpTo(range.media);
        }
        all.push_back(std::move(range));
    }
    addUpTo(nullptr);
    return all;
}

ts::PageRangeSettings settingsOf(RangeRead const& read, ts::MediaSettings const* media)
{
    ts::PageRangeSettings range;
    setRunIndex(range, read);
    if (read.pageCount) range.setPageCount(*read.pageCount);
    if (read.type) range.setPageRangeType(*read.type);
    ts::UncategorizedSettings misc;
    bool hasMisc = false;
    if (read.subset) {
        misc.setCoverSubset(*read.subset);
        hasMisc = true;
    }
    if (read.insertType) misc.setInsertType(*read.insertType);
    if (read.plexity) misc.setPlexity(*read.plexity);
    if (read.printMode) {
        misc.setMediaPrintModeName(*read.printMode);
        hasMisc = true;
    }
    if (hasMisc) range.setMisc(misc);
    if (read.backOnly) {
        ts::FinishingSettings finishing;
        finishing.setSide(ts::Side::Back);
        range.setFinishing(finishing);
    }
    if (media != nullptr) range.setMedia(*media);
    return range;
}

// The layout partitions from the index on move from the front cover to the back or back.
void moveLayout(CoverPartitions (&covers)[2], std::size_t frontSize)
{
    std::vector<Partition>& front = covers[0].layout;
    std::vector<Partition>& back = covers[1].layout;
    if (frontSize < front.size()) {
        back.insert(back.begin(), front.begin() + static_cast<std::ptrdiff_t>(frontSize), front.end());
        front.resize(frontSize);
    } else if (frontSize > front.size()) {
        std::size_t const moved = std::min(frontSize - front.size(), back.size());
        front.insert(front.end(), back.begin(), back.begin() + static_cast<std::ptrdiff_t>(moved));
        back.erase(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(moved));
    }
}

// Whether a layout partition that a printing partition prints stands at or after the index.
bool printedAfter(std::vector<Partition> const& laidOut, std::size_t index, std::vector<Partition> const& printed)
{
    std::unordered_set<std::string_view> printedIndex;
    for (Partition const& p : printed) printedIndex.insert(p.runIndex);
    for (std::size_t i = index; i < laidOut.size(); ++i) {
        if (printedIndex.count(laidOut[i].runIndex) != 0) return true;
    }
    return false;
}

// Without media to tell the covers apart: the front's last printing partitions of pages not
// laid out are the back sheets' that the body run shows.
void moveUnlaidPrinting(CoverPartitions (&covers)[2], std::unordered_set<std::string_view> const& laidOut)
{
    std::vector<Partition>& front = covers[0].printing;
    auto first = front.end();
    while (first != front.begin() && laidOut.count((first - 1)->runIndex) == 0) --first;
    covers[1].printing.insert(covers[1].printing.begin(), first, front.end());
    front.erase(first, front.end());
    for (CoverPartitions& part : covers) {
        part.printed.clear();
        for (Partition const& p : part.printing) part.printed.insert(p.runIndex);
    }
}

// The layout partitions of both covers: the front's run up to the last that it prints (at least
// one where the body run counts the pages of a printed front range), the rest are the back's.
void splitLayout(CoverPartitions (&covers)[2], std::vector<Partition> const& laidOut, bool front, bool back,
                 bool backSheets)
{
    std::size_t frontSize = front && !back ? laidOut.size() : 0;
    for (std::size_t i = 0; front && back && i < laidOut.size(); ++i) {
        if (covers[0].printed.count(laidOut[i].runIndex) != 0) frontSize = i + 1;
    }
    if (front && back && backSheets) frontSize = std::max<std::size_t>(frontSize, 1);
    for (std::size_t i = 0; i < laidOut.size(); ++i) covers[i < frontSize ? 0 : 1].layout.push_back(laidOut[i]);
}

}  // namespace

std::size_t TicketReader::readCoverPartitions(CoverPartitions (&covers)[2], bool front, bool back, std::size_t split,
                                              bool& referring)
{
    // Layout preparation: the partitions of both covers and the insert partition they share.
    Element const* layout = resource(JDFStrings::elm_LayoutPreparationParams);
    Element const* insertPartition = nullptr;
    std::size_t insertAt = 0;
    std::vector<Partition> laidOut;
    std::unordered_set<std::string_view> laidOutIndex;
    for (Partition const& partition : layout != nullptr ? partitions(*layout) : std::vector<Partition>()) {
        if (markup_.child(*partition.element, JDFStrings::elm_InsertSheet) != nullptr) {
            insertPartition = partition.element;
            insertAt = laidOut.size();
            continue;
        }
        laidOut.push_back(partition);
        laidOutIndex.insert(partition.runIndex);
    }
    // Digital printing: the front cover's partitions first, each cover's referring to its media
    // and printing a RunIndex once.
    Element const* printing = resource(JDFStrings::elm_DigitalPrintingParams);
    std::vector<Partition> const printed = printing != nullptr ? partitions(*printing) : std::vector<Partition>();
    std::vector<Element const*> printedMedia;
    for (Partition const& p : printed) {
        printedMedia.push_back(referred(markup_.child(*p.element, JDFStrings::elm_MediaRef)));
    }
    std::optional<JDF::RunRange> const body =
        insertPartition != nullptr ? runRange(valueOr(*insertPartition, JDFStrings::atr_RunIndex)) : std::nullopt;
    if (front && back) {
        bool const printedAfterSheet = insertPartition != nullptr && printedAfter(laidOut, insertAt, printed);
        std::tie(covers[0].media, covers[1].media) = coverMedia(printedMedia, insertPartition, body, printedAfterSheet);
    }
    bool inFront = front;
    referring = covers[0].media != nullptr || covers[1].media != nullptr;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        if (split != kNone) {
            inFront = front && (!back || i < split);
        } else if (inFront && back && ((referring && printedMedia[i] != covers[0].media) ||
                                       covers[0].printed.count(printed[i].runIndex) != 0)) {
            inFront = false;
        }
        CoverPartitions& part = covers[inFront ? 0 : 1];
        part.printing.push_back(printed[i]);
        part.printed.insert(printed[i].runIndex);
        if (printedMedia[i] != nullptr && !(front && back)) part.media = printedMedia[i];
    }
    bool const backSheets = body && body->range && body->first != 0;
    if (front && back && split == kNone && !referring && backSheets) moveUnlaidPrinting(covers, laidOutIndex);
    splitLayout(covers, laidOut, front, back, backSheets);
    if (insertPartition != nullptr) readInsertSheets(*insertPartition, insertAt, covers, front, back);
    return covers[0].printing.size();
}

std::pair<Element const*, Element const*> TicketReader::coverMedia(std::vector<Element const*> const& printedMedia,
                                                                  Element const* insertPartition,
                                                                  std::optional<JDF::RunRange> const& body,
                                                                  bool printedAfterSheet) const
{
    // The media that the printing partitions refer to, front's first; then those of the sheets,
    // front's first, where the body run shows whose sheets they are.
    std::vector<Element const*> found;
    auto const add = [&found](Element const* m) {
        if (std::find(found.begin(), found.end(), m) == found.end()) found.push_back(m);
    };
    for (Element const* m : printedMedia) add(m);
    std::vector<Element const*> sheetMedia;
    if (insertPartition != nullptr) {
        for (Element const* sheet : markup_.children(*insertPartition, JDFStrings::elm_InsertSheet)) {
            Element const* sheetLayout = markup_.child(*sheet, JDFStrings::elm_Layout);
            Element const* m = sheetLayout != nullptr ? referred(markup_.child(*sheetLayout, JDFStrings::elm_MediaRef)) : nullptr;
            if (std::find(sheetMedia.begin(), sheetMedia.end(), m) == sheetMedia.end()) sheetMedia.push_back(m);
        }
    }
    bool const frontSheetsOnly = body && body->range && body->last != -1;
    bool const backSheets = body && body->range && body->first != 0;
    // Sheets of both covers on media of their own: the front's first.
    if (sheetMedia.size() == 2) return {sheetMedia[0], sheetMedia[1]};
    if (found.size() == 1 && sheetMedia.size() == 1 && sheetMedia.front() != found.front()) {
        // One cover's partitions, the other's sheets.
        // The sheets are the front's where the body run shows no back sheets, or where a layout
        // partition that a printing partition prints follows the insert partition.
        if (frontSheetsOnly || (!backSheets && printedAfterSheet)) return {sheetMedia.front(), found.front()};
        return {found.front(), sheetMedia.front()};
    }
    if (found.size() == 1 && sheetMedia.size() == 1 && backSheets && !frontSheetsOnly) {
        // One cover's partitions and sheets: the back's, whose sheets the body run shows.
        return {nullptr, found.front()};
    }
    for (Element const* m : sheetMedia) add(m);
    Element const* frontMedia = !found.empty() ? found[0] : nullptr;
    Element const* backMedia = found.size() > 1 ? found[1] : nullptr;
    return {frontMedia, backMedia};
}

void TicketReader::readInsertSheets(Element const& partition, std::size_t insertAt, CoverPartitions (&covers)[2],
                                    bool front, bool back)
{
    covers[0].insertPartition = &partition;
    take(partition, JDFStrings::atr_RunIndex);
    std::vector<Element const*> const sheets = markup_.children(partition, JDFStrings::elm_InsertSheet);
    std::vector<Element const*> media(sheets.size(), nullptr);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        takeStructure(*sheets[i]);
        take(*sheets[i], JDFStrings::atr_SheetFormat);
        take(*sheets[i], JDFStrings::atr_SheetType);
        if (Element const* sheetLayout = markup_.child(*sheets[i], JDFStrings::elm_Layout)) {
            sheetLayout->used = true;
            media[i] = referred(markup_.child(*sheetLayout, JDFStrings::elm_MediaRef));
        }
    }
    std::size_t const frontSheets =
        front && back ? frontSheetCount(covers, media, insertAt, valueOr(partition, JDFStrings::atr_RunIndex))
                      : front ? sheets.size() : 0;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        CoverPartitions& part = covers[i < frontSheets ? 0 : 1];
        part.sheets.push_back(sheets[i]);
        if (media[i] != nullptr) part.media = media[i];
    }
    // The first sheet made the insert partition where it stands, among the layout partitions
    // of its cover.
    if (frontSheets > 0) {
        moveLayout(covers, std::max(insertAt, covers[0].layout.size()));
        covers[0].firstSheet = insertAt;
    } else {
        moveLayout(covers, std::min(insertAt, covers[0].layout.size()));
        covers[1].firstSheet = insertAt - covers[0].layout.size();
    }
}

std::size_t TicketReader::frontSheetCount(CoverPartitions const (&covers)[2], std::vector<Element const*> const& media,
                                          std::size_t insertAt, std::string const& body) const
{
    // The front cover's sheets come first: those that refer to its media and those before them.
    Element const* frontMedia = covers[0].media;
    Element const* backMedia = covers[1].media;
    std::size_t lowest = 0;
    std::size_t highest = media.size();
    for (std::size_t i = 0; i < media.size(); ++i) {
        Element const* m = media[i];
        bool known = false;
        bool inFront = false;
        if (m != nullptr && (m == frontMedia || m == backMedia)) {
            known = true;
            inFront = m == frontMedia;
        } else if (frontMedia != nullptr || backMedia != nullptr) {
            // A sheet without a reference is of the cover without media; one referring to other
            // media is of the cover whose media only its sheets show.
            known = true;
            inFront = (m == nullptr) == (frontMedia == nullptr);
        }
        if (known && inFront) lowest = std::max(lowest, i + 1);
        if (known && !inFront) highest = std::min(highest, i);
    }
    // Otherwise as many as the front's printing partitions need beside its layout partitions;
    // all of them where the body run shows no back sheets, not all where it shows some.
    std::unordered_set<std::string_view> laidOut;
    for (Partition const& p : covers[0].layout) laidOut.insert(p.runIndex);
    std::size_t need = insertAt < covers[0].layout.size() ? 1 : 0;
    std::size_t unmatched = 0;
    for (Partition const& p : covers[0].printing) unmatched += laidOut.count(p.runIndex) == 0 ? 1 : 0;
    need = std::max(need, unmatched);
    std::optional<JDF::RunRange> const run = runRange(body);
    if (run && run->range && run->last != -1) need = media.size();
    if (run && run->range && run->first != 0 && highest == media.size() && highest > 0) --highest;
    return std::clamp(need, lowest, std::max(lowest, highest));
}

bool TicketReader::guessCovers(CoverPartitions (&covers)[2])
{
    // A cover is a printing partition on media of its own: from the first page on the front's,
    // counted from the end the back's. A layout partition of the same pages gives its sides.
    auto const coverOf = [](std::string_view runIndex) -> std::size_t {
        std::optional<JDF::RunRange> const item = runRange(runIndex);
        if (!item) return kNone;
        if (item->first == 0 && item->last >= 0) return 0;
        if (item->first < 0 && item->last < 0) return 1;
        return kNone;
    };
    std::unordered_map<std::string_view, std::size_t> coverPages;
    std::string pages[2];
    Element const* printing = resource(JDFStrings::elm_DigitalPrintingParams);
    for (Element const* partition : printing != nullptr ? markup_.children(*printing, printing->name)
                                                        : std::vector<Element const*>()) {
        Attribute const* runIndex = partition->find(JDFStrings::atr_RunIndex);
        Element const* ref = markup_.child(*partition, JDFStrings::elm_MediaRef);
        Attribute const* media = ref != nullptr ? ref->find("rRef") : nullptr;
        std::size_t const cover = runIndex != nullptr && media != nullptr ? coverOf(runIndex->value) : kNone;
        if (cover == kNone || byId(std::string(media->value)) == jobMedia_) continue;
        partition->used = true;
        runIndex->used = true;
        covers[cover].printing.push_back({partition, runIndex->value});
        covers[cover].printed.insert(runIndex->value);
        covers[cover].media = referred(ref);
        coverPages.emplace(runIndex->value, cover);
        pages[cover] += (pages[cover].empty() ? "\"" : ", \"") + std::string(runIndex->value) + "\"";
    }
    if (coverPages.empty()) return false;
    Element const* layout = resource(JDFStrings::elm_LayoutPreparationParams);
    for (Element const* partition : layout != nullptr ? markup_.children(*layout, layout->name)
                                                      : std::vector<Element const*>()) {
        Attribute const* runIndex = partition->find(JDFStrings::atr_RunIndex);
        auto const found = runIndex != nullptr ? coverPages.find(runIndex->value) : coverPages.end();
        if (found == coverPages.end()) continue;
        partition->used = true;
        runIndex->used = true;
        covers[found->second].layout.push_back({partition, runIndex->value});
    }
    bool const front = !pages[0].empty();
    bool const back = !pages[1].empty();
    ts::Cover const cover = front && back ? ts::Cover::FrontBack : front ? ts::Cover::Front : ts::Cover::Back;
    misc().setCover(cover);
    std::string what = std::string(JDF::lookup(kCoverComments, cover)->text) +
                       ": guessed from the printing partitions on media of their own";
    if (front) what += "; the front cover on pages " + pages[0];
    if (back) what += "; the back cover on pages " + pages[1];
    noteDefault("misc.cover", what);
    return true;
}

CoverReading TicketReader::readCovers(bool front, bool back, std::size_t split)
{
    CoverReading reading;
    if (front || back) reading.frontPrinting = readCoverPartitions(reading.covers, front, back, split, reading.referring);
    decodeCovers(reading, front && back);
    return reading;
}

void TicketReader::readPageProgram()
{
    ts::Cover const cover = misc_.hasCover() ? misc_.getCover() : ts::Cover::Unspecified;
    bool front = cover == ts::Cover::Front || cover == ts::Cover::FrontBack;
    bool back = cover == ts::Cover::Back || cover == ts::Cover::FrontBack;
    CoverReading reading = readCovers(front, back, kNone);
    // Without media to tell the covers apart, the first split of the printing partitions between
    // them that every partition reads back from.
    for (std::size_t split = reading.frontPrinting; front && back && !reading.clean && !reading.referring &&
                                                    split-- > 0 && reading.frontPrinting - split <= kSplitsTried;) {
        CoverReading other = readCovers(front, back, split);
        if (other.clean) reading = std::move(other);
    }
    if (!misc_.hasCover() && guessCovers(reading.covers)) {
        front = !reading.covers[0].printing.empty();
        back = !reading.covers[1].printing.empty();
        decodeCovers(reading, front && back);
    }
    CoverPartitions const (&covers)[2] = reading.covers;
    std::vector<RangeRead> frontRanges = std::move(reading.front);
    std::vector<RangeRead> backRanges = std::move(reading.back);
    std::vector<RangeRead> ranges = inPageOrder(std::move(frontRanges), std::move(backRanges), printModes_);
    placeCoverMedia(ranges, covers[0].media, covers[1].media);
    std::set<Element const*> const referredMedia{jobMedia_, covers[0].media, covers[1].media};
    ranges = withUnreferredMedia(std::move(ranges), resourcesNamed(JDFStrings::elm_Media), referredMedia);

    // Partition keys without partitions: a page program whose ranges gave none.
    Element const* layout = resource(JDFStrings::elm_LayoutPreparationParams);
    Element const* printing = resource(JDFStrings::elm_DigitalPrintingParams);
    bool const keyed = (front || back) &&
                       ((layout != nullptr && take(*layout, JDFStrings::atr_PartIDKeys)) ||
                        (printing != nullptr && take(*printing, JDFStrings::atr_PartIDKeys)));
    if (ranges.empty()) {
        if (keyed) ticket_.setPageProgram({});
        return;
    }
    std::vector<ts::PageRangeSettings> program;
    program.reserve(ranges.size());
    for (RangeRead const& range : ranges) {
        ts::MediaSettings const settings = range.media != nullptr ? readMedia(*range.media) : ts::MediaSettings();
        program.push_back(settingsOf(range, range.media != nullptr ? &settings : nullptr));
    }
    for (CoverPartitions const& part : covers) {
        for (Partition const& partition : part.layout) {
            if (valueOr(*partition.element, "Sides").find("FlipX") != std::string::npos) {
                finishing().setBindingEdge(ts::BindingEdge::Top);
            }
        }
    }
    ticket_.setPageProgram(std::move(program));
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
