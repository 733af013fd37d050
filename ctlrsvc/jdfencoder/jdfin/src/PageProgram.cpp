// The page program read back from the partitions of the cover ranges (layout preparation and
// digital printing), their insert sheets and media, and the partitions of the print modes.
#include <algorithm>
#include <set>

#include "Reader.h"
#include "jdf/JDFStrings.h"
#include "jdf/Read.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfin {

using JDF::JDFStrings;

namespace {

// A range of the page program as the partitions show it.
struct RangeRead {
    std::optional<std::string> runIndex;
    std::optional<ts::Cover> subset;
    std::optional<ts::SubsetFlag> type;
    std::optional<ts::InsertType> insertType;
    std::optional<ts::Plexity> plexity;
    bool backOnly = false;
    Element const* media = nullptr;
    std::optional<std::string> printMode;
    std::optional<int> pageCount;
};

// The partitions of one cover in the two resources that show it.
struct CoverPartitions {
    std::vector<Partition> layout;        // layout preparation, without the insert partition
    std::vector<Partition> printing;      // digital printing
    std::vector<Element const*> sheets;   // its insert sheets
    Element const* media = nullptr;       // the cover's media
};

// A range printed with this plexity has no digital printing partition.
constexpr auto kNoCoverPartitionPlexity = static_cast<ts::Plexity>(3);
// An insert sheet without a usage stands for an insert type outside the table.
constexpr auto kUnknownInsertType = static_cast<ts::InsertType>(0);

std::string valueOr(Element const& element, char const* name)
{
    Attribute const* attribute = element.find(name);
    return attribute != nullptr ? attribute->value : std::string();
}

bool contains(std::vector<Partition> const& partitions, std::string const& runIndex)
{
    return std::any_of(partitions.begin(), partitions.end(),
                       [&](Partition const& p) { return p.runIndex == runIndex; });
}

void setRunIndex(ts::PageRangeSettings& range, std::string const& text)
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
    auto insertRange = [&](std::optional<std::string> runIndex, bool printed) {
        RangeRead range;
        range.runIndex = std::move(runIndex);
        range.subset = subset;
        range.type = ts::SubsetFlag::Inserted;
        Element const& element = *cover.sheets[sheet++];
        element.used = true;
        std::string const usage = take(element, JDFStrings::atr_SheetUsage).value_or("");
        range.insertType = usage == "Header"    ? ts::InsertType::Header
                           : usage == "Trailer" ? ts::InsertType::Trailer
                                                : kUnknownInsertType;
        range.plexity = printed ? ts::Plexity::Simplex : kNoCoverPartitionPlexity;
        ranges.push_back(range);
    };
    for (Partition const& printing : cover.printing) {
        auto const found = std::find_if(cover.layout.begin() + next, cover.layout.end(),
                                        [&](Partition const& p) { return p.runIndex == printing.runIndex; });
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

void TicketReader::readPageProgram()
{
    Element const* layout = resource(JDFStrings::elm_LayoutPreparationParams);
    Element const* printing = resource(JDFStrings::elm_DigitalPrintingParams);
    ts::Cover const cover = misc_.hasCover() ? misc_.getCover() : ts::Cover::Unspecified;
    bool const front = cover == ts::Cover::Front || cover == ts::Cover::FrontBack;
    bool const back = cover == ts::Cover::Back || cover == ts::Cover::FrontBack;
    CoverPartitions covers[2];  // front, back

    // Digital printing: the front cover's partitions first, each cover's referring to its media.
    std::vector<Partition> const printed = printing != nullptr ? partitions(*printing) : std::vector<Partition>();
    Element const* firstMedia = nullptr;
    bool inFront = front;
    for (std::size_t i = 0; i < printed.size(); ++i) {
        Element const* media = referred(markup_.child(*printed[i].element, JDFStrings::elm_MediaRef));
        if (i == 0) firstMedia = media;
        if (inFront && back && media != firstMedia) inFront = false;
        CoverPartitions& part = covers[inFront ? 0 : 1];
        part.printing.push_back(printed[i]);
        if (media != nullptr) part.media = media;
    }
    // Layout preparation: the front cover's first, the insert partition shared.
    inFront = front;
    Element const* insertPartition = nullptr;
    for (Partition const& partition : layout != nullptr ? partitions(*layout) : std::vector<Partition>()) {
        if (markup_.child(*partition.element, JDFStrings::elm_InsertSheet) != nullptr) {
            insertPartition = partition.element;
            continue;
        }
        if (inFront && back && contains(covers[1].printing, partition.runIndex) &&
            !contains(covers[0].printing, partition.runIndex)) {
            inFront = false;
        }
        covers[inFront ? 0 : 1].layout.push_back(partition);
    }
    if (insertPartition != nullptr) {
        std::vector<Element const*> const sheets = markup_.children(*insertPartition, JDFStrings::elm_InsertSheet);
        std::size_t frontSheets = front ? sheets.size() : 0;
        if (front && back) {
            frontSheets = 0;
            for (Partition const& p : covers[0].printing) frontSheets += contains(covers[0].layout, p.runIndex) ? 0 : 1;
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
    std::vector<RangeRead> ranges = coverRanges(covers[0], ts::Cover::Front);
    std::size_t const middle = ranges.size();
    for (RangeRead& range : coverRanges(covers[1], ts::Cover::Back)) ranges.push_back(std::move(range));

    // The body run of the insert partition: for back cover sheets, from the end of the last
    // printed front range, which gives that range its page count.
    if (insertPartition != nullptr && !covers[1].sheets.empty()) {
        std::optional<std::vector<JDF::RunRange>> const body =
            JDF::parseRunIndex(take(*insertPartition, JDFStrings::atr_RunIndex).value_or(""));
        for (std::size_t i = middle; i-- > 0;) {
            if (ranges[i].type != ts::SubsetFlag::Printed || !body || body->empty()) continue;
            ts::PageRangeSettings probe;
            setRunIndex(probe, ranges[i].runIndex.value_or(""));
            ranges[i].pageCount = static_cast<int>(body->front().first - probe.getPageRangeStart());
            break;
        }
    } else if (insertPartition != nullptr) {
        take(*insertPartition, JDFStrings::atr_RunIndex);
    }

    // Print modes: a partition of a range read above, or a range of its own.
    std::size_t at = middle;
    for (auto const& [runIndex, mode] : printModes_) {
        auto const found = std::find_if(ranges.begin(), ranges.end(), [&](RangeRead const& r) {
            return r.runIndex == runIndex && !r.printMode && r.subset;
        });
        if (found != ranges.end()) {
            found->printMode = mode;
            at = static_cast<std::size_t>(found - ranges.begin()) + 1;
            continue;
        }
        RangeRead range;
        range.runIndex = runIndex;
        range.printMode = mode;
        ranges.insert(ranges.begin() + static_cast<std::ptrdiff_t>(at++), range);
    }

    // Media of ranges that no partition refers to: ranges of no cover, in the media's order.
    std::set<Element const*> referredMedia{jobMedia_, covers[0].media, covers[1].media};
    for (Element const* media : resourcesNamed(JDFStrings::elm_Media)) {
        if (referredMedia.count(media) != 0) continue;
        RangeRead range;
        range.subset = ts::Cover::None;
        range.media = media;
        auto const later = std::find_if(ranges.begin(), ranges.end(), [&](RangeRead const& r) {
            return r.media != nullptr && r.media > media;
        });
        ranges.insert(later, range);
    }

    // Partition keys without partitions: a page program whose ranges gave none.
    bool const keyed = (layout != nullptr && take(*layout, JDFStrings::atr_PartIDKeys)) ||
                       (printing != nullptr && take(*printing, JDFStrings::atr_PartIDKeys));
    if (ranges.empty()) {
        if (keyed) ticket_.setPageProgram({});
        return;
    }
    std::vector<ts::PageRangeSettings> program;
    program.reserve(ranges.size());
    bool flipX = false;
    for (RangeRead const& range : ranges) {
        ts::MediaSettings const settings = range.media != nullptr ? readMedia(*range.media) : ts::MediaSettings();
        program.push_back(settingsOf(range, range.media != nullptr ? &settings : nullptr));
    }
    for (Partition const& partition : covers[0].layout) flipX = flipX || valueOr(*partition.element, "Sides").find("FlipX") != std::string::npos;
    for (Partition const& partition : covers[1].layout) flipX = flipX || valueOr(*partition.element, "Sides").find("FlipX") != std::string::npos;
    if (flipX) finishing().setBindingEdge(ts::BindingEdge::Top);
    ticket_.setPageProgram(std::move(program));
}

}  // namespace jdfin
}  // namespace ctlrsvc
}  // namespace vyr
