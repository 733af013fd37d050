// What a job preview draws, read from a JDF document: the imposed sheets, the finished product,
// the page program and the legend. Plain values only, so that tests can check what is drawn
// without looking at pixels. Lengths are in points (1/72 inch), as the document gives them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

// An edge or corner of a sheet or product as it is drawn: top is its head.
enum class Edge { Left, Right, Top, Bottom };
enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

struct Size {
    double width = 0;
    double height = 0;
};

// One page cell of a sheet side, in the grid's reading order (column and row from the top
// left). page is the 1-based page number printed into it; 0 leaves the cell empty.
struct Cell {
    int column = 0;
    int row = 0;
    long long page = 0;
    bool turned = false;  // the page stands on its head (turned by 180 degrees)
};

// A layout mark of the Layout resource: where its DeviceMark puts it.
struct Mark {
    enum class Kind { ColorBar, PageNumber, CutMarks, InformationBar };
    Kind kind = Kind::ColorBar;
    std::string position;       // MarkPosition: Top, Bottom, Left, Right ("" for cut marks)
    std::string justification;  // MarkJustification: Left, Center, Right
    std::string label;          // the strip's or bar's name, the page number field's text
};

// One imposed sheet: the body's, or that of a cover or inserted sheet that differs from it.
struct Sheet {
    std::string title;      // "Body", "Front cover, pages 1 to 2", "Inserted sheet (Trailer)"
    std::string mediaName;  // the Media's DescriptiveName
    Size media;             // Media/@Dimension, or the size that sizeNote states
    std::string sizeNote;   // why the size shown is not the media's ("" when it is)
    bool twoSided = false;
    std::string sides;      // the Sides value
    bool blank = false;     // an inserted sheet, printed on neither side
    int columns = 1;
    int rows = 1;
    std::vector<Cell> front;
    std::vector<Cell> back;  // as seen when the sheet is turned over; empty when one-sided
    std::string pagesNote;   // the page count the numbers assume, when the document gives none
    std::vector<std::string> notes;  // rotation, binding edge, creep, image shift, fit policy
    std::vector<Mark> marks;
    std::size_t alike = 0;   // further ranges that have a sheet like this one
};

// A fold or crease line across the flat sheet, schematic: `at` is the fraction of the width
// (vertical lines) or of the height (horizontal lines) from the left or top edge.
struct FoldLine {
    bool vertical = true;
    double at = 0.5;
    bool mountain = false;  // folded away from the viewer; false: towards (valley)
};

// The finished product as the document makes it, and the flat sheet that finishing takes; both
// seen from the front, head at the top.
struct Finishing {
    Size product;             // after folding and trimming
    std::string productNote;  // how that size comes about: "folded", "trimmed", "document size"
    Size flat;                // the sheet before folding: the frame of the folds and creases
    std::string bindingEdge;  // LayoutPreparationParams/@BindingEdge ("" when the document has none)
    Edge binding = Edge::Left;  // that edge of the product (Left when none is named)
    bool folded = false;      // the product is folded; its fold lies on foldEdge
    Edge foldEdge = Edge::Left;
    // Stitching (StitchingParams and the stitching components' orientation).
    std::string stitchType;   // Side, Corner, Saddle; "" when not stitched
    int stitches = 0;
    Edge stitchEdge = Edge::Left;          // Side and Saddle
    Corner stitchCorner = Corner::TopLeft;  // Corner
    // Hole making (HoleMakingParams and the hole making components' orientation).
    std::string holeType;     // "" when not punched
    std::vector<double> holes;  // hole centres along the edge, millimetres from its middle
    Edge holeEdge = Edge::Left;
    // Folding (FoldingParams, oriented by the folding components) and creasing, on the flat sheet.
    std::string foldCatalog;  // "" when not folded
    std::string foldName;     // "Z-fold", "single fold", or why it is not drawn
    std::vector<FoldLine> folds;
    std::string creaseCondition;  // "" when not creased
    std::vector<FoldLine> creases;
    // Cover application: a cover glued to the spine.
    bool glued = false;
    Edge glueEdge = Edge::Left;
    std::vector<std::string> notes;  // trimming, fold order and what else the document says
    // Where the document's settings disagree with each other, in words; the drawing follows
    // the setting that each sentence names first.
    std::vector<std::string> disagreements;
};

// One range of the page program, a tile of the strip.
struct Range {
    enum class Kind { Body, FrontCover, BackCover, Cover };
    Kind kind = Kind::Body;
    bool inserted = false;     // an inserted blank sheet
    std::string sheetUsage;    // of an inserted sheet: Header, Trailer
    std::string pages;         // "1 to 2", "3 to the end", "" when the document gives none
    std::string media;         // the Media's name ("" unknown)
    std::string mediaColour;   // MediaColorNameDetails
    std::string plexity;       // "simplex", "duplex", "" unknown
    std::string printMode;     // the PrintCondition's name
    bool inferred = false;     // a body run between the ranges that the document names
};

// A run of like ranges that the strip summarises.
struct RangeSummary {
    std::size_t first = 0;  // 1-based positions in the page program
    std::size_t last = 0;
    std::string text;       // "99 900 body ranges, Plain 80"
};

struct PageProgram {
    std::size_t total = 0;       // ranges in all
    std::vector<Range> head;     // the first ranges, drawn as tiles
    std::vector<RangeSummary> summary;  // the middle, when there are too many to draw
    std::vector<Range> tail;     // the last ranges, drawn as tiles after the summary
};

struct LegendRow {
    std::string label;
    std::string value;
};

struct PreviewModel {
    std::string title;  // the job's name
    std::vector<LegendRow> legend;
    std::vector<Sheet> sheets;  // the body's first
    std::size_t sheetsNotShown = 0;
    Finishing finishing;
    PageProgram program;
};

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
