// Reads the page program from a JDF document: the cover ranges that the partitions of digital
// printing, layout preparation and print condition give, the body runs between them, and the
// summary of the middle of a long program.
#include <algorithm>
#include <climits>
#include <numeric>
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

std::string Reader::mediaIdOf(Element const* element)
{
    Element const* ref = dom::child(element, Names::elm_MediaRef);
    return ref == nullptr ? std::string() : dom::attribute(ref, Names::atr_rRef);
}

// The printed cover ranges have a layout partition of their own; the inserted ones share
// one whose InsertSheets name their media.
void Reader::readLayoutPartitions(Program& program)
{
    program.layoutUsed.assign(program.layout.size(), false);
    for (std::size_t i = 0; i < program.layout.size(); ++i) {
        bool hasInserts = false;
        dom::forEachChild(
            program.layout[i].element,
            [&](Element const* sheet) {
                hasInserts = true;
                InsertSheet insert;
                insert.usage = dom::attribute(sheet, Names::atr_SheetUsage);
                if (Element const* inner = dom::child(sheet, Names::elm_Layout)) insert.mediaId = mediaIdOf(inner);
                program.insertSheets.push_back(insert);
            },
            Names::elm_InsertSheet);
        if (hasInserts) {
            program.layoutUsed[i] = true;
        } else {
            program.layoutByRun[program.layout[i].runIndex].items.push_back(i);
        }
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
    std::unordered_map<std::string, Queue> sheetsByMedia;
    Queue anySheet;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        sheetsByMedia[sheets[i].mediaId].items.push_back(i);
        anySheet.items.push_back(i);
    }
    auto isUsed = [&](std::size_t i) { return sheets[i].used; };
    std::size_t const noLayout = program.layout.size();
    Placements placed;
    // Room for every range that the partitions can give, the print modes' body ranges included.
    placed.reserve(program.printing.size() + program.layout.size() + sheets.size() + program.modes.size());
    for (std::size_t i = 0; i < program.printing.size(); ++i) {
        Partition const& printing = program.printing[i];
        Placed entry;
        entry.span = spanOf(printing.runIndex);
        entry.range.kind = coverKind(program, i);
        entry.range.pages = pagesText(entry.span);
        entry.mediaId = mediaIdOf(printing.element);
        auto it = program.layoutByRun.find(printing.runIndex);
        std::size_t const layout =
            it == program.layoutByRun.end() ? noLayout
                                            : it->second.take([](std::size_t) { return false; }, noLayout);
        if (layout < noLayout) {
            program.layoutUsed[layout] = true;
            entry.sides = dom::attribute(program.layout[layout].element, Names::atr_Sides);
        } else if (!sheets.empty()) {
            entry.range.inserted = true;
            std::size_t sheet = sheets.size();
            auto same = sheetsByMedia.find(entry.mediaId);
            if (same != sheetsByMedia.end()) sheet = same->second.take(isUsed, sheets.size());
            if (sheet == sheets.size()) sheet = anySheet.take(isUsed, sheets.size());
            if (sheet < sheets.size()) {
                sheets[sheet].used = true;
                entry.range.sheetUsage = sheets[sheet].usage;
            }
        }
        placed.push_back(std::move(entry));
    }
    Range::Kind const unnamed = program.covers == "Front"  ? Range::Kind::FrontCover
                                : program.covers == "Back" ? Range::Kind::BackCover
                                                           : Range::Kind::Cover;
    for (std::size_t i = 0; i < program.layout.size(); ++i) {
        if (program.layoutUsed[i]) continue;
        Placed entry;
        entry.span = spanOf(program.layout[i].runIndex);
        entry.range.kind = unnamed;
        entry.range.pages = pagesText(entry.span);
        entry.sides = dom::attribute(program.layout[i].element, Names::atr_Sides);
        placed.push_back(std::move(entry));
    }
    for (InsertSheet const& sheet : sheets) {
        if (sheet.used) continue;
        Placed entry;
        entry.range.kind = Range::Kind::Cover;
        entry.range.inserted = true;
        entry.range.sheetUsage = sheet.usage;
        entry.mediaId = sheet.mediaId;
        placed.push_back(std::move(entry));
    }
    for (Placed& entry : placed) {
        readMediaNames(media(entry.mediaId), entry.range.media, entry.range.mediaColour);
        entry.range.plexity = plexityOf(entry.sides);
    }
    return placed;
}

// A body range of the job's media and sides.
Reader::Placed Reader::bodyRange(Span const& span) const
{
    std::string const jobSides = dom::attribute(layoutPreparation_, Names::atr_Sides);
    Placed placed;
    placed.span = span;
    placed.range.pages = pagesText(span);
    placed.range.media = jobMedia_.name;
    placed.range.mediaColour = jobMedia_.colour;
    placed.range.plexity = plexityOf(jobSides);
    placed.sides = jobSides;
    return placed;
}

// Print modes by range; a range that has one but is no cover range is a body range.
void Reader::addPrintModes(Program const& program, Placements& placed) const
{
    std::unordered_map<std::string, std::size_t> byRun;
    for (std::size_t i = 0; i < program.printing.size(); ++i) byRun.emplace(program.printing[i].runIndex, i);
    for (Partition const& part : program.modes) {
        std::string const mode = withoutExtensionPrefix(dom::attribute(part.element, Names::atr_Name));
        auto it = byRun.find(part.runIndex);
        if (it != byRun.end()) {
            placed[it->second].range.printMode = mode;
            continue;
        }
        Placed entry = bodyRange(spanOf(part.runIndex));
        entry.sides.clear();
        entry.range.printMode = mode;
        placed.push_back(std::move(entry));
    }
}

// Page order: ranges without pages stand where their cover does.
// (A program in page order already, as the encoder writes it, is left as it is; another is
// sorted by position and each range moved once, along the cycles of the sorting.)
void Reader::placeInPageOrder(Placements& placed)
{
    auto order = [](Placed const& e) {
        if (e.span.known) return e.span.first;
        return e.range.kind == Range::Kind::FrontCover ? -1LL : LLONG_MAX;
    };
    auto const before = [&](Placed const& x, Placed const& y) { return order(x) < order(y); };
    if (std::is_sorted(placed.begin(), placed.end(), before)) return;
    std::vector<std::size_t> source(placed.size());  // of each place, the range that goes there
    std::iota(source.begin(), source.end(), std::size_t{0});
    std::stable_sort(source.begin(), source.end(),
                     [&](std::size_t x, std::size_t y) { return before(placed[x], placed[y]); });
    for (std::size_t start = 0; start < source.size(); ++start) {
        if (source[start] == start) continue;
        Placed held = std::move(placed[start]);
        std::size_t at = start;
        while (source[at] != start) {
            std::size_t const from = source[at];
            placed[at] = std::move(placed[from]);
            source[at] = at;
            at = from;
        }
        placed[at] = std::move(held);
        source[at] = at;
    }
}

Reader::Placed Reader::bodyRun(Span const& span) const
{
    Placed run = bodyRange(span);
    run.range.inferred = true;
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
        bool const trailingCover = !entry.span.known && entry.range.kind != Range::Kind::FrontCover;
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
    if (next >= 0 && (count == 0 || placed.back().range.kind == Range::Kind::FrontCover)) {
        runs.push_back({count, Span{true, next, -1}});
    }
    placed.resize(count + runs.size());
    std::size_t write = placed.size();
    for (std::size_t i = count + 1; i-- > 0;) {
        if (i < count && --write != i) placed[write] = std::move(placed[i]);
        for (; !runs.empty() && runs.back().before == i; runs.pop_back()) placed[--write] = bodyRun(runs.back().span);
    }
    ranges_ = std::move(placed);
    if (ranges_.size() == 1 && next == 0) ranges_[0].range.pages = "all pages";

    // The body's first sheet starts after the front cover's pages.
    for (Placed const& range : ranges_) {
        if (range.range.kind == Range::Kind::Body) break;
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

bool alike(Range const& a, Range const& b)
{
    return a.kind == b.kind && a.inserted == b.inserted && a.media == b.media &&
           a.plexity == b.plexity && a.printMode == b.printMode;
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

void Reader::summarise(PageProgram& program)
{
    program.total = ranges_.size();
    if (ranges_.size() <= kMaxTiles) {
        for (Placed& placed : ranges_) program.head.push_back(std::move(placed.range));
        return;
    }
    std::size_t const middleEnd = ranges_.size() - kTilesAtEachEnd;
    for (std::size_t i = 0; i < kTilesAtEachEnd; ++i) program.head.push_back(ranges_[i].range);
    for (std::size_t i = middleEnd; i < ranges_.size(); ++i) program.tail.push_back(ranges_[i].range);

    // Runs of like ranges; when there are too many to list, counts by kind and media.
    std::vector<RangeSummary> runs;
    for (std::size_t i = kTilesAtEachEnd; i < middleEnd;) {
        std::size_t j = i + 1;
        while (j < middleEnd && alike(ranges_[j].range, ranges_[i].range)) ++j;
        if (runs.size() <= kMaxSummaryLines) {
            runs.push_back({i + 1, j, describe(ranges_[i].range, j - i)});
        } else {
            runs.push_back({i + 1, j, std::string()});
        }
        i = j;
    }
    if (runs.size() <= kMaxSummaryLines) {
        for (RangeSummary& run : runs) run.text = rangesText(run.first, run.last) + ": " + run.text;
        program.summary = std::move(runs);
        return;
    }
    std::size_t const first = kTilesAtEachEnd + 1;
    std::size_t const count = middleEnd - kTilesAtEachEnd;
    program.summary.push_back({first, middleEnd,
                               rangesText(first, middleEnd) + ": " +
                                   grouped(static_cast<long long>(count)) + " ranges in " +
                                   grouped(static_cast<long long>(runs.size())) + " runs"});
    struct Tally {
        Range::Kind kind;
        bool inserted;
        std::size_t count;
        std::vector<std::string> media;  // the first few
        bool moreMedia;
    };
    std::vector<Tally> tallies;
    for (std::size_t i = kTilesAtEachEnd; i < middleEnd; ++i) {
        Range const& range = ranges_[i].range;
        auto it = std::find_if(tallies.begin(), tallies.end(), [&](Tally const& t) {
            return t.kind == range.kind && t.inserted == range.inserted;
        });
        if (it == tallies.end()) {
            tallies.push_back({range.kind, range.inserted, 0, {}, false});
            it = tallies.end() - 1;
        }
        ++it->count;
        if (std::find(it->media.begin(), it->media.end(), range.media) == it->media.end()) {
            if (it->media.size() < kMediaPerTally) {
                it->media.push_back(range.media);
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
        for (std::string const& name : tally.media) {
            media += (media.empty() ? "" : ", ") + (name.empty() ? std::string("(no media)") : isolated(name));
        }
        text += ": " + media + (tally.moreMedia ? " and more" : "");
        program.summary.push_back({first, middleEnd, text});
    }
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
