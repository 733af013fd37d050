// Reads what the preview draws from a JDF document: the layout preparation (sheets, cells,
// page order, creep, image shift), the layout marks, the finishing resources and their
// components' orientations, the page program's partitions and the job's main settings.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "Dom.h"
#include "jdf/Lookup.h"
#include "Format.h"
#include "jdf/JDFStrings.h"
#include "jdf/Read.h"
#include "jdfpreview/Preview.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

using JDF::lookup;
using Names = JDF::JDFStrings;
using dom::Element;

namespace {

// A4 in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.276 and 297 mm gives 841.890. The other
// lengths read from the document are compared with it and shown beside it unconverted, so it has
// to stay in points.
constexpr Size kA4{595.276, 841.890};
// A booklet whose document gives no page count is shown with this many pages.
constexpr long long kNominalBookletPages = 8;
// Sheets drawn besides the body's.
constexpr std::size_t kMaxOtherSheets = 5;
// Up to this many ranges every range is a tile; beyond, the first and last kTilesAtEachEnd
// are tiles and the ranges between them are summarised in at most kMaxSummaryLines lines.
constexpr std::size_t kMaxTiles = 300;
// Twice this number must stay below kMaxTiles: summarise subtracts it from the range count and
// takes what lies between the two ends as the middle, which is then at least 201 ranges long.
constexpr std::size_t kTilesAtEachEnd = 50;
// When the middle is tallied by kind, the headline with the totals takes one of these lines, which
// leaves seven for the tallies.
constexpr std::size_t kMaxSummaryLines = 8;
// Media named per kind of range in a summary of unlike ranges.
constexpr std::size_t kMediaPerTally = 3;

// ---- orientations ----

// A JDF orientation as the matrix "a b c d" of x' = a x + c y, y' = b x + d y (y upwards): how
// a process sees the component. Its inverse is its transpose.
struct OrientationRow {
    std::string_view key;
    int a, b, c, d;
};
// In each row exactly one of a and b is nonzero, and likewise one of c and d, so the frames stay
// parallel to the axes. Rotate90 maps (1, 0) to (0, 1), a quarter turn counter-clockwise. The
// first row has to stay Rotate0, because orientationOf falls back on it.
constexpr OrientationRow kOrientations[] = {
    {"Rotate0", 1, 0, 0, 1},   {"Rotate90", 0, 1, -1, 0}, {"Rotate180", -1, 0, 0, -1},
    {"Rotate270", 0, -1, 1, 0}, {"Flip0", 1, 0, 0, -1},   {"Flip90", 0, 1, 1, 0},
    {"Flip180", -1, 0, 0, 1},  {"Flip270", 0, -1, -1, 0},
};

// A value that the table does not hold counts as Rotate0, which includes the empty text that
// componentOrientation returns for a process without a matching link. The result refers to the
// static table and not to the argument, so it may be kept after a temporary string passed in is
// gone.
OrientationRow const& orientationOf(std::string const& value)
{
    OrientationRow const* row = lookup(kOrientations, std::string_view(value));
    return row != nullptr ? *row : kOrientations[0];
}

// The direction (x', y') of the oriented frame in the component's own frame.
void unorient(OrientationRow const& o, int& x, int& y)
{
    // x and y are both input and output. Without the copies the second assignment would work with
    // the x that the first has already replaced.
    int const ox = x;
    int const oy = y;
    // This is the transposed matrix applied to (ox, oy). For Rotate90 the direction (-1, 0), left
    // as the process sees it, becomes (0, 1), so the component's top edge lies on the process's
    // left.
    x = o.a * ox + o.b * oy;
    y = o.c * ox + o.d * oy;
}

// Expects a direction along one axis, as unorient yields for (-1, 0). x is tested first, so a
// diagonal would be taken for a left or right edge; corners go through upperLeftCornerSeenBy
// instead.
Edge edgeOf(int x, int y)
{
    if (x < 0) return Edge::Left;
    if (x > 0) return Edge::Right;
    return y > 0 ? Edge::Top : Edge::Bottom;
}

// The component's edge that the process sees on its left.
Edge leftEdgeSeenBy(OrientationRow const& o)
{
    int x = -1;
    int y = 0;
    unorient(o, x, y);
    return edgeOf(x, y);
}

// The corner starts as (-1, 1), up and to the left. unorient keeps both coordinates at 1 or -1, so
// the sign tests are never undecided. For Rotate90 it becomes (1, 1), the component's top right
// corner.
Corner upperLeftCornerSeenBy(OrientationRow const& o)
{
    int x = -1;
    int y = 1;
    unorient(o, x, y);
    if (y > 0) return x < 0 ? Corner::TopLeft : Corner::TopRight;
    return x < 0 ? Corner::BottomLeft : Corner::BottomRight;
}

// A line at the fraction `at` across the oriented frame, in the component's frame.
FoldLine unorientLine(OrientationRow const& o, double at, bool mountain)
{
    // The fraction is moved to a range centred on zero, because the orientations turn and mirror
    // about the middle of the sheet.
    double const u = 2 * at - 1;  // -1 at the left of the oriented frame, 1 at its right
    FoldLine line;
    // A flip shows the other face: a mountain fold seen from there is a valley fold.
    line.mountain = (o.a * o.d - o.b * o.c) < 0 ? !mountain : mountain;
    // With a nonzero a, the two x axes are parallel and the line stays vertical, at x = a * u.
    // Rotate180 with a fraction of 0.25 gives u = -0.5, x = 0.5 and a position of 0.75: the same
    // line counted from the other side.
    if (o.a != 0) {
        line.vertical = true;
        line.at = (o.a * u + 1) / 2;
    } else {
        // Here the oriented x axis runs along the component's y axis, so the line lies at y = c *
        // u. y points upwards but the position is counted from the top, hence the minus sign.
        // Rotate90 with 0.25 gives y = 0.5 and a position of 0.25 from the top.
        line.vertical = false;
        line.at = (1 - o.c * u) / 2;  // from the top
    }
    return line;
}

// ---- values ----

std::vector<double> numbers(std::string const& text)
{
    // Reading stops at the first text that is not a number and keeps what came before: "12,5"
    // gives just 12, and a text without a leading number gives an empty list. Callers therefore
    // test the size before they index.
    std::vector<double> values;
    char const* p = text.data();
    char const* const end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        if (p == end) break;
        double value = 0;
        // from_chars ignores the locale and does not skip white space itself, which is why the
        // loop above does. It also accepts "INF" and "-INF", which readSheetNotes relies on for a
        // creep that has a direction but no amount.
        auto const result = std::from_chars(p, end, value);
        if (result.ec != std::errc()) break;
        values.push_back(value);
        // A successful conversion consumes at least one character, so the loop moves forward on
        // each pass and ends.
        p = result.ptr;
    }
    return values;
}

// Splits at spaces alone, and runs of spaces give no empty words. The position of a word matters
// to callers: componentOrientation uses it as the process index, and readCells counts cells by it.
std::vector<std::string> words(std::string const& text)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t const start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Removes the prefix at the very start of the text only; the same characters further on stay. It
// is meant for names that are shown, while comparisons with the document use the full names.
std::string withoutExtensionPrefix(std::string text)
{
    if (text.rfind(JDF::kExtensionPrefix, 0) == 0) text.erase(0, std::string_view(JDF::kExtensionPrefix).size());
    return text;
}

// The value of a GeneralID child with that IDUsage ("" when none).
std::string generalId(Element const* parent, char const* usage)
{
    // The walk does not stop at a match, so a flag keeps the first one. Testing for an empty value
    // instead would let a later child replace a first match whose value is empty.
    std::string value;
    bool found = false;
    dom::forEachChild(
        parent,
        [&](Element const* id) {
            if (!found && dom::attribute(id, Names::atr_IDUsage) == usage) {
                value = dom::attribute(id, Names::atr_IDValue);
                found = true;
            }
        },
        Names::elm_GeneralID);
    return value;
}

// ---- run indexes ----

struct Span {
    bool known = false;
    // Zero-based, as is last when it is not negative. Cell pages and the texts shown are counted
    // from one, so the conversions happen where a span leaves this form.
    long long first = 0;
    long long last = 0;  // negative: counted from the end, -1 is the last page
};

// The pages of a RunIndex's first item.
Span spanOf(std::string const& runIndex)
{
    // The span stays unknown when the text cannot be parsed, has no items, or starts at a page
    // counted from the end. Without the page count such a start cannot be put in order with the
    // others, so callers treat the range as one without pages.
    Span span;
    std::optional<std::vector<JDF::RunRange>> const items = JDF::parseRunIndex(runIndex);
    if (!items || items->empty()) return span;
    span.first = items->front().first;
    span.last = items->front().last;
    span.known = span.first >= 0;
    return span;
}

// Turns the zero-based span into the one-based text that is shown: 0 and 3 become "1 to 4", 0 and
// -1 become "1 to the end", 4 and 4 become "page 5". An unknown span gives an empty text.
std::string pagesText(Span const& span)
{
    if (!span.known) return std::string();
    if (span.last < 0) return grouped(span.first + 1) + " to the end";
    if (span.last == span.first) return "page " + grouped(span.first + 1);
    return grouped(span.first + 1) + " to " + grouped(span.last + 1);
}

// ---- the document ----

struct MediaInfo {
    std::string name;
    std::string colour;
    std::string weight;
    // Meaningful only when hasDimension is set; a media without two positive numbers has no size,
    // and the sheets then fall back on another one.
    Size dimension;
    bool hasDimension = false;
};

// Takes a null element and returns empty information, so that the result of a failed lookup by ID
// can be passed straight in.
MediaInfo mediaInfo(Element const* media)
{
    MediaInfo info;
    if (media == nullptr) return info;
    info.name = dom::attribute(media, Names::atr_DescriptiveName);
    info.colour = dom::attribute(media, Names::atr_MediaColorNameDetails);
    info.weight = dom::attribute(media, Names::atr_Weight);
    std::vector<double> const d = numbers(dom::attribute(media, Names::atr_Dimension));
    if (d.size() >= 2 && d[0] > 0 && d[1] > 0) {
        info.dimension = {d[0], d[1]};
        info.hasDimension = true;
    }
    return info;
}

// Keeps plain pointers into the document's tree and owns none of them, so the document must
// outlive the reader. The constructor checks the document and builds the indexes; read() then
// fills the page program first and derives the sheets, the finishing, the strip and the legend
// from it. It is good for one call of read(), which may move the ranges out.
class Reader {
public:
    explicit Reader(Element const* root) : root_(root)
    {
        // The root is checked before its pools are looked up, so that a wrong document is reported
        // as such and not as one that lacks a ResourcePool. The namespace is added to the message
        // only when it is the namespace that does not match.
        if (!dom::is(root, Names::elm_JDF)) {
            std::string const uri = dom::utf8(root->getNamespaceURI());
            throw PreviewError("not a JDF document: its root element is <" + dom::name(root) + ">" +
                               (dom::isJdf(root) ? std::string()
                                                 : " of the namespace \"" + uri + "\""));
        }
        pool_ = dom::child(root, Names::elm_ResourcePool);
        links_ = dom::child(root, Names::elm_ResourceLinkPool);
        // Must come before the first call of resource(), which searches this pool. The link pool
        // may be missing, and the methods that use it test for that.
        if (pool_ == nullptr) throw PreviewError("the JDF document has no ResourcePool");
        layoutPreparation_ = resource(Names::elm_LayoutPreparationParams);
        if (layoutPreparation_ == nullptr) {
            throw PreviewError("the JDF document has no LayoutPreparationParams: there is no "
                               "layout to draw the sheets from");
        }
        types_ = words(dom::attribute(root, Names::atr_Types));
        // The media are indexed by ID because partitions, inserted sheets and the job refer to
        // them by reference. If two share an ID, the later one is kept.
        dom::forEachChild(
            pool_, [&](Element const* media) { media_[dom::attribute(media, Names::atr_ID)] = media; },
            Names::elm_Media);
        // The document's own settings, such as the covers and the document size, are comments told
        // apart by their Name. The last comment of a name wins.
        dom::forEachChild(
            root,
            [&](Element const* comment) {
                comments_[dom::attribute(comment, Names::atr_Name)] = dom::text(comment);
            },
            Names::elm_Comment);
        digitalPrinting_ = resource(Names::elm_DigitalPrintingParams);
        // Digital printing is optional. Without it, or without a media reference in it, jobMedia_
        // stays empty and the body sheet takes its size from the document or from A4. The media
        // index above must be filled by now.
        if (digitalPrinting_ != nullptr) {
            Element const* ref = dom::child(digitalPrinting_, Names::elm_MediaRef);
            if (ref != nullptr) jobMedia_ = mediaInfo(media(dom::attribute(ref, Names::atr_rRef)));
        }
    }

    PreviewModel read()
    {
        PreviewModel model;
        // Has to run first: it sets ranges_, knownPages_ and firstBodyPage_, from which the sheets
        // get their covers and page numbers.
        readPageProgram();
        model.title = jobName();
        readSheets(model);
        readFinishing(model.finishing);
        // Must stay after readSheets. With few ranges it moves them out of ranges_, and the cover
        // sheets would then be drawn from emptied entries.
        summarise(model.program);
        readLegend(model);
        return model;
    }

private:
    // ---- lookups ----

    Element const* resource(char const* name) const { return dom::child(pool_, name); }

    Element const* media(std::string const& id) const
    {
        auto it = media_.find(id);
        return it == media_.end() ? nullptr : it->second;
    }

    std::string comment(char const* name) const
    {
        auto it = comments_.find(name);
        return it == comments_.end() ? std::string() : it->second;
    }

    // The orientation of a process's input component ("" when it has none).
    std::string componentOrientation(char const* process) const
    {
        // CombinedProcessIndex on a link refers to positions in the Types list. With Types
        // "DigitalPrinting Stitching Folding", Folding is at 2, so the input ComponentLink whose
        // indexes include 2 holds the orientation. If a process is listed twice, its first
        // position is used.
        auto it = std::find(types_.begin(), types_.end(), process);
        if (it == types_.end() || links_ == nullptr) return std::string();
        // A double, because numbers() returns doubles and std::find compares with them. Small
        // whole numbers are exact in a double, so testing for equality works.
        double const index = static_cast<double>(it - types_.begin());
        std::string orientation;
        dom::forEachChild(
            links_,
            [&](Element const* link) {
                // The first orientation that is not empty wins. A matching link without one does
                // not end the search, so a later input link of the same process can still supply
                // it.
                if (!orientation.empty() || dom::attribute(link, Names::atr_Usage) != "Input") return;
                std::vector<double> const indexes =
                    numbers(dom::attribute(link, Names::atr_CombinedProcessIndex));
                if (std::find(indexes.begin(), indexes.end(), index) != indexes.end()) {
                    orientation = dom::attribute(link, Names::atr_Orientation);
                }
            },
            Names::elm_ComponentLink);
        return orientation;
    }

    // The job's own descriptive name comes first, then the customer's name for the job. The result
    // may be empty, and the legend shows a placeholder for that.
    std::string jobName() const
    {
        std::string name = dom::attribute(root_, Names::atr_DescriptiveName);
        if (name.empty()) {
            if (Element const* info = resource(Names::elm_CustomerInfo)) {
                name = dom::attribute(info, Names::atr_CustomerJobName);
            }
        }
        return name;
    }

    // The size comes from a comment that holds two positive numbers. Otherwise the result is A4
    // and known is false, which callers use to tell the reader of the preview that the size is
    // assumed.
    Size documentSize(bool& known) const
    {
        std::vector<double> const d = numbers(comment(Names::ext_DocumentDimension));
        known = d.size() >= 2 && d[0] > 0 && d[1] > 0;
        return known ? Size{d[0], d[1]} : kA4;
    }

    // ---- page program ----

    struct Partition {
        std::string runIndex;
        Element const* element;
    };

    // A partitioned resource holds children of its own element name. Only direct children that
    // carry a RunIndex count, in document order, and a null resource gives an empty list, so
    // optional resources need no test by the caller.
    std::vector<Partition> partitions(Element const* resource) const
    {
        std::vector<Partition> out;
        if (resource == nullptr) return out;
        dom::forEachChild(
            resource,
            [&](Element const* part) {
                if (dom::hasAttribute(part, Names::atr_RunIndex)) {
                    out.push_back({dom::attribute(part, Names::atr_RunIndex), part});
                }
            },
            dom::localName(resource).c_str());
        return out;
    }

    // The name of a two-sided value goes on after "TwoSided" with how the sheet is flipped, so the
    // prefix decides. Any other value that is not empty is simplex, and a missing one stays empty
    // so that it is not shown as a choice.
    static std::string plexityOf(std::string const& sides)
    {
        if (sides.empty()) return std::string();
        return sides.rfind("TwoSided", 0) == 0 ? "duplex" : "simplex";
    }

    // A range of the page program with its pages and media.
    struct Placed {
        Range range;
        Span span;
        std::string mediaId;
        std::string sides;
    };
    // Indexes handed out in order, each at most once; skipped ones stay behind.
    struct Queue {
        std::vector<std::size_t> items;
        std::size_t next = 0;
        template <typename Skip>
        std::size_t take(Skip skip, std::size_t none)
        {
            while (next < items.size() && skip(items[next])) ++next;
            // Returns `none` once the items are used up. Since next only moves forward, a skipped
            // item is not offered again; skip must therefore only reject items that stay unusable,
            // as a sheet does once it is marked used. In return the whole matching takes one pass
            // over each queue.
            return next < items.size() ? items[next++] : none;
        }
    };
    struct InsertSheet {
        std::string usage;
        std::string mediaId;
        // Shared by the two queues in coverRanges: a sheet taken through one of them is passed
        // over by the other.
        bool used = false;
    };
    // The partitions that the page program is read from, and what is matched up among them.
    struct Program {
        std::string covers;                 // the Covers comment
        std::vector<Partition> printing;    // digital printing's: media
        std::vector<Partition> layout;      // layout preparation's: sides, inserted sheets
        std::vector<bool> layoutUsed;       // a layout partition that a range has taken
        std::unordered_map<std::string, Queue> layoutByRun;  // the printed covers' ones
        std::vector<InsertSheet> insertSheets;
        std::size_t backFrom = 0;           // the first printing partition of the back cover
        bool passesKnown = false;           // whether backFrom tells front from back
    };

    // The cover ranges as the partitions of digital printing (media), layout preparation
    // (sides, inserted sheets) and print condition (print modes) give them; the body runs
    // between them; all in page order.
    void readPageProgram()
    {
        Program program;
        program.covers = comment(Names::ext_Covers);
        program.printing = partitions(digitalPrinting_);
        program.layout = partitions(layoutPreparation_);
        // Fills the queues and the inserted sheets that coverRanges takes from, while
        // findBackCover settles which partitions are front and which are back. Both must be done
        // before the ranges are made.
        readLayoutPartitions(program);
        findBackCover(program);
        std::vector<Placed> placed = coverRanges(program);
        // Must run before the sorting: it finds the range of printing partition i at placed[i],
        // which holds only while the ranges stand in the order in which coverRanges made them.
        addPrintModes(program, placed);
        placeInPageOrder(placed);
        placeBodyRuns(std::move(placed));
    }

    // An empty ID stands for no media reference. findBackCover compares these IDs as they are, so
    // partitions that all lack media count as having the same.
    static std::string mediaIdOf(Element const* element)
    {
        Element const* ref = dom::child(element, Names::elm_MediaRef);
        return ref == nullptr ? std::string() : dom::attribute(ref, Names::atr_rRef);
    }

    // The printed cover ranges have a layout partition of their own; the inserted ones share
    // one whose InsertSheets name their media.
    static void readLayoutPartitions(Program& program)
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
                // Marked as taken from the start, so that coverRanges does not add this partition
                // as a printed cover of its own; its inserted sheets become ranges instead.
                program.layoutUsed[i] = true;
            } else {
                // Several partitions can have the same run index, for instance when front and back
                // cover both count from the first page. The queue hands them out in document
                // order, one to each printing partition.
                program.layoutByRun[program.layout[i].runIndex].items.push_back(i);
            }
        }
    }

    // Front and back covers are written in two passes, each with its cover's media: the back
    // pass starts where the media changes or, without media, where the pages start again from
    // the front.
    static void findBackCover(Program& program)
    {
        std::vector<Partition> const& printing = program.printing;
        // The list's size means that no back cover has been found. Both loops below run only while
        // that holds, so the pages are looked at only when the media show no change.
        program.backFrom = printing.size();
        if (program.covers == "FrontBack") {
            for (std::size_t i = 1; i < printing.size() && program.backFrom == printing.size(); ++i) {
                if (mediaIdOf(printing[i].element) != mediaIdOf(printing[0].element)) program.backFrom = i;
            }
            for (std::size_t i = 1; i < printing.size() && program.backFrom == printing.size(); ++i) {
                // With ranges that start at pages 0, 10 and 0, the third starts before the second,
                // so backFrom becomes 2. Spans that are not known are not compared and cannot mark
                // the start of the back cover.
                Span const a = spanOf(printing[i - 1].runIndex);
                Span const b = spanOf(printing[i].runIndex);
                if (a.known && b.known && b.first < a.first) program.backFrom = i;
            }
        }
        program.passesKnown = program.covers == "Front" || program.covers == "Back" ||
                              (program.covers == "FrontBack" && program.backFrom < printing.size());
    }

    // The kind of the cover range of printing partition i.
    static Range::Kind coverKind(Program const& program, std::size_t i)
    {
        if (program.covers == "Front") return Range::Kind::FrontCover;
        if (program.covers == "Back") return Range::Kind::BackCover;
        // Must be tested before backFrom is used. When no back cover was found, backFrom is the
        // number of partitions, and the comparison below would call every range a front cover.
        if (!program.passesKnown) return Range::Kind::Cover;
        return i < program.backFrom ? Range::Kind::FrontCover : Range::Kind::BackCover;
    }

    // The cover ranges: one per printing partition (with its layout partition, or else an
    // inserted sheet, preferably of the same media), then the printed cover ranges that
    // digital printing leaves out and the inserted sheets that no printing partition names.
    std::vector<Placed> coverRanges(Program& program) const
    {
        std::vector<InsertSheet>& sheets = program.insertSheets;
        std::unordered_map<std::string, Queue> sheetsByMedia;
        Queue anySheet;
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            // Each sheet stands in two queues, the one of its media and the one of all sheets, so
            // that a match by media can be tried first and any sheet left over second.
            sheetsByMedia[sheets[i].mediaId].items.push_back(i);
            anySheet.items.push_back(i);
        }
        auto isUsed = [&](std::size_t i) { return sheets[i].used; };
        std::size_t const noLayout = program.layout.size();
        std::vector<Placed> placed;
        placed.reserve(program.printing.size() + sheets.size());
        for (std::size_t i = 0; i < program.printing.size(); ++i) {
            Partition const& printing = program.printing[i];
            Placed entry;
            entry.span = spanOf(printing.runIndex);
            entry.range.kind = coverKind(program, i);
            entry.range.pages = pagesText(entry.span);
            entry.mediaId = mediaIdOf(printing.element);
            // A layout partition belongs to a printing partition when the two run index texts are
            // identical; ranges written differently do not match even if they name the same pages.
            auto it = program.layoutByRun.find(printing.runIndex);
            std::size_t const layout =
                it == program.layoutByRun.end() ? noLayout
                                                : it->second.take([](std::size_t) { return false; }, noLayout);
            if (layout < noLayout) {
                program.layoutUsed[layout] = true;
                entry.sides = dom::attribute(program.layout[layout].element, Names::atr_Sides);
            } else if (!sheets.empty()) {
                // Without a layout partition of its own, a range in a document that has inserted
                // sheets is taken for an inserted one. It stays so even when no sheet is left for
                // it, just without a sheet usage.
                entry.range.inserted = true;
                std::size_t sheet = sheets.size();
                auto same = sheetsByMedia.find(entry.mediaId);
                // With sheets of media A and B, a range on B takes the second sheet from B's
                // queue. A following range on C finds no queue and takes the first sheet from
                // anySheet. After that anySheet passes over the used second sheet and has none
                // left.
                if (same != sheetsByMedia.end()) sheet = same->second.take(isUsed, sheets.size());
                if (sheet == sheets.size()) sheet = anySheet.take(isUsed, sheets.size());
                if (sheet < sheets.size()) {
                    sheets[sheet].used = true;
                    entry.range.sheetUsage = sheets[sheet].usage;
                }
            }
            placed.push_back(std::move(entry));
        }
        // For printed covers that have no printing partition. When there are front and back
        // covers, nothing tells which one they belong to, since backFrom counts printing
        // partitions, so they are shown simply as covers.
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
            // These sheets have no run index, so their span stays unknown, and placeInPageOrder
            // puts them after the ranges with pages.
            Placed entry;
            entry.range.kind = Range::Kind::Cover;
            entry.range.inserted = true;
            entry.range.sheetUsage = sheet.usage;
            entry.mediaId = sheet.mediaId;
            placed.push_back(std::move(entry));
        }
        // Done once at the end for the ranges of all three loops, from the media ID and the Sides
        // value that each has collected. An ID that is not found leaves the media name empty.
        for (Placed& entry : placed) {
            MediaInfo const info = mediaInfo(media(entry.mediaId));
            entry.range.media = info.name;
            entry.range.mediaColour = info.colour;
            entry.range.plexity = plexityOf(entry.sides);
        }
        return placed;
    }

    // A body range of the job's media and sides.
    Placed bodyRange(Span const& span) const
    {
        // The whole job's Sides value, from the layout preparation itself and not from one of its
        // partitions.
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
    void addPrintModes(Program const& program, std::vector<Placed>& placed) const
    {
        // The value is the index in both program.printing and placed. emplace keeps the first
        // partition of a run index, so when two share one, the print mode goes to the first.
        std::unordered_map<std::string, std::size_t> byRun;
        for (std::size_t i = 0; i < program.printing.size(); ++i) byRun.emplace(program.printing[i].runIndex, i);
        for (Partition const& part : partitions(resource(Names::elm_PrintCondition))) {
            std::string const mode = withoutExtensionPrefix(dom::attribute(part.element, Names::atr_Name));
            auto it = byRun.find(part.runIndex);
            if (it != byRun.end()) {
                placed[it->second].range.printMode = mode;
                continue;
            }
            // Starts from the job's media and sides, so a body range with a print mode differs
            // from the inferred body runs just in what the document says about it.
            Placed entry = bodyRange(spanOf(part.runIndex));
            entry.sides.clear();
            entry.range.printMode = mode;
            placed.push_back(std::move(entry));
        }
    }

    // Page order: ranges without pages stand where their cover does.
    static void placeInPageOrder(std::vector<Placed>& placed)
    {
        // -1 comes before page 0 and LLONG_MAX after every page. The stable sort keeps ranges with
        // equal keys in the order in which they were made, which is what keeps several covers
        // without pages in document order.
        auto order = [](Placed const& e) {
            if (e.span.known) return e.span.first;
            return e.range.kind == Range::Kind::FrontCover ? -1LL : LLONG_MAX;
        };
        std::stable_sort(placed.begin(), placed.end(),
                         [&](Placed const& x, Placed const& y) { return order(x) < order(y); });
    }

    // The ranges in page order with the body runs between them: the pages that no range names.
    void placeBodyRuns(std::vector<Placed> placed)
    {
        auto bodyRun = [&](long long first, long long last) {
            Placed run = bodyRange(Span{true, first, last});
            // Marks the run as worked out from the gaps between the ranges, in contrast to a range
            // that the document names.
            run.range.inferred = true;
            return run;
        };
        // Each range can bring at most one body run before it, and one more can follow at the end,
        // hence twice the number plus one.
        ranges_.reserve(placed.size() * 2 + 1);
        long long next = 0;  // the first page not yet in a range; -1 once the end is reached
        for (Placed& entry : placed) {
            bool const trailingCover = !entry.span.known && entry.range.kind != Range::Kind::FrontCover;
            // With covers on pages 0 to 1 and 10 to 11, the first leaves next at 2; the second
            // starts at 10, so a body run from 2 to 9 goes in before it, shown as "3 to 10". A
            // cover without pages that is not a front cover closes the body with a run to the end.
            if (next >= 0 && (entry.span.known ? entry.span.first > next : trailingCover)) {
                ranges_.push_back(bodyRun(next, entry.span.known ? entry.span.first - 1 : -1));
                next = entry.span.known ? entry.span.first : -1;
            }
            if (entry.span.known && next >= 0) {
                // The maximum keeps next from going back when ranges overlap or one lies inside
                // another, which would add pages to the body that are already covered. A range
                // that runs to the end leaves nothing for later body runs.
                next = entry.span.last < 0 ? -1 : std::max(next, entry.span.last + 1);
            }
            if (entry.span.known) {
                // A range to the end has a last page of -1, so its first page is what counts: 4 to
                // the end proves at least 5 pages.
                knownPages_ = std::max(knownPages_, std::max(entry.span.first, entry.span.last) + 1);
            }
            ranges_.push_back(std::move(entry));
        }
        // A front cover is followed by the body; without any range the body is all pages.
        if (next >= 0 && (ranges_.empty() || ranges_.back().range.kind == Range::Kind::FrontCover)) {
            ranges_.push_back(bodyRun(next, -1));
        }
        // next can still be 0 with a single range only when no range was named at all; a named one
        // would have moved it or brought a body run along.
        if (ranges_.size() == 1 && next == 0) ranges_[0].range.pages = "all pages";

        // The body's first sheet starts after the front cover's pages.
        for (Placed const& range : ranges_) {
            if (range.range.kind == Range::Kind::Body) break;
            // The last page is zero-based and the result one-based, so 2 is added: after a front
            // cover on pages 0 to 1 the body starts with page 3. The walk stops at the first body
            // range, which keeps the back cover out of it.
            if (range.span.known && range.span.last >= 0) firstBodyPage_ = range.span.last + 2;
        }
    }

    // ---- sheets ----

    void readSheets(PreviewModel& model) const
    {
        Element const* lpp = layoutPreparation_;
        Sheet body;
        body.title = "Body";
        bool documentKnown = false;
        Size const document = documentSize(documentKnown);
        body.mediaName = jobMedia_.name;
        if (jobMedia_.hasDimension) {
            // The size of the sheet is the media's, else the document's, else A4. The last two
            // come with a note, since the sheet is then only as large as an assumption.
            body.media = jobMedia_.dimension;
        } else {
            body.media = document;
            body.sizeNote = documentKnown ? "no media size: the document's page size is shown"
                                          : "no media size: A4 is shown";
        }
        body.sides = dom::attribute(lpp, Names::atr_Sides);
        body.twoSided = body.sides.rfind("TwoSided", 0) == 0;

        std::vector<double> const numberUp = numbers(dom::attribute(lpp, Names::atr_NumberUp));
        // Both numbers must lie between 1 and 64; otherwise the sheet keeps the grid it was
        // created with. The limits also make the conversion to int well defined and bound the
        // number of cells.
        if (numberUp.size() >= 2 && numberUp[0] >= 1 && numberUp[1] >= 1 && numberUp[0] <= 64 &&
            numberUp[1] <= 64) {
            body.columns = static_cast<int>(numberUp[0]);
            body.rows = static_cast<int>(numberUp[1]);
        }
        // Needs the grid and twoSided, so both must be set by now.
        readCells(body, firstBodyPage_);
        readSheetNotes(body);
        readMarks(body.marks);
        model.sheets.push_back(body);

        // One sheet for each kind of cover or inserted sheet that differs from the others.
        std::vector<std::string> keys;
        for (Placed const& placed : ranges_) {
            Range const& range = placed.range;
            if (range.kind == Range::Kind::Body) continue;
            // The pages are not part of the key, so covers that differ only in their pages share
            // one drawn sheet. The line breaks keep neighbouring parts from running together into
            // an equal key.
            std::string const key = std::to_string(static_cast<int>(range.kind)) + "\n" +
                                    (range.inserted ? "i" : "p") + range.sheetUsage + "\n" +
                                    range.media + "\n" + range.plexity;
            auto it = std::find(keys.begin(), keys.end(), key);
            if (it != keys.end()) {
                // keys has no entry for the body, which is sheets[0], so key 0 belongs to
                // sheets[1]. For a kind beyond the limit the index is past the end, and its
                // repeats are not counted.
                std::size_t const index = static_cast<std::size_t>(it - keys.begin()) + 1;
                if (index < model.sheets.size()) ++model.sheets[index].alike;
                continue;
            }
            // Recorded before the limit is tested, so that sheetsNotShown counts the kinds left
            // out and not each of their ranges.
            keys.push_back(key);
            // The body is in the list too, so "greater than" allows the body and kMaxOtherSheets
            // others.
            if (model.sheets.size() > kMaxOtherSheets) {
                ++model.sheetsNotShown;
                continue;
            }
            model.sheets.push_back(coverSheet(placed, body));
        }
    }

    Sheet coverSheet(Placed const& placed, Sheet const& body) const
    {
        Range const& range = placed.range;
        // Starts as a copy of the body for its grid, its marks and, if the cover's media has no
        // size, its size together with the note on it. What does not hold for a cover is cleared
        // or replaced below.
        Sheet sheet = body;
        sheet.notes.clear();
        sheet.alike = 0;
        std::string const kind = range.kind == Range::Kind::FrontCover  ? "Front cover"
                                 : range.kind == Range::Kind::BackCover ? "Back cover"
                                                                        : "Cover";
        if (range.inserted) {
            sheet.title = kind + ": inserted sheet" +
                          (range.sheetUsage.empty() ? std::string() : " (" + range.sheetUsage + ")");
            // An inserted sheet is shown without print: no sides, no marks, and below no cells.
            sheet.blank = true;
            sheet.twoSided = false;
            sheet.sides.clear();
            sheet.marks.clear();
        } else {
            sheet.title = kind + (range.pages.empty() ? std::string() : ", " + range.pages);
            sheet.sides = placed.sides;
            sheet.twoSided = placed.sides.rfind("TwoSided", 0) == 0;
        }
        sheet.mediaName = range.media;
        MediaInfo const info = mediaInfo(media(placed.mediaId));
        if (info.hasDimension) {
            sheet.media = info.dimension;
            sheet.sizeNote.clear();
        }
        // readCells appends, so the cells copied from the body have to go first or the cover would
        // show both. The same goes for the body's note on assumed pages.
        sheet.front.clear();
        sheet.back.clear();
        sheet.pagesNote.clear();
        if (!sheet.blank) {
            Span const& span = placed.span;
            // Converts the span to one-based pages: 0 to 3 becomes 1 and 4. A last page of 0 means
            // no limit, for a range to the end or without known pages.
            readCells(sheet, span.known ? span.first + 1 : 1,
                      span.known && span.last >= 0 ? span.last + 1 : 0);
        }
        return sheet;
    }

    // Pages are one-based. firstPage and lastPage matter only for sheets that are not saddle
    // stitched; in a booklet the position in the signature gives the page. Cells are added to
    // front and back in rows from the first, left to right.
    void readCells(Sheet& sheet, long long firstPage, long long lastPage = 0) const
    {
        Element const* lpp = layoutPreparation_;
        int const columns = sheet.columns;
        int const rows = sheet.rows;
        std::vector<double> const step = numbers(dom::attribute(lpp, Names::atr_StepRepeat));
        int stepX = 1;
        int stepY = 1;
        if (step.size() >= 2 && step[0] >= 1 && step[1] >= 1) {
            // Step and repeat puts the same page in neighbouring cells. In a grid of 4 by 2 with
            // steps 2 and 1 there are 2 distinct columns and 2 distinct rows, so 4 pages on a
            // side. The steps are kept within the grid, so neither division below can come to
            // nothing but by rounding.
            stepX = std::min(columns, static_cast<int>(step[0]));
            stepY = std::min(rows, static_cast<int>(step[1]));
        }
        int const distinctColumns = std::max(1, columns / stepX);
        int const distinctRows = std::max(1, rows / stepY);
        long long const perSide = static_cast<long long>(distinctColumns) * distinctRows;

        // Cells turned by 180 degrees: the whole sheet, odd or even columns, or by turns.
        bool const rotate180 = dom::attribute(lpp, Names::atr_Rotate) == "Rotate180";
        std::string const turnedColumns = generalId(lpp, Names::ext_StepRepeatRotate180);
        std::vector<std::string> const cellRotate = words(dom::attribute(lpp, Names::ext_CellRotate));
        // Each setting that applies turns the cell once more, so two of them cancel out. Columns
        // are named counting from one, so the odd ones have even indexes here. The CellRotate
        // words repeat over the grid: "Rotate0 Rotate180" on four cells turns the second and the
        // fourth.
        auto turned = [&](int column, int index) {
            bool t = rotate180;
            if (turnedColumns == "OddColumns" && column % 2 == 0) t = !t;
            if (turnedColumns == "EvenColumns" && column % 2 == 1) t = !t;
            if (!cellRotate.empty() && cellRotate[static_cast<std::size_t>(index) % cellRotate.size()] == "Rotate180") {
                t = !t;
            }
            return t;
        };

        bool const saddle = dom::attribute(lpp, Names::atr_PageDistributionScheme) == "Saddle";
        std::string const binding = dom::attribute(lpp, Names::atr_BindingEdge);
        long long pages = 0;
        if (saddle) {
            // A folded sheet carries four pages, so the count is rounded up to a multiple of four:
            // 10 known pages make a booklet of 12, with the last ones left over.
            pages = knownPages_ > 0 ? (knownPages_ + 3) / 4 * 4 : kNominalBookletPages;
            if (knownPages_ == 0) {
                sheet.pagesNote = grouped(pages) + " pages assumed: the document does not say how many";
            }
        }
        auto pageAt = [&](int column, int row, bool back) -> long long {
            long long page = 0;
            if (saddle) {
                // A folded sheet holds pairs of pages; pair k of the grid is the k-th sheet of
                // the signature, from the outside in.
                int const index = row * columns + column;
                // In a single column the two pages of a folded sheet lie one above the other, so
                // the pairs are formed along the rows.
                bool const acrossRows = columns == 1 && rows >= 2;
                int const pair = acrossRows ? row / 2 : index / 2;
                int const inPair = acrossRows ? row % 2 : column % 2;
                // With 8 pages, pair 0 has 8 and 1 on the front and 2 and 7 on the back; pair 1
                // has 6 and 3, then 4 and 5. Front and back pages of a leaf thus lie behind each
                // other when the sheet is turned.
                long long const outer = pages - 2 * pair;  // the highest page of the pair
                long long const inner = 2 * pair + 1;
                long long left = back ? inner + 1 : outer;
                long long right = back ? outer - 1 : inner;
                // Bound on the right (or at the bottom), the pages of each pair swap sides.
                if (binding == "Right" || binding == "Bottom") std::swap(left, right);
                page = inPair == 0 ? left : right;
                // A page outside the booklet leaves the cell with page 0, which stands for no
                // page.
                if (page < 1 || page > pages) page = 0;
            } else {
                // Integer division gives the repeated cells one index. In the grid of 4 by 2 with
                // steps 2 and 1, column 3 of row 1 has index 1 * 2 + 1 = 3.
                long long const index = static_cast<long long>(row / stepY) * distinctColumns + column / stepX;
                // The back goes on where the front ends: with two pages on a side and a first page
                // of 3, the front holds 3 and 4 and the back 5 and 6.
                page = firstPage + (back ? perSide : 0) + index;
                if (lastPage > 0 && page > lastPage) page = 0;
            }
            return page;
        };
        for (int side = 0; side < (sheet.twoSided ? 2 : 1); ++side) {
            std::vector<Cell>& cells = side == 0 ? sheet.front : sheet.back;
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    Cell cell;
                    cell.column = column;
                    cell.row = row;
                    cell.page = pageAt(column, row, side == 1);
                    cell.turned = turned(column, row * columns + column);
                    cells.push_back(cell);
                }
            }
        }
    }

    void readSheetNotes(Sheet& sheet) const
    {
        Element const* lpp = layoutPreparation_;
        auto add = [&](std::string note) { sheet.notes.push_back(std::move(note)); };
        std::string const rotate = dom::attribute(lpp, Names::atr_Rotate);
        if (rotate == "Rotate180") add("every cell turned (Rotate180)");
        std::string const binding = dom::attribute(lpp, Names::atr_BindingEdge);
        if (!binding.empty()) add("binding edge " + binding);
        std::string const scheme = dom::attribute(lpp, Names::atr_PageDistributionScheme);
        if (!scheme.empty()) {
            add(scheme + " page order, fold " + dom::attribute(lpp, Names::atr_FoldCatalog));
        }
        std::vector<double> const creep = numbers(dom::attribute(lpp, Names::atr_CreepValue));
        if (!creep.empty()) {
            std::string text = "creep ";
            // An infinite creep gives only the direction, so its sign is put into words;
            // millimetres would have no amount to show.
            if (std::isinf(creep[0])) {
                text += creep[0] > 0 ? "outwards (positive)" : "inwards (negative)";
            } else {
                text += millimetres(creep[0]) + " mm";
            }
            std::string const steps = dom::attribute(lpp, Names::atr_HorizontalCreep);
            if (!steps.empty()) text += ", steps " + steps;
            add(text);
        }
        if (Element const* cell = dom::child(lpp, Names::elm_PageCell)) {
            if (Element const* shift = dom::child(cell, Names::elm_ImageShift)) {
                std::string const x = dom::attribute(shift, Names::atr_PositionX);
                std::string const y = dom::attribute(shift, Names::atr_PositionY);
                // Centring in both directions is passed over as nothing worth a note, as is a
                // shift element that gives no position.
                if (!(x == "Center" && y == "Center") && !(x.empty() && y.empty())) {
                    add("image position " + x + " / " + y);
                }
                std::vector<double> const front = numbers(dom::attribute(shift, Names::atr_ShiftFront));
                std::vector<double> const back = numbers(dom::attribute(shift, Names::atr_ShiftBack));
                // The shift is noted only when both faces have both values, so the text can index
                // the two lists.
                if (front.size() >= 2 && back.size() >= 2) {
                    add("image shift front " + millimetres(front[0]) + " / " + millimetres(front[1]) +
                        " mm, back " + millimetres(back[0]) + " / " + millimetres(back[1]) + " mm");
                }
            }
        }
        if (Element const* fit = dom::child(lpp, Names::elm_FitPolicy)) {
            add("fit policy " + dom::attribute(fit, Names::atr_SizePolicy));
        }
        std::string const direction = dom::attribute(lpp, Names::atr_PresentationDirection);
        // The name of the attribute serves as a value here: a direction that merely refers to the
        // fold catalogue adds nothing of its own.
        if (!direction.empty() && direction != Names::atr_FoldCatalog) add("presentation " + direction);
    }

    void readMarks(std::vector<Mark>& marks) const
    {
        Element const* layout = resource(Names::elm_Layout);
        if (layout == nullptr) return;
        dom::forEachChild(
            layout,
            [&](Element const* object) {
                // The position is read before the kind is known, since it is given the same way
                // for each of them. An object that is none of the kinds below is dropped by the
                // return and leaves no mark.
                Mark mark;
                if (Element const* device = dom::child(object, Names::elm_DeviceMark)) {
                    mark.position = dom::attribute(device, Names::atr_MarkPosition);
                    mark.justification = dom::attribute(device, Names::atr_MarkJustification);
                }
                if (Element const* strip = dom::child(object, Names::elm_ColorControlStrip)) {
                    mark.kind = Mark::Kind::ColorBar;
                    mark.label = dom::attribute(strip, Names::atr_DescriptiveName);
                } else if (Element const* field = dom::child(object, Names::elm_JobField)) {
                    std::string const number = generalId(field, Names::ext_PageNumber);
                    // A job field is a page number if it carries one, or if it has no name that
                    // could be shown as an information bar. The label is then put together from
                    // prefix, number and suffix, parts of which may be empty.
                    if (!number.empty() || dom::attribute(field, Names::atr_DescriptiveName).empty()) {
                        mark.kind = Mark::Kind::PageNumber;
                        mark.label = generalId(field, Names::ext_Prefix) + number + generalId(field, Names::ext_Suffix);
                    } else {
                        mark.kind = Mark::Kind::InformationBar;
                        mark.label = dom::attribute(field, Names::atr_DescriptiveName);
                    }
                } else if (dom::child(object, Names::elm_CutMark) != nullptr) {
                    mark.kind = Mark::Kind::CutMarks;
                } else {
                    return;
                }
                marks.push_back(mark);
            },
            Names::elm_MarkObject);
    }

    // ---- finishing ----

    void readFinishing(Finishing& finishing) const;
    // Not const, unlike its neighbours, because it may move the ranges into the program.
    void summarise(PageProgram& program);
    void readLegend(PreviewModel& model) const;

    Element const* root_;
    Element const* pool_ = nullptr;
    Element const* links_ = nullptr;
    Element const* layoutPreparation_ = nullptr;
    Element const* digitalPrinting_ = nullptr;
    // In the document's order, which must be kept: the position of a name is the index that the
    // component links refer to.
    std::vector<std::string> types_;
    std::unordered_map<std::string, Element const*> media_;
    std::unordered_map<std::string, std::string> comments_;
    MediaInfo jobMedia_;
    // The page program in page order, with the body runs filled in. placeBodyRuns writes it and
    // summarise may empty its entries.
    std::vector<Placed> ranges_;
    // The highest page count that the ranges prove; 0 means that no range has known pages, and
    // readCells then assumes a nominal booklet.
    long long knownPages_ = 0;
    long long firstBodyPage_ = 1;
};


// ---- finishing ----

namespace {

// The fold catalogue, schematically: the fold lines of each fold across the sheet as the
// folder sees it, at fractions of its width, in the order they are made.
struct FoldSpec {
    // Counted from the left of the oriented sheet, 0 to 1; unorientLine brings it into the
    // component's frame.
    double at;
    bool mountain;
};
struct FoldRow {
    std::string_view key;
    char const* name;
    // The number of entries of lines in use. The rest are zero-filled and would otherwise be drawn
    // as folds along the edge.
    std::size_t count;
    FoldSpec lines[3];
};
constexpr FoldRow kFolds[] = {
    {"F4-1", "single fold", 1, {{0.5, false}}},
    {"F6-1", "letter fold", 2, {{2.0 / 3, false}, {1.0 / 3, false}}},
    {"F6-4", "gate fold", 2, {{0.25, false}, {0.75, false}}},
    {"F6-7", "Z-fold", 2, {{1.0 / 3, false}, {2.0 / 3, true}}},
    {"F8-2", "double parallel fold", 3, {{0.5, false}, {0.25, true}, {0.75, true}}},
    {"F8-4", "accordion fold", 3, {{0.25, false}, {0.5, true}, {0.75, false}}},
};

// Hole patterns: the centres of the holes along the edge, in millimetres from its middle.
struct HoleRow {
    std::string_view key;
    // Needed because unused centres are zero too, and 0 is a genuine position: the middle hole of
    // the pattern with three.
    std::size_t count;
    double centres[4];
};
constexpr HoleRow kHoles[] = {
    {"R2-generic", 2, {-40, 40}},
    {"R3-generic", 3, {-108, 0, 108}},
    {"R4-generic", 4, {-120, -40, 40, 120}},
    {"S-generic", 4, {-56, -35, 35, 56}},
};

// Hands back the lines and sets name in each case. For a catalogue entry that the table lacks, the
// list is empty and the name says that the fold is not drawn, so a fold is still reported to
// whoever looks at the preview.
std::vector<FoldLine> foldLines(std::string const& catalog, OrientationRow const& orientation,
                                std::string& name)
{
    std::vector<FoldLine> lines;
    FoldRow const* row = lookup(kFolds, std::string_view(catalog));
    if (row == nullptr) {
        name = "fold " + catalog + " (not drawn)";
        return lines;
    }
    name = row->name;
    for (std::size_t i = 0; i < row->count; ++i) {
        lines.push_back(unorientLine(orientation, row->lines[i].at, row->lines[i].mountain));
    }
    return lines;
}

}  // namespace

void Reader::readFinishing(Finishing& finishing) const
{
    bool documentKnown = false;
    Size const document = documentSize(documentKnown);
    finishing.product = document;
    finishing.productNote = documentKnown ? "document size" : "A4 (the document gives no size)";
    if (Element const* trim = resource(Names::elm_TrimmingParams)) {
        std::vector<double> const width = numbers(dom::attribute(trim, Names::atr_Width));
        std::vector<double> const height = numbers(dom::attribute(trim, Names::atr_Height));
        // The height counts only along with a usable width. With a width alone, the product keeps
        // the document's height, and the note says "trimmed" either way.
        if (!width.empty() && width[0] > 0) {
            finishing.product.width = width[0];
            finishing.productNote = "trimmed";
            if (!height.empty() && height[0] > 0) finishing.product.height = height[0];
        }
        std::string const cutWidth = generalId(trim, Names::ext_CutWidth);
        if (!cutWidth.empty()) {
            std::string const cutHeight = generalId(trim, Names::ext_CutHeight);
            std::vector<double> const w = numbers(cutWidth);
            std::vector<double> const h = numbers(cutHeight);
            // A cut width that does not read as a number is shown as it was written; a height that
            // does not is left out.
            finishing.notes.push_back("cut to " + (w.empty() ? cutWidth : millimetres(w[0])) +
                                      (h.empty() ? std::string() : " \u00d7 " + millimetres(h[0])) + " mm");
        }
        if (dom::attribute(trim, Names::atr_NoOp) == Names::atr_true) {
            finishing.notes.push_back("trimming: no operation");
        }
        std::string const policy = dom::attribute(trim, Names::atr_SettingsPolicy);
        if (!policy.empty()) finishing.notes.push_back("trimming " + policy);
    }

    if (Element const* stitching = resource(Names::elm_StitchingParams)) {
        std::string const type = dom::attribute(stitching, Names::atr_StitchType);
        std::vector<double> const count = numbers(dom::attribute(stitching, Names::atr_NumberOfStitches));
        // Clamped before the conversion, so a huge number in the document neither overflows the
        // int nor fills the drawing: 100 is shown as 16, and a negative count becomes 0 and ends
        // up in the note below.
        int const stitches = count.empty() ? 0 : static_cast<int>(std::clamp(count[0], 0.0, 16.0));
        if (!type.empty() && stitches > 0) {
            OrientationRow const& o = orientationOf(componentOrientation("Stitching"));
            finishing.stitchType = type;
            finishing.stitches = stitches;
            // Edge and corner are both set, whatever the type. For a component turned by Rotate90
            // they are the top edge and the top right corner.
            finishing.stitchEdge = leftEdgeSeenBy(o);
            finishing.stitchCorner = upperLeftCornerSeenBy(o);
            if (type == "Saddle") {
                // Saddle stitches sit in the fold, which is the booklet's spine.
                std::string const binding = dom::attribute(layoutPreparation_, Names::atr_BindingEdge);
                finishing.stitchEdge = binding == "Right"    ? Edge::Right
                                       : binding == "Top"    ? Edge::Top
                                       : binding == "Bottom" ? Edge::Bottom
                                                             : Edge::Left;
            }
        } else if (!type.empty()) {
            finishing.notes.push_back("stitching: no stitches");
        }
    }

    if (Element const* holes = resource(Names::elm_HoleMakingParams)) {
        finishing.holeType = dom::attribute(holes, Names::atr_HoleType);
        finishing.holeEdge = leftEdgeSeenBy(orientationOf(componentOrientation("HoleMaking")));
        // Only the positions depend on the table. A pattern that it lacks still has its type and
        // edge recorded, with no centres filled in here.
        if (HoleRow const* row = lookup(kHoles, std::string_view(finishing.holeType))) {
            finishing.holes.assign(row->centres, row->centres + row->count);
        }
    }

    if (Element const* folding = resource(Names::elm_FoldingParams)) {
        finishing.foldCatalog = dom::attribute(folding, Names::atr_FoldCatalog);
        if (!finishing.foldCatalog.empty()) {
            OrientationRow const& o = orientationOf(componentOrientation("Folding"));
            // The name of the fold is set by the same call, also for a catalogue entry that cannot
            // be drawn.
            finishing.folds = foldLines(finishing.foldCatalog, o, finishing.foldName);
        } else if (dom::attribute(folding, Names::atr_NoOp) == Names::atr_true) {
            finishing.notes.push_back("folding: no fold");
        }
        if (generalId(folding, Names::ext_ZFoldLargeSheetsOnly) == Names::atr_true) {
            finishing.notes.push_back("Z-fold on large sheets only");
        }
    }
    std::string const order = dom::attribute(layoutPreparation_, Names::atr_FinishingOrder);
    if (!order.empty()) finishing.notes.push_back("finishing order " + order);

    if (Element const* creasing = resource(Names::elm_CreasingParams)) {
        std::string const catalog = generalId(creasing, Names::ext_FoldCatalog);
        std::string condition = generalId(creasing, Names::ext_CreaseCondition);
        finishing.creaseCondition = condition.empty() ? "creased" : condition;
        // foldLines has to put the name somewhere, and finishing.foldName belongs to the actual
        // fold and must not be overwritten.
        std::string name;
        // The creases prepare the folds: the folder's orientation places them.
        finishing.creases =
            foldLines(catalog, orientationOf(componentOrientation("Folding")), name);
    }

    // The presence of the parameters is enough for a glued cover; the edge comes from the
    // orientation of the component that goes into the process.
    if (resource(Names::elm_CoverApplicationParams) != nullptr) {
        finishing.glued = true;
        finishing.glueEdge = leftEdgeSeenBy(orientationOf(componentOrientation("CoverApplication")));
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
    // The row is used without a test for null, so a new kind of range needs a row in kKindNames
    // before it gets here.
    KindName const* row = lookup(kKindNames, kind);
    return plural ? row->many : row->one;
}

// Compares what describe puts into the text, so one description fits a whole run. Pages, media
// colour and sheet usage may differ within it.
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
        // Moves the ranges out, after which ranges_ still has its size but no longer its contents.
        for (Placed& placed : ranges_) program.head.push_back(std::move(placed.range));
        return;
    }
    // Cannot wrap around, since there are more than kMaxTiles ranges here. With 400 ranges the
    // middle goes from index 50 up to, but not including, 350.
    std::size_t const middleEnd = ranges_.size() - kTilesAtEachEnd;
    for (std::size_t i = 0; i < kTilesAtEachEnd; ++i) program.head.push_back(ranges_[i].range);
    for (std::size_t i = middleEnd; i < ranges_.size(); ++i) program.tail.push_back(ranges_[i].range);

    // Runs of like ranges; when there are too many to list, counts by kind and media.
    std::vector<RangeSummary> runs;
    for (std::size_t i = kTilesAtEachEnd; i < middleEnd;) {
        std::size_t j = i + 1;
        while (j < middleEnd && alike(ranges_[j].range, ranges_[i].range)) ++j;
        // Once there are more runs than lines, the texts are not used and only the number of runs
        // matters, so describing the rest is saved. The indexes i and j, from zero and with j
        // excluded, become first and last from one: 50 and 60 are ranges 51 to 60.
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
    // The headline over the whole middle: for 400 ranges it begins "ranges 51 to 350: 300 ranges
    // in", followed by the number of runs.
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
            // Adding an entry can move the list's storage, which makes the old iterator invalid,
            // so it is set again before the count goes up.
            it = tallies.end() - 1;
        }
        ++it->count;
        if (std::find(it->media.begin(), it->media.end(), range.media) == it->media.end()) {
            // Names beyond the first few are not kept, only the fact that there are more, so the
            // line stays short however many media the ranges use.
            if (it->media.size() < kMediaPerTally) {
                it->media.push_back(range.media);
            } else {
                it->moreMedia = true;
            }
        }
    }
    for (Tally const& tally : tallies) {
        // The headline is in the list already. Four kinds, printed or inserted, could give eight
        // tallies, one more than there is room for; the kinds that occur first are the ones
        // listed.
        if (program.summary.size() >= kMaxSummaryLines) break;
        std::string text = grouped(static_cast<long long>(tally.count)) + " " +
                           kindName(tally.kind, tally.count != 1);
        if (tally.inserted) text += ", inserted sheets";
        std::string media;
        for (std::string const& name : tally.media) {
            media += (media.empty() ? "" : ", ") + (name.empty() ? std::string("(no media)") : isolated(name));
        }
        text += ": " + media + (tally.moreMedia ? " and more" : "");
        // A tally gathers ranges from all over the middle, so its line carries the bounds of the
        // whole middle and not those of a run.
        program.summary.push_back({first, middleEnd, text});
    }
}

// ---- legend ----

void Reader::readLegend(PreviewModel& model) const
{
    auto add = [&](char const* label, std::string value) {
        model.legend.push_back({label, std::move(value)});
    };
    add("Job", model.title.empty() ? std::string("(no name)") : model.title);

    std::string runLength = "1 copy";
    if (links_ != nullptr) {
        // The amount stands on the link and the component type on the resource, so the IDs of the
        // final products are collected first and the links then matched by reference. Without such
        // a link the run length stays at one copy; with several, the last one counts.
        std::vector<std::string> finalProducts;
        dom::forEachChild(
            pool_,
            [&](Element const* c) {
                if (dom::attribute(c, Names::atr_ComponentType) == "FinalProduct") {
                    finalProducts.push_back(dom::attribute(c, Names::atr_ID));
                }
            },
            Names::elm_Component);
        dom::forEachChild(
            links_,
            [&](Element const* link) {
                std::string const ref = dom::attribute(link, Names::atr_rRef);
                std::vector<double> const amount = numbers(dom::attribute(link, Names::atr_Amount));
                if (!amount.empty() &&
                    std::find(finalProducts.begin(), finalProducts.end(), ref) != finalProducts.end()) {
                    auto const copies = static_cast<long long>(amount[0]);
                    runLength = grouped(copies) + (copies == 1 ? " copy" : " copies");
                }
            },
            Names::elm_ComponentLink);
    }
    add("Run length", runLength);

    // "(no name)" is for a media that is referred to but has no name; a job without a media
    // reference is shown as "not named" below, whatever has been put together here.
    std::string media = jobMedia_.name.empty() ? std::string("(no name)") : isolated(jobMedia_.name);
    if (jobMedia_.hasDimension) media += ", " + sizeText(jobMedia_.dimension.width, jobMedia_.dimension.height);
    if (!jobMedia_.weight.empty()) media += ", " + isolated(jobMedia_.weight) + " g/m\u00b2";
    if (!jobMedia_.colour.empty()) media += ", " + isolated(jobMedia_.colour);
    add("Media", digitalPrinting_ != nullptr && dom::child(digitalPrinting_, Names::elm_MediaRef) != nullptr
                     ? media
                     : std::string("not named"));

    std::string const sides = dom::attribute(layoutPreparation_, Names::atr_Sides);
    add("Plexity", sides.empty() ? std::string("not given")
                                 : plexityOf(sides) + " (" + sides + ")");
    std::string bin = digitalPrinting_ == nullptr ? std::string()
                                                  : dom::attribute(digitalPrinting_, Names::atr_OutputBin);
    add("Output bin", bin.empty() ? std::string("the printer's choice") : bin);
    std::string mailbox = "not used";
    if (Element const* details = resource(Names::ext_MailboxDetails)) {
        if (dom::attribute(details, Names::atr_UseMailbox) == Names::atr_true) {
            std::string const name = dom::attribute(details, Names::atr_BoxName);
            mailbox = name.empty() ? std::string("used") : name;
        }
    }
    add("Mailbox", mailbox);
    std::string const covers = comment(Names::ext_Covers);
    // Added only when the document has the comment, unlike most other lines, which show a fallback
    // text instead.
    if (!covers.empty()) add("Covers", covers);
    std::string chain;
    // Follows the order of Types, which is the order of the processes in the job.
    for (std::string const& type : types_) chain += (chain.empty() ? "" : " \u2192 ") + withoutExtensionPrefix(type);
    add("Processes", chain.empty() ? std::string("none") : chain);
}

}  // namespace

PreviewModel readPreviewModel(std::string const& documentText)
{
    try {
        // The document must live until read() has returned, because the reader works with pointers
        // into its tree.
        dom::Document document(documentText);
        return Reader(document.root()).read();
    } catch (std::exception const&) {
        // Standard exceptions, the reader's own errors among those that derive from them, pass
        // through unchanged. This handler has to stand before the general one, which would
        // otherwise catch them as well.
        throw;
    } catch (...) {
        // Xerces' own exceptions from the DOM: its out-of-memory as std::bad_alloc, any other
        // as the document's error, never past the library.
        try {
            // Works on the exception being handled, so it must be called from inside this handler.
            // The inner catch turns only a read error into a PreviewError; an out-of-memory error
            // goes on to the caller as it is.
            JDF::rethrowAsReadError();
        } catch (JDF::ReadError const& e) {
            throw PreviewError(std::string("cannot read the document: ") + e.what());
        }
    }
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
