// The page program read back from the partitions of the cover ranges (layout preparation and
// digital printing), their insert sheets and media, and the partitions of the print modes.
#include <algorithm>
#include <climits>
#include <set>
#include <unordered_set>

#include "Reader.h"
#include "jdf/JDFStrings.h"
#include "jdf/Read.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;

namespace {

}  // namespace

// The partitions of one cover in the two resources that show it.
struct CoverPartitions {
    std::vector<Partition> layout;             // layout preparation, without the insert partition
    std::vector<Partition> printing;           // digital printing
    std::unordered_set<std::string_view> laidOut;  // the RunIndex of each
    std::unordered_set<std::string_view> printed;
    std::vector<Element const*> sheets;        // its insert sheets
    Element const* media = nullptr;            // the cover's media
    Element const* insertPartition = nullptr;  // the one of both covers (kept by the front's)
};

namespace {

// A range of the page program as the partitions show it.
struct RangeRead {
    std::optional<std::string_view> runIndex;  // held by the markup
    std::optional<ts::Cover> subset;
    std::optional<ts::SubsetFlag> type;
    std::optional<ts::InsertType> insertType;
    std::optional<ts::Plexity> plexity;
    bool backOnly = false;
    Element const* media = nullptr;
    std::optional<std::string> printMode;
    std::optional<int> pageCount;
};


// A range printed with this plexity has no digital printing partition.
constexpr auto kNoCoverPartitionPlexity = static_cast<ts::Plexity>(3);
// An insert sheet without a usage stands for an insert type outside the table.
constexpr auto kUnknownInsertType = static_cast<ts::InsertType>(0);

std::string valueOr(Element const& element, char const* name)
{
    Attribute const* attribute = element.find(name);
    return attribute != nullptr ? std::string(attribute->value) : std::string();
}

void setRunIndex(ts::PageRangeSettings& range, std::string_view text)
{
    std::optional<std::vector<JDF::RunRange>> const items = JDF::parseRunIndex(text);
    if (!items || items->size() != 1) return;
    JDF::RunRange const& item = items->front();
    auto const clamp = [](long long page) {
        return static_cast<int>(std::clamp<long long>(page, INT_MIN, INT_MAX));
    };
    range.setPageRangeStart(clamp(item.first));
    if (item.range) range.setPageRangeEnd(clamp(item.last));
}

// Merges the layout and printing partitions of one cover into its ranges: a printing partition
// of a layout one is that range; one without is an inserted range; a layout one without a
// printing one is printed with the plexity that has none.
std::vector<RangeRead> coverRanges(CoverPartitions const& cover, ts::Cover subset)
{
    std::vector<RangeRead> ranges;
    auto layoutRange = [&](Partition const& partition, bool printed) {
        RangeRead range;
        range.runIndex = partition.runIndex;
        range.subset = subset;
        range.type = ts::SubsetFlag::Printed;
        std::string const sides = valueOr(*partition.element, "Sides");
        take(*partition.element, "Sides");
        bool const duplex = sides.rfind("TwoSided", 0) == 0;
        range.backOnly = sides.rfind("OneSidedBack", 0) == 0;
        range.plexity = !printed ? kNoCoverPartitionPlexity
                                 : duplex ? ts::Plexity::Duplex : ts::Plexity::Simplex;
        ranges.push_back(range);
    };
    std::size_t next = 0;
    std::size_t sheet = 0;
    auto insertRange = [&](std::optional<std::string_view> runIndex, bool printed) {
        RangeRead range;
        range.runIndex = std::move(runIndex);
        range.subset = subset;
        range.type = ts::SubsetFlag::Inserted;
        Element const& element = *cover.sheets[sheet++];
        element.used = true;
        auto const* usage = rowRead(kSheetUsages, &SheetUsageRow::sheetUsage, take(element, JDFStrings::atr_SheetUsage));
        range.insertType = usage != nullptr ? usage->key : kUnknownInsertType;
        range.plexity = printed ? ts::Plexity::Simplex : kNoCoverPartitionPlexity;
        ranges.push_back(range);
    };
    for (Partition const& printing : cover.printing) {
        auto const found = cover.laidOut.count(printing.runIndex) == 0
                               ? cover.layout.end()
                               : std::find_if(cover.layout.begin() + static_cast<std::ptrdiff_t>(next),
                                              cover.layout.end(), [&](Partition const& p) {
                                                  return p.runIndex == printing.runIndex;
                                              });
        if (found == cover.layout.end()) {
            if (sheet < cover.sheets.size()) insertRange(printing.runIndex, true);
            continue;
        }
        std::size_t const at = static_cast<std::size_t>(found - cover.layout.begin());
        for (; next < at; ++next) layoutRange(cover.layout[next], false);
        layoutRange(cover.layout[next++], true);
    }
    for (; next < cover.layout.size(); ++next) layoutRange(cover.layout[next], false);
    while (sheet < cover.sheets.size()) insertRange(std::nullopt, false);
    if (!ranges.empty()) ranges.back().media = cover.media;
    return ranges;
}

// The body run of the insert partition, for back cover sheets: from the end of the last
// printed front range, which gives that range its page count.
void setBodyRun(std::vector<RangeRead>& frontRanges, std::string const& body)
{
    std::optional<std::vector<JDF::RunRange>> const items = JDF::parseRunIndex(body);
    if (!items || items->empty()) return;
    for (auto it = frontRanges.rbegin(); it != frontRanges.rend(); ++it) {
        if (it->type != ts::SubsetFlag::Printed) continue;
        ts::PageRangeSettings probe;
        setRunIndex(probe, it->runIndex.value_or(std::string_view()));
        it->pageCount = static_cast<int>(std::clamp<long long>(
            items->front().first - probe.getPageRangeStart(), INT_MIN, INT_MAX));
        return;
    }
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

// The ranges with the media that no partition refers to, in the document order of the media:
// each on the next cover range without media of its own (the encoder writes media for cover
// ranges only, and refers to the last of each cover), else on a range of no cover of its own.
std::vector<RangeRead> withUnreferredMedia(std::vector<RangeRead> ranges, std::vector<Element const*> const& media,
                                           std::set<Element const*> const& referred)
{
    // The referred media of the first range at or after each that has one.
    std::vector<Element const*> nextReferred(ranges.size() + 1, nullptr);
    for (std::size_t i = ranges.size(); i-- > 0;) {
        nextReferred[i] = ranges[i].media != nullptr ? ranges[i].media : nextReferred[i + 1];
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
        if (range.media == nullptr && range.subset && m != nullptr &&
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
    if (read.runIndex) setRunIndex(range, *read.runIndex);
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

}  // namespace

void TicketReader::readCoverPartitions(CoverPartitions (&covers)[2], bool front, bool back)
{
    // Digital printing: the front cover's partitions first, each cover's referring to its media.
    Element const* printing = resource(JDFStrings::elm_DigitalPrintingParams);
    std::vector<Partition> const printed = printing != nullptr ? partitions(*printing) : std::vector<Partition>();
    Element const* firstMedia = nullptr;
    bool inFront = front;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        Element const* media = referred(markup_.child(*printed[i].element, JDFStrings::elm_MediaRef));
        if (i == 0) firstMedia = media;
        if (inFront && back && media != firstMedia) inFront = false;
        CoverPartitions& part = covers[inFront ? 0 : 1];
        part.printing.push_back(printed[i]);
        part.printed.insert(printed[i].runIndex);
        if (media != nullptr) part.media = media;
    }
    // Layout preparation: the front cover's first, the insert partition shared by both.
    Element const* layout = resource(JDFStrings::elm_LayoutPreparationParams);
    inFront = front;
    Element const* insertPartition = nullptr;
    for (Partition const& partition : layout != nullptr ? partitions(*layout) : std::vector<Partition>()) {
        if (markup_.child(*partition.element, JDFStrings::elm_InsertSheet) != nullptr) {
            insertPartition = partition.element;
            continue;
        }
        if (inFront && back && covers[1].printed.count(partition.runIndex) != 0 &&
            covers[0].printed.count(partition.runIndex) == 0) {
            inFront = false;
        }
        covers[inFront ? 0 : 1].layout.push_back(partition);
        covers[inFront ? 0 : 1].laidOut.insert(partition.runIndex);
    }
    if (insertPartition != nullptr) readInsertSheets(*insertPartition, covers, front, back);
}

void TicketReader::readInsertSheets(Element const& partition, CoverPartitions (&covers)[2], bool front,
                                    bool back)
{
    covers[0].insertPartition = &partition;
    std::vector<Element const*> const sheets = markup_.children(partition, JDFStrings::elm_InsertSheet);
    // Of both covers' sheets, the front cover's come first: as many as its printing partitions
    // of no layout partition (the printing partitions come before the layout ones).
    std::size_t frontSheets = front ? sheets.size() : 0;
    if (front && back) {
        frontSheets = 0;
        for (Partition const& p : covers[0].printing) {
            frontSheets += covers[0].laidOut.count(p.runIndex) == 0 ? 1 : 0;
        }
        frontSheets = std::min(frontSheets, sheets.size());
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        CoverPartitions& part = covers[i < frontSheets ? 0 : 1];
        part.sheets.push_back(sheets[i]);
        takeStructure(*sheets[i]);
        take(*sheets[i], JDFStrings::atr_SheetFormat);
        take(*sheets[i], JDFStrings::atr_SheetType);
        if (Element const* sheetLayout = markup_.child(*sheets[i], JDFStrings::elm_Layout)) {
            sheetLayout->used = true;
            Element const* media = referred(markup_.child(*sheetLayout, JDFStrings::elm_MediaRef));
            if (media != nullptr) part.media = media;
        }
    }
}

void TicketReader::readPageProgram()
{
    ts::Cover const cover = misc_.hasCover() ? misc_.getCover() : ts::Cover::Unspecified;
    bool const front = cover == ts::Cover::Front || cover == ts::Cover::FrontBack;
    bool const back = cover == ts::Cover::Back || cover == ts::Cover::FrontBack;
    CoverPartitions covers[2];  // front, back
    // Without covers the partitions have no place in a ticket: they are left out.
    if (front || back) readCoverPartitions(covers, front, back);
    std::vector<RangeRead> frontRanges = coverRanges(covers[0], ts::Cover::Front);
    std::vector<RangeRead> const backRanges = coverRanges(covers[1], ts::Cover::Back);
    if (Element const* insert = covers[0].insertPartition) {
        std::optional<std::string> const body = take(*insert, JDFStrings::atr_RunIndex);
        if (!covers[1].sheets.empty()) setBodyRun(frontRanges, body.value_or(""));
    }
    std::vector<RangeRead> ranges = inPageOrder(std::move(frontRanges), backRanges, printModes_);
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
