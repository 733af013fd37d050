// The preview's reader of a JDF document: what the picture draws, read from the document's
// elements. Its parts live by concern: the document's lookups, the sheets and the legend
// (PreviewReader.cpp), the page program (PageProgramReader.cpp) and the finished product
// (FinishingReader.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Dom.h"
#include "Values.h"
#include "jdfpreview/PreviewModel.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

class Reader {
public:
    explicit Reader(dom::Element const* root);
    PreviewModel read();

private:
    using Element = dom::Element;

    struct Partition {
        std::string_view runIndex;
        Element const* element;
    };
    // A range of the page program, compact: its texts are views of the kept tree and its media
    // the kept element, so that a program of a million ranges holds little more than their
    // pages. The Range that a tile draws is made from it (rangeOf).
    struct Placed {
        Span span;
        Element const* media = nullptr;
        std::string_view sides;
        std::string_view printMode;
        std::string_view sheetUsage;
        Range::Kind kind = Range::Kind::Body;
        bool inserted = false;
        bool inferred = false;
    };
    // The ranges, in one vector that is sized once and ordered and filled in place.
    using Placements = std::vector<Placed>;
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Indexes of like items, handed out in order, each at most once: the first of each key and
    // the next of each item, so that a key costs one entry however many items it has.
    struct Chains {
        std::unordered_map<std::string_view, std::size_t> first;
        std::vector<std::size_t> next;
        void add(std::string_view key, std::size_t item);  // items added last to first
        template <typename Skip>
        std::size_t take(std::string_view key, Skip skip)
        {
            auto it = first.find(key);
            if (it == first.end()) return kNone;
            while (it->second != kNone && skip(it->second)) it->second = next[it->second];
            std::size_t const item = it->second;
            if (item != kNone) it->second = next[item];
            return item;
        }
    };
    struct InsertSheet {
        std::string_view usage;
        std::string_view mediaId;
        bool used = false;
    };
    // The partitions that the page program is read from, and what is matched up among them.
    struct Program {
        std::string covers;                 // the Covers comment
        std::vector<Partition> printing;    // digital printing's: media
        std::vector<Partition> layout;      // layout preparation's: sides, inserted sheets
        std::vector<Partition> modes;       // print condition's: print modes
        std::vector<bool> layoutUsed;       // a layout partition that a range has taken
        Chains layoutByRun;                 // the printed covers' ones
        std::vector<InsertSheet> insertSheets;
        std::size_t backFrom = 0;           // the first printing partition of the back cover
        bool passesKnown = false;           // whether backFrom tells front from back
    };

    // ---- lookups (PreviewReader.cpp) ----
    Element const* resource(char const* name) const { return dom::child(pool_, name); }
    Element const* media(std::string_view id) const;
    std::string comment(char const* name) const;
    // The orientation of a process's input component ("" when it has none).
    std::string componentOrientation(char const* process) const;
    std::string jobName() const;
    Size documentSize(bool& known) const;
    std::vector<Partition> partitions(Element const* resource) const;
    static std::string plexityOf(std::string_view sides);

    // ---- page program (PageProgramReader.cpp) ----
    void readPageProgram();
    static std::string_view mediaIdOf(Element const* element);
    Range rangeOf(Placed const& placed) const;
    static void readLayoutPartitions(Program& program);
    static void findBackCover(Program& program);
    static Range::Kind coverKind(Program const& program, std::size_t i);
    Placements coverRanges(Program& program) const;
    Placed bodyRange(Span const& span) const;
    void addPrintModes(Program const& program, Placements& placed) const;
    static void placeInPageOrder(Placements& placed);
    void placeBodyRuns(Placements placed);
    Placed bodyRun(Span const& span) const;
    static bool alike(Placed const& a, Placed const& b);
    void summarise(PageProgram& program) const;

    // ---- sheets and legend (PreviewReader.cpp) ----
    void readSheets(PreviewModel& model) const;
    Sheet coverSheet(Placed const& placed, Sheet const& body) const;
    void readCells(Sheet& sheet, long long firstPage, long long lastPage = 0) const;
    void readSheetNotes(Sheet& sheet) const;
    void readMarks(std::vector<Mark>& marks) const;
    void readLegend(PreviewModel& model) const;

    // ---- finished product (FinishingReader.cpp) ----
    void readFinishing(Finishing& finishing, Sheet const& body) const;
    void readProductSize(Finishing& finishing, Sheet const& body) const;
    void readFolds(Finishing& finishing, Sheet const& body) const;
    void readTrimming(Finishing& finishing) const;
    void readStitching(Finishing& finishing) const;
    void readHoles(Finishing& finishing) const;
    void readCreases(Finishing& finishing) const;
    void readCoverApplication(Finishing& finishing) const;
    void readDisagreements(Finishing& finishing) const;

    Element const* root_;
    Element const* pool_ = nullptr;
    Element const* links_ = nullptr;
    Element const* layoutPreparation_ = nullptr;
    Element const* digitalPrinting_ = nullptr;
    std::vector<std::string> types_;
    std::unordered_map<std::string_view, Element const*> media_;
    std::unordered_map<std::string, std::string> comments_;
    Element const* jobMediaElement_ = nullptr;
    MediaInfo jobMedia_;
    Placements ranges_;
    long long knownPages_ = 0;
    long long firstBodyPage_ = 1;
    bool allPages_ = false;  // the one range is the body of all pages
};

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
