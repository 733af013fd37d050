// Reads the page program from a JDF document: the cover ranges that the partitions of digital
// printing, layout preparation and print condition give, the body runs between them, and the
// summary of the middle of a long program.
#include <algorithm>
#include <climits>
#include <unordered_map>

#include "Format.h"
#include "Reader.h"
#include "jdf/JDFStrings.h"
#include "jdf/Lookup.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

using JDF::lookup;
using Names = JDF::JDFStrings;
using dom::Element;

namespace {

// Up to this many ranges every range is a tile; beyond, the first and last kTilesAtEachEnd
// are tiles and the ranges between them are summarised in at most kMaxSummaryLines lines.
constexpr std::size_t kMaxTiles = 300;
constexpr std::size_t kTilesAtEachEnd = 50;
constexpr std::size_t kMaxSummaryLines = 8;
// Media named per kind of range in a summary of unlike ranges.
constexpr std::size_t kMediaPerTally = 3;

}  // namespace

// The cover ranges as the partitions of digital printing (media), layout preparation
// (sides, inserted sheets) and print condition (print modes) give them; the body runs
// between them; all in page order.
void Reader::readPageProgram()
{
    Program program;
    program.covers = comment(Names::ext_Covers);
    program.printing = partitions(digitalPrinting_);
    program.layout = partitions(layoutPreparation_);
    program.modes = partitions(resource(Names::elm_PrintCondition));
    readLayoutPartitions(program);
    findBackCover(program);
    Placements placed = coverRanges(program);
    addPrintModes(program, placed);
    placeInPageOrder(placed);
    placeBodyRuns(std::move(placed));
}

std::string_view Reader::mediaIdOf(Element const* element)
{
    Element const* ref = dom::child(element, Names::elm_MediaRef);
    return ref == nullptr ? std::string_view() : dom::value(ref, Names::atr_rRef);
}

void Reader::Chains::add(std::string_view key, std::size_t item)
{
    if (next.size() <= item) next.resize(item + 1, kNone);
    auto const [it, added] = first.emplace(key, item);
    if (!added) {
        next[item] = it->second;
        it->second = item;
    }
}

Range Reader::rangeOf(Placed const& placed) const
{
    Range range;
    range.kind = placed.kind;
    range.inserted = placed.inserted;
    range.inferred = placed.inferred;
    range.sheetUsage = placed.sheetUsage;
    range.pages = allPages_ ? std::string("all pages") : pagesText(placed.span);
    readMediaNames(placed.media, range.media, range.mediaColour);
    range.plexity = plexityOf(placed.sides);
    range.printMode = placed.printMode;
    return range;
}

// The printed cover ranges have a layout partition of their own; the inserted ones share
// one whose InsertSheets name their media.
void Reader::readLayoutPartitions(Program& program)
{
    program.layoutUsed.assign(program.layout.size(), false);
    program.layoutByRun.first.reserve(program.layout.size());
    for (std::size_t i = program.layout.size(); i-- > 0;) {
        bool hasInserts = false;
        dom::forEachChild(
            program.layout[i].element,
            [&](Element const*) { hasInserts = true; }, Names::elm_InsertSheet);
        if (hasInserts) {
            program.layoutUsed[i] = true;
        } else {
            program.layoutByRun.add(program.layout[i].runIndex, i);
        }
    }
    for (Partition const& layout : program.layout) {
        dom::forEachChild(
            layout.element,
            [&](Element const* sheet) {
                InsertSheet insert;
                insert.usage = dom::value(sheet, Names::atr_SheetUsage);
                if (Element const* inner = dom::child(sheet, Names::elm_Layout)) insert.mediaId = mediaIdOf(inner);
                program.insertSheets.push_back(insert);
            },
            Names::elm_InsertSheet);
    }
}

// Front and back covers are written in two passes, each with its cover's media: the back
// pass starts where the media changes or, without media, where the pages start again from
// the front.
void Reader::findBackCover(Program& program)
{
    std::vector<Partition> const& printing = program.printing;
    program.backFrom = printing.size();
    if (program.covers == "FrontBack") {
        for (std::size_t i = 1; i < printing.size() && program.backFrom == printing.size(); ++i) {
            if (mediaIdOf(printing[i].element) != mediaIdOf(printing[0].element)) program.backFrom = i;
        }
        for (std::size_t i = 1; i < printing.size() && program.backFrom == printing.size(); ++i) {
            Span const a = spanOf(printing[i - 1].runIndex);
            Span const b = spanOf(printing[i].runIndex);
            if (a.known && b.known && b.first < a.first) program.backFrom = i;
        }
    }
    program.passesKnown = program.covers == "Front" || program.covers == "Back" ||
                          (program.covers == "FrontBack" && program.backFrom < printing.size());
}

// The kind of the cover range of printing partition i.
Range::Kind Reader::coverKind(Program const& program, std::size_t i)
{
    if (program.covers == "Front") return Range::Kind::FrontCover;
    if (program.covers == "Back") return Range::Kind::BackCover;
    if (!program.passesKnown) return Range::Kind::Cover;
    return i < program.backFrom ? Range::Kind::FrontCover : Range::Kind::BackCover;
}

// The cover ranges: one per printing partition (with its layout partition, or else an
// inserted sheet, preferably of the same media), then the printed cover ranges that
// digital printing leaves out and the inserted sheets that no printing partition names.
Reader::Placements Reader::coverRanges(Program& program) const
{
    std::vector<InsertSheet>& sheets = program.insertSheets;
    Chains sheetsByMedia;
    sheetsByMedia.first.reserve(sheets.size());
    for (std::size_t i = sheets.size(); i-- > 0;) sheetsByMedia.add(sheets[i].mediaId, i);
    std::size_t anySheet = 0;  // the first sheet that may still be free
    auto isUsed = [&](std::size_t i) { return sheets[i].used; };
    auto never = [](std::size_t) { return false; };
    Placements placed;
    // Room for every range that the partitions can give, the print modes' body ranges included.
    placed.reserve(program.printing.size() + program.layout.size() + sheets.size() + program.modes.size());
    for (std::size_t i = 0; i < program.printing.size(); ++i) {
        Partition const& printing = program.printing[i];
        Placed entry;
        entry.span = spanOf(printing.runIndex);
        entry.kind = coverKind(program, i);
        std::string_view const mediaId = mediaIdOf(printing.element);
        entry.media = media(mediaId);
        std::size_t const layout = program.layoutByRun.take(printing.runIndex, never);
        if (layout != kNone) {
            program.layoutUsed[layout] = true;
            entry.sides = dom::value(program.layout[layout].element, Names::atr_Sides);
        } else if (!sheets.empty()) {
            entry.inserted = true;
            std::size_t sheet = sheetsByMedia.take(mediaId, isUsed);
            while (sheet == kNone && anySheet < sheets.size()) {
                if (!sheets[anySheet].used) sheet = anySheet;
                ++anySheet;
            }
            if (sheet != kNone) {
                sheets[sheet].used = true;
                entry.sheetUsage = sheets[sheet].usage;
            }
        }
        placed.push_back(entry);
    }
    Range::Kind const unnamed = program.covers == "Front"  ? Range::Kind::FrontCover
                                : program.covers == "Back" ? Range::Kind::BackCover
                                                           : Range::Kind::Cover;
    for (std::size_t i = 0; i < program.layout.size(); ++i) {
        if (program.layoutUsed[i]) continue;
        Placed entry;
        entry.span = spanOf(program.layout[i].runIndex);
        entry.kind = unnamed;
        entry.sides = dom::value(program.layout[i].element, Names::atr_Sides);
        placed.push_back(entry);
    }
    for (InsertSheet const& sheet : sheets) {
        if (sheet.used) continue;
        Placed entry;
        entry.kind = Range::Kind::Cover;
        entry.inserted = true;
        entry.sheetUsage = sheet.usage;
        entry.media = media(sheet.mediaId);
        placed.push_back(entry);
    }
    return placed;
}

// A body range of the job's media and sides.
Reader::Placed Reader::bodyRange(Span const& span) const
{
    Placed placed;
    placed.span = span;
    placed.media = jobMediaElement_;
    placed.sides = dom::value(layoutPreparation_, Names::atr_Sides);
    return placed;
}

// Print modes by range; a range that has one but is no cover range is a body range.
void Reader::addPrintModes(Program const& program, Placements& placed) const
{
    std::unordered_map<std::string_view, std::size_t> byRun;
    byRun.reserve(program.printing.size());
    for (std::size_t i = 0; i < program.printing.size(); ++i) byRun.emplace(program.printing[i].runIndex, i);
    for (Partition const& part : program.modes) {
        std::string_view const mode = withoutExtensionPrefix(dom::value(part.element, Names::atr_Name));
        auto it = byRun.find(part.runIndex);
        if (it != byRun.end()) {
            placed[it->second].printMode = mode;
            continue;
        }
        Placed entry = bodyRange(spanOf(part.runIndex));
        entry.printMode = mode;
        placed.push_back(entry);
    }
}

// Page order: ranges without pages stand where their cover does.
// (A program in page order already, as the encoder writes it, is left as it is; another is
// sorted by position.)
void Reader::placeInPageOrder(Placements& placed)
{
    auto order = [](Placed const& e) {
        if (e.span.known) return e.span.first;
        return e.kind == Range::Kind::FrontCover ? -1LL : LLONG_MAX;
    };
    auto const before = [&](Placed const& x, Placed const& y) { return order(x) < order(y); };
    if (!std::is_sorted(placed.begin(), placed.end(), before)) std::stable_sort(placed.begin(), placed.end(), before);
}

Reader::Placed Reader::bodyRun(Span const& span) const
{
    Placed run = bodyRange(span);
    run.inferred = true;
    return run;
}

// The ranges in page order with the body runs between them: the pages that no range names. The
// runs are found first, then the ranges moved up from the end to make room for them.
void Reader::placeBodyRuns(Placements placed)
{
    struct Run {
        std::size_t before;  // the range that it precedes; placed.size(): after the last
        Span span;
    };
    std::vector<Run> runs;
    long long next = 0;  // the first page not yet in a range; -1 once the end is reached
    for (std::size_t i = 0; i < placed.size(); ++i) {
        Placed const& entry = placed[i];
        bool const trailingCover = !entry.span.known && entry.kind != Range::Kind::FrontCover;
        if (next >= 0 && (entry.span.known ? entry.span.first > next : trailingCover)) {
            runs.push_back({i, Span{true, next, entry.span.known ? entry.span.first - 1 : -1}});
            next = entry.span.known ? entry.span.first : -1;
        }
        if (entry.span.known && next >= 0) {
            next = entry.span.last < 0 ? -1 : std::max(next, entry.span.last + 1);
        }
        if (entry.span.known) {
            knownPages_ = std::max(knownPages_, std::max(entry.span.first, entry.span.last) + 1);
        }
    }
    // A front cover is followed by the body; without any range the body is all pages.
    std::size_t const count = placed.size();
    if (next >= 0 && (count == 0 || placed.back().kind == Range::Kind::FrontCover)) {
        runs.push_back({count, Span{true, next, -1}});
    }
    placed.resize(count + runs.size());
    std::size_t write = placed.size();
    for (std::size_t i = count + 1; i-- > 0;) {
        if (i < count && --write != i) placed[write] = placed[i];
        for (; !runs.empty() && runs.back().before == i; runs.pop_back()) placed[--write] = bodyRun(runs.back().span);
    }
    ranges_ = std::move(placed);
    allPages_ = ranges_.size() == 1 && next == 0;

    // The body's first sheet starts after the front cover's pages.
    for (Placed const& range : ranges_) {
        if (range.kind == Range::Kind::Body) break;
        if (range.span.known && range.span.last >= 0) firstBodyPage_ = range.span.last + 2;
    }
}

// ---- the strip ----

namespace {

struct KindName {
    Range::Kind key;
    char const* one;
    char const* many;
};
constexpr KindName kKindNames[] = {
    {Range::Kind::Body, "body range", "body ranges"},
    {Range::Kind::FrontCover, "front cover range", "front cover ranges"},
    {Range::Kind::BackCover, "back cover range", "back cover ranges"},
    {Range::Kind::Cover, "cover range", "cover ranges"},
};

char const* kindName(Range::Kind kind, bool plural)
{
    KindName const* row = lookup(kKindNames, kind);
    return plural ? row->many : row->one;
}

// Of a range's sides, whether it is printed on one side or on two (0 when unknown).
int plexityCode(std::string_view sides)
{
    if (sides.empty()) return 0;
    return sides.substr(0, 8) == "TwoSided" ? 2 : 1;
}

std::string_view mediaName(Element const* media)
{
    return media == nullptr ? std::string_view() : dom::value(media, Names::atr_DescriptiveName);
}

std::string rangesText(std::size_t first, std::size_t last)
{
    return "ranges " + grouped(static_cast<long long>(first)) + " to " +
           grouped(static_cast<long long>(last));
}

std::string describe(Range const& range, std::size_t count)
{
    std::string text = grouped(static_cast<long long>(count)) + " " + kindName(range.kind, count != 1);
    if (range.inserted) text += ", inserted sheets";
    if (!range.media.empty()) text += ", " + isolated(range.media);
    if (!range.plexity.empty()) text += ", " + range.plexity;
    if (!range.printMode.empty()) text += ", print mode " + isolated(range.printMode);
    return text;
}

}  // namespace

bool Reader::alike(Placed const& a, Placed const& b)
{
    return a.kind == b.kind && a.inserted == b.inserted && mediaName(a.media) == mediaName(b.media) &&
           plexityCode(a.sides) == plexityCode(b.sides) && a.printMode == b.printMode;
}

// The tiles at both ends and, between them, the runs of like ranges: each run named while
// there are few enough to list, else only counted, and the ranges tallied by kind and media.
void Reader::summarise(PageProgram& program) const
{
    program.total = ranges_.size();
    if (ranges_.size() <= kMaxTiles) {
        for (Placed const& placed : ranges_) program.head.push_back(rangeOf(placed));
        return;
    }
    std::size_t const middleEnd = ranges_.size() - kTilesAtEachEnd;
    for (std::size_t i = 0; i < kTilesAtEachEnd; ++i) program.head.push_back(rangeOf(ranges_[i]));
    for (std::size_t i = middleEnd; i < ranges_.size(); ++i) program.tail.push_back(rangeOf(ranges_[i]));

    std::vector<RangeSummary> runs;  // the first few
    std::size_t runCount = 0;
    for (std::size_t i = kTilesAtEachEnd; i < middleEnd; ++runCount) {
        std::size_t j = i + 1;
        while (j < middleEnd && alike(ranges_[j], ranges_[i])) ++j;
        if (runs.size() < kMaxSummaryLines) {
            runs.push_back({i + 1, j, rangesText(i + 1, j) + ": " + describe(rangeOf(ranges_[i]), j - i)});
        }
        i = j;
    }
    if (runCount <= kMaxSummaryLines) {
        program.summary = std::move(runs);
        return;
    }
    std::size_t const first = kTilesAtEachEnd + 1;
    std::size_t const count = middleEnd - kTilesAtEachEnd;
    program.summary.push_back({first, middleEnd,
                               rangesText(first, middleEnd) + ": " +
                                   grouped(static_cast<long long>(count)) + " ranges in " +
                                   grouped(static_cast<long long>(runCount)) + " runs"});
    struct Tally {
        Range::Kind kind;
        bool inserted;
        std::size_t count;
        std::vector<std::string_view> media;  // the first few
        bool moreMedia;
    };
    std::vector<Tally> tallies;
    for (std::size_t i = kTilesAtEachEnd; i < middleEnd; ++i) {
        Placed const& range = ranges_[i];
        auto it = std::find_if(tallies.begin(), tallies.end(), [&](Tally const& t) {
            return t.kind == range.kind && t.inserted == range.inserted;
        });
        if (it == tallies.end()) {
            tallies.push_back({range.kind, range.inserted, 0, {}, false});
            it = tallies.end() - 1;
        }
        ++it->count;
        std::string_view const name = mediaName(range.media);
        if (std::find(it->media.begin(), it->media.end(), name) == it->media.end()) {
            if (it->media.size() < kMediaPerTally) {
                it->media.push_back(name);
            } else {
                it->moreMedia = true;
            }
        }
    }
    for (Tally const& tally : tallies) {
        if (program.summary.size() >= kMaxSummaryLines) break;
        std::string text = grouped(static_cast<long long>(tally.count)) + " " +
                           kindName(tally.kind, tally.count != 1);
        if (tally.inserted) text += ", inserted sheets";
        std::string media;
        for (std::string_view name : tally.media) {
            media += (media.empty() ? "" : ", ") + (name.empty() ? std::string("(no media)") : isolated(std::string(name)));
        }
        text += ": " + media + (tally.moreMedia ? " and more" : "");
        program.summary.push_back({first, middleEnd, text});
    }
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
