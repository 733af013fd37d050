// Paints a preview model with cairo and pango: the legend, the imposed sheets, the finished
// product and the page program strip, on one canvas that is written as SVG, PNG or PDF.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "jdf/Lookup.h"
#include "jdf/Text.h"
#include "jdf/TimeStamp.h"
#include "Format.h"
#include "jdfpreview/Preview.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

using JDF::lookup;

namespace {

// ---- canvas geometry (in canvas units: pixels of the PNG and SVG, points of the PDF) ----

constexpr double kWidth = 1200;
constexpr double kMargin = 16;
constexpr double kPanelGap = 12;
constexpr double kPanelTitleHeight = 26;
constexpr double kLegendRowHeight = 18;
constexpr double kSheetBlockWidth = 378;
constexpr double kSheetBlockHeight = 350;
constexpr double kSheetSideBox = 170;  // the largest width and height of one side's drawing
constexpr int kSheetBlocksPerRow = 3;
constexpr double kProductBox = 300;
constexpr double kProductPanelHeight = 380;
constexpr double kFlatBox = 190;  // the flat sheet beside the product
constexpr double kTileWidth = 108;
constexpr double kTileHeight = 70;
constexpr double kTileGap = 8;
constexpr int kTilesPerRow = 10;
constexpr double kSummaryLineHeight = 18;
// A4 of the PDF proof sheet, and its margin.
constexpr double kProofShort = 595.276;
constexpr double kProofLong = 841.890;
constexpr double kProofMargin = 28;

constexpr char const* kFontFamily = "DejaVu Sans";

// Red, green and blue from 0 to 1, as cairo takes them.
struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.13, 0.15, 0.18};
constexpr Colour kMuted{0.40, 0.43, 0.47};
constexpr Colour kPanelFill{0.97, 0.975, 0.98};
constexpr Colour kPanelLine{0.78, 0.80, 0.83};
constexpr Colour kHeaderFill{0.16, 0.29, 0.45};
constexpr Colour kWhite{1, 1, 1};
constexpr Colour kCellFill{0.88, 0.93, 0.98};
constexpr Colour kTurnedCellFill{0.99, 0.90, 0.80};
constexpr Colour kHead{0.16, 0.29, 0.45};
constexpr Colour kStaple{0.55, 0.10, 0.10};
constexpr Colour kFold{0.10, 0.35, 0.70};
constexpr Colour kCrease{0.85, 0.45, 0.05};
constexpr Colour kGlue{0.55, 0.45, 0.25};
constexpr Colour kBarFill{0.86, 0.87, 0.89};

// The colour bar's patches.
constexpr Colour kBarPatches[] = {{0, 0.68, 0.94}, {0.93, 0, 0.55}, {1, 0.95, 0},
                                  {0.1, 0.1, 0.1}, {0.9, 0.1, 0.1}, {0.1, 0.65, 0.25},
                                  {0.15, 0.2, 0.7}};

struct KindColour {
    Range::Kind key;
    Colour fill;
    char const* name;
};
// One row for each kind of range, giving the tile's fill and its name. paintTile uses the row it
// finds without testing for null, so a new kind needs a row here before a range can carry it. The
// key under the page program lists the rows in this order.
constexpr KindColour kKindColours[] = {
    {Range::Kind::Body, {0.92, 0.93, 0.94}, "Body"},
    {Range::Kind::FrontCover, {0.82, 0.90, 0.99}, "Front cover"},
    {Range::Kind::BackCover, {0.99, 0.88, 0.78}, "Back cover"},
    {Range::Kind::Cover, {0.90, 0.86, 0.98}, "Cover"},
};

// Media colour names drawn as a swatch beside the name.
struct NamedColour {
    std::string_view key;
    Colour colour;
};
// A colour that has no row here is still named in the tile's text; it just gets no swatch. The two
// spellings of grey have a row each.
constexpr NamedColour kMediaColours[] = {
    {"White", {1, 1, 1}},          {"Ivory", {1, 0.98, 0.88}},  {"Cream", {1, 0.96, 0.82}},
    {"Yellow", {1, 0.93, 0.35}},   {"Pink", {1, 0.78, 0.85}},   {"Blue", {0.55, 0.72, 0.95}},
    {"Green", {0.6, 0.85, 0.6}},   {"Grey", {0.7, 0.7, 0.7}},   {"Gray", {0.7, 0.7, 0.7}},
    {"Buff", {0.94, 0.86, 0.66}},  {"Goldenrod", {0.85, 0.65, 0.13}},
    {"Orange", {1, 0.7, 0.35}},    {"Red", {0.9, 0.3, 0.3}},    {"Black", {0.1, 0.1, 0.1}},
};

// Hole and staple sizes on the product, in millimetres.
constexpr double kHoleInset = 12;
constexpr double kHoleDiameter = 6;
constexpr double kStapleInset = 8;
constexpr double kStapleLength = 12;
constexpr double kGlueWidth = 6;
// A crease is drawn wide enough to show beside a fold on the same line.
constexpr double kCreaseWidth = 4;

// ---- text ----

// Text that pango can lay out safely: neutralised as all text from outside is (no control,
// bidi control or line separator; valid UTF-8), except the isolates (FSI ... PDI) that keep
// document text from turning the text around it, where they come in pairs.
std::string displayable(std::string const& text)
{
    constexpr std::string_view kOpen = "\u2068";
    constexpr std::string_view kClose = "\u2069";
    // The isolates, and which of them pair up.
    std::vector<std::size_t> marks;
    std::vector<bool> paired;
    std::vector<std::size_t> open;
    // Both marks are three bytes long in UTF-8 and share the first two, so one search finds either
    // and the comparison below tells them apart. Other characters that begin with these bytes are
    // passed over.
    for (std::size_t at = text.find("\xe2\x81"); at != std::string::npos; at = text.find("\xe2\x81", at + 1)) {
        std::string_view const mark = std::string_view(text).substr(at, kOpen.size());
        if (mark != kOpen && mark != kClose) continue;
        marks.push_back(at);
        paired.push_back(false);
        // The stack holds indices into marks, not positions in the text. A closing mark pairs with
        // the nearest opening one still free: in "FSI FSI PDI" the second and third pair up, and
        // the first stays unpaired.
        if (mark == kOpen) {
            open.push_back(marks.size() - 1);
        } else if (!open.empty()) {
            paired[open.back()] = paired.back() = true;
            open.pop_back();
        }
    }
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        // An unpaired mark is not a cut point. It stays inside the stretch that goes to
        // neutralised, and is treated there as any other outside text is.
        if (!paired[i]) continue;
        out += JDF::neutralised(std::string_view(text).substr(from, marks[i] - from));
        out.append(text, marks[i], kOpen.size());
        from = marks[i] + kOpen.size();
    }
    // The rest after the last paired mark, which is the whole text when there was no pair.
    return out + JDF::neutralised(std::string_view(text).substr(from));
}

struct TextStyle {
    double size = 9;
    bool bold = false;
    Colour colour = kInk;
    PangoAlignment align = PANGO_ALIGN_LEFT;
    bool wrap = false;  // wrap within the width; otherwise one line, ellipsised
};
// The caption under a drawing.
constexpr TextStyle kCaption{9, false, kMuted, PANGO_ALIGN_CENTER, false};

// ---- output ----

cairo_status_t appendToString(void* closure, unsigned char const* data, unsigned int length)
{
    // Cairo hands the output over in pieces, so each one is appended. The closure is the string in
    // paintPreview, which has to live until the surface is finished because SVG and PDF data may
    // still be written then.
    static_cast<std::string*>(closure)->append(reinterpret_cast<char const*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PangoContextDeleter {
    void operator()(PangoContext* c) const { g_object_unref(c); }
};

// A cairo object that has met an error keeps that status and ignores later drawing calls. One
// check after a run of calls is therefore enough, and the drawing methods do not test each call.
void check(cairo_status_t status, char const* what)
{
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(std::string("cannot draw the preview (") + what +
                                 "): " + cairo_status_to_string(status));
    }
}

// A font map of one picture's own. Pango matches and sorts fonts on detached threads of its own,
// each holding the map until it ends, and the painter may be done before they are. The map's end
// is awaited, so no thread of Pango's is still at work when the preview returns: a process that
// ends right after it (the tool) never ends one midway. The wait is bounded; a thread that takes
// longer is left to end by itself.
class FontMap {
public:
    // The state is shared between this object and the map's data. It cannot be a plain member,
    // because a map that is released after the wait has run out would then write to a destroyed
    // object.
    FontMap() : map_(pango_cairo_font_map_new()), gone_(std::make_shared<Gone>())
    {
        // Data of the map is released last as the map is finalised, on whichever thread that is.
        g_object_set_data_full(G_OBJECT(map_), "jdfpreview-gone", new std::shared_ptr<Gone>(gone_),
                               &FontMap::released);
    }
    // The destructor gives back one reference to the map, so a copy would give it back twice.
    FontMap(FontMap const&) = delete;
    FontMap& operator=(FontMap const&) = delete;
    ~FontMap()
    {
        // When nobody else holds the map, this call finalises it on the spot and runs released on
        // this thread. The mutex must therefore be locked after it and not before, or the thread
        // would wait for itself.
        g_object_unref(map_);
        std::unique_lock<std::mutex> lock(gone_->mutex);
        // The predicate covers a map that was already gone before the wait began, as well as
        // wakeups without a cause. After ten seconds the destructor goes on regardless.
        gone_->changed.wait_for(lock, std::chrono::seconds(10), [this] { return gone_->done; });
    }

    PangoFontMap* get() const { return map_; }

private:
    // What the releasing thread and the waiting destructor share; done is read and written under
    // the mutex.
    struct Gone {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };

    static void released(void* data)
    {
        // Takes over the heap copy of the shared pointer made in the constructor. It is declared
        // before the lock so that it is destroyed after it: this may be the last owner, and the
        // mutex must be unlocked before it is freed.
        std::unique_ptr<std::shared_ptr<Gone>> const gone(static_cast<std::shared_ptr<Gone>*>(data));
        std::lock_guard<std::mutex> const lock((*gone)->mutex);
        (*gone)->done = true;
        (*gone)->changed.notify_all();
    }

    PangoFontMap* map_;
    std::shared_ptr<Gone> gone_;
};

// ---- the painter ----

class Painter {
public:
    // The cairo context is borrowed and must outlive the painter. Its translation and scale have
    // to be set before this runs, because the pango context is matched to them here.
    Painter(cairo_t* cr, FontMap const& fonts)
        : cr_(cr), pango_(pango_font_map_create_context(fonts.get()))
    {
        pango_cairo_update_context(cr, pango_.get());
        // One canvas unit is one point of type.
        pango_cairo_context_set_resolution(pango_.get(), 72);
        cairo_font_options_t* options = cairo_font_options_create();
        // Without hinting, glyph shapes and advances are not rounded to whole pixels. Text then
        // measures nearly the same at the PDF's reduced scale as at scale 1, and lines are cut or
        // wrapped at much the same places.
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(pango_.get(), options);
        // Pango keeps its own copy of the options, so these can go.
        cairo_font_options_destroy(options);
    }

    // Adds up the same sections and gaps as paint steps through, and paintPreview needs the sum
    // before there is a surface to draw on. A section added to one must be added to the other, or
    // the canvas is cut short. An empty model gives 16 + 40 + 12, 36 + 12, 26 + 12, 380 + 12 and
    // 52 + 16, which is 614.
    static double height(PreviewModel const& model)
    {
        double y = kMargin + headerHeight() + kPanelGap;
        y += legendHeight(model) + kPanelGap;
        y += sheetsHeight(model) + kPanelGap;
        y += kProductPanelHeight + kPanelGap;
        y += programHeight(model.program) + kMargin;
        // A whole number, so that the PNG's height in pixels loses nothing when it is cast to int.
        return std::ceil(y);
    }

    void paint(PreviewModel const& model)
    {
        // An image surface starts out black and the SVG and PDF ones transparent, so the white
        // ground has to be painted, and before anything else.
        fill(0, 0, kWidth, height(model), kWhite);
        // y is the top of the next section. Each section is told where it starts and works out its
        // own height again from the model, so nothing is handed from one to the next but this
        // running sum.
        double y = kMargin;
        paintHeader(model, y);
        y += headerHeight() + kPanelGap;
        paintLegend(model, y);
        y += legendHeight(model) + kPanelGap;
        paintSheets(model, y);
        y += sheetsHeight(model) + kPanelGap;
        paintFinishing(model.finishing, y);
        y += kProductPanelHeight + kPanelGap;
        paintProgram(model.program, y);
    }

private:
    // ---- layout of the sections ----

    static double headerHeight() { return 40; }
    // The legend's rows in two columns; the last (the process chain) spans both and may wrap.
    static double legendHeight(PreviewModel const& model)
    {
        // The test comes first because size() is unsigned: on an empty legend, size() - 1 would
        // wrap to a huge number.
        std::size_t const paired = model.legend.empty() ? 0 : model.legend.size() - 1;
        // Half the paired entries, rounded up, and two rows for the last entry, whose value may
        // wrap. Six entries make five paired ones: 3 + 2 rows, and a height of 26 + 5 * 18 + 10 =
        // 126.
        auto const rows = static_cast<double>((paired + 1) / 2 + (model.legend.empty() ? 0 : 2));
        return kPanelTitleHeight + rows * kLegendRowHeight + 10;
    }
    static double sheetsHeight(PreviewModel const& model)
    {
        // Integer division rounded up: four sheets give (4 + 3 - 1) / 3 = 2 rows. A row counts its
        // gap as well, so two rows take 26 + 2 * 362 = 750, and the line about sheets not shown
        // adds 18.
        auto const rows = static_cast<double>((model.sheets.size() + kSheetBlocksPerRow - 1) / kSheetBlocksPerRow);
        return kPanelTitleHeight + rows * (kSheetBlockHeight + kPanelGap) +
               (model.sheetsNotShown > 0 ? kLegendRowHeight : 0);
    }
    static double tileRows(std::size_t tiles)
    {
        // Zero for no tiles, 1 for ten, 2 for eleven. The division is in floating point so that
        // ceil has a fraction to round up.
        return std::ceil(static_cast<double>(tiles) / kTilesPerRow);
    }
    // Follows paintProgram step by step: title, head tiles, summary lines with a gap after them if
    // there are some, tail tiles, and the colour key. Ten head tiles and one summary line give 26
    // + 78 + 18 + 8 + 0 + 18 + 8 = 156. The two must change together, since the key is placed from
    // the bottom of this height.
    static double programHeight(PageProgram const& program)
    {
        return kPanelTitleHeight + tileRows(program.head.size()) * (kTileHeight + kTileGap) +
               static_cast<double>(program.summary.size()) * kSummaryLineHeight +
               (program.summary.empty() ? 0 : kTileGap) +
               tileRows(program.tail.size()) * (kTileHeight + kTileGap) + kLegendRowHeight + 8;
    }

    // ---- drawing primitives ----

    void colour(Colour c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }

    // Leaves no path behind, so the next shape starts afresh; the source colour stays set until
    // the next call of colour.
    void fill(double x, double y, double w, double h, Colour c)
    {
        cairo_rectangle(cr_, x, y, w, h);
        colour(c);
        cairo_fill(cr_);
    }

    // Fills first and strokes over it. The line is centred on the rectangle's edge, so half its
    // width lies outside the given size.
    void box(double x, double y, double w, double h, Colour fillColour, Colour line, double width = 1)
    {
        cairo_rectangle(cr_, x, y, w, h);
        colour(fillColour);
        // Keeps the path, which the stroke below uses again.
        cairo_fill_preserve(cr_);
        colour(line);
        cairo_set_line_width(cr_, width);
        cairo_stroke(cr_);
    }

    void line(double x0, double y0, double x1, double y1, Colour c, double width)
    {
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        colour(c);
        cairo_set_line_width(cr_, width);
        cairo_stroke(cr_);
    }

    // Lays the text out in the width from (x, y) and returns its height.
    double text(std::string const& value, double x, double y, double width, TextStyle const& style)
    {
        // The layout is a counted object and is released on each way out, by an exception from
        // displayable too.
        std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_layout_new(pango_.get()),
                                                                      g_object_unref);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, kFontFamily);
        // Pango counts in units of 1/1024, hence PANGO_SCALE here, for the width below and for the
        // height read back at the end. An absolute size is not converted from points by the
        // resolution.
        pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
        pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout.get(), font);
        pango_font_description_free(font);
        // Both the alignment and the cut or wrap depend on this width. Without it the layout would
        // be as wide as its text, and centring would have no effect.
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_alignment(layout.get(), style.align);
        if (style.wrap) {
            // Breaks between words where it can, and inside a word that is longer than the whole
            // line.
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        } else {
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        }
        // Plain text, never markup: ticket texts are shown as they are.
        std::string const shown = displayable(value);
        pango_layout_set_text(layout.get(), shown.data(), static_cast<int>(shown.size()));
        colour(style.colour);
        // Pango draws a layout from its top left corner, so y is the top of the first line and not
        // its baseline.
        cairo_move_to(cr_, x, y);
        // Matches the layout to the transformation in force now. paintCell calls this method
        // inside a translated and perhaps rotated context, which differs from the one the
        // constructor saw.
        pango_cairo_update_layout(cr_, layout.get());
        pango_cairo_show_layout(cr_, layout.get());
        int w = 0;
        int h = 0;
        pango_layout_get_size(layout.get(), &w, &h);
        // The logical height, with the space of the lines and not just the ink. Callers add it to
        // their y to stack texts, so a wrapped text pushes the next one down.
        return static_cast<double>(h) / PANGO_SCALE;
    }

    // Draws the background and the title of a section. It has to come before the section's
    // contents, as its fill would cover them; those start kPanelTitleHeight below y.
    void panel(std::string const& title, double y, double height)
    {
        double const x = kMargin;
        double const w = kWidth - 2 * kMargin;
        box(x, y, w, height, kPanelFill, kPanelLine);
        TextStyle style;
        style.size = 12;
        style.bold = true;
        text(title, x + 10, y + 6, w - 20, style);
    }

    // ---- header and legend ----

    void paintHeader(PreviewModel const& model, double y)
    {
        fill(kMargin, y, kWidth - 2 * kMargin, headerHeight(), kHeaderFill);
        TextStyle style;
        style.size = 16;
        style.bold = true;
        style.colour = kWhite;
        text("Job preview: " + (model.title.empty() ? std::string("(no name)") : model.title),
             kMargin + 12, y + 10, kWidth - 2 * kMargin - 24, style);
    }

    void paintLegend(PreviewModel const& model, double y)
    {
        panel("Legend", y, legendHeight(model));
        // (1200 - 32 - 20) / 2 = 574. In each column the label has 90 units, and the value starts
        // at 95.
        double const columnWidth = (kWidth - 2 * kMargin - 20) / 2;
        TextStyle label;
        label.bold = true;
        label.size = 10;
        TextStyle value;
        value.size = 10;
        std::size_t const paired = model.legend.empty() ? 0 : model.legend.size() - 1;
        // Entries run across and then down: entry 3 is in the right column (3 % 2 = 1) of the
        // second row (3 / 2 = 1).
        for (std::size_t i = 0; i < paired; ++i) {
            double const x = kMargin + 10 + static_cast<double>(i % 2) * columnWidth;
            double const rowY = y + kPanelTitleHeight + static_cast<double>(i / 2) * kLegendRowHeight;
            text(model.legend[i].label, x, rowY, 90, label);
            text(model.legend[i].value, x + 95, rowY, columnWidth - 105, value);
        }
        // Leaves before back() is called, which is undefined on an empty vector.
        if (model.legend.empty()) return;
        // Below the paired rows, rounded up as in legendHeight: five paired entries put it in the
        // fourth row. Two rows are reserved there for the wrapping value, which may use the width
        // of both columns.
        double const rowY = y + kPanelTitleHeight + static_cast<double>((paired + 1) / 2) * kLegendRowHeight;
        value.wrap = true;
        text(model.legend.back().label, kMargin + 10, rowY, 90, label);
        text(model.legend.back().value, kMargin + 105, rowY, 2 * columnWidth - 105, value);
    }

    // ---- sheets ----

    void paintSheets(PreviewModel const& model, double y)
    {
        // The panel is drawn at its full height first; the blocks then lie on it in rows of three.
        panel("Sheets (first sheet of each kind; the back as seen when the sheet is turned over)", y,
              sheetsHeight(model));
        for (std::size_t i = 0; i < model.sheets.size(); ++i) {
            double const x = kMargin + 10 + static_cast<double>(i % kSheetBlocksPerRow) * (kSheetBlockWidth + 4);
            double const top = y + kPanelTitleHeight +
                               static_cast<double>(i / kSheetBlocksPerRow) * (kSheetBlockHeight + kPanelGap);
            paintSheet(model.sheets[i], x, top);
        }
        if (model.sheetsNotShown > 0) {
            TextStyle style;
            style.colour = kMuted;
            // Sits in the extra row that sheetsHeight adds under the same condition, measured from
            // the panel's bottom edge.
            text(grouped(static_cast<long long>(model.sheetsNotShown)) + " more kinds of sheet not shown",
                 kMargin + 10, y + sheetsHeight(model) - kLegendRowHeight, 600, style);
        }
    }

    // Draws one block from top to bottom: heading, media line, the front and perhaps the back side
    // by side, captions, then notes as far as there is room.
    void paintSheet(Sheet const& sheet, double x, double y)
    {
        box(x, y, kSheetBlockWidth, kSheetBlockHeight, kWhite, kPanelLine);
        TextStyle title;
        title.bold = true;
        title.size = 10;
        std::string heading = sheet.title;
        // The count is of the further sheets, without the one shown.
        if (sheet.alike > 0) heading += " (and " + grouped(static_cast<long long>(sheet.alike)) + " like it)";
        text(heading, x + 8, y + 6, kSheetBlockWidth - 16, title);
        TextStyle small;
        small.size = 8.5;
        small.colour = kMuted;
        // The name comes from the document and is isolated, so that a right-to-left name does not
        // reorder the size that follows it.
        std::string media = (sheet.mediaName.empty() ? std::string("media not named") : isolated(sheet.mediaName)) +
                            ", " + sizeText(sheet.media.width, sheet.media.height);
        if (!sheet.sides.empty()) media += ", " + sheet.sides;
        text(media, x + 8, y + 22, kSheetBlockWidth - 16, small);

        // Fits the longer side into the box, so at least one media dimension must be positive. A4
        // upright, 595.276 by 841.89 points, gets a scale of about 0.202 and is drawn about 120 by
        // 170.
        double const scale = kSheetSideBox / std::max(sheet.media.width, sheet.media.height);
        double const w = sheet.media.width * scale;
        double const h = sheet.media.height * scale;
        double const sideTop = y + 40;
        // Centres the sheet in its box: A4 upright is about 50 narrower than the box and moves in
        // by 25. The caption is centred on the box as well, so the two line up.
        double const frontX = x + 12 + (kSheetSideBox - w) / 2;
        paintSide(sheet, sheet.front, frontX, sideTop + (kSheetSideBox - h) / 2, w, h);
        TextStyle caption = small;
        caption.align = PANGO_ALIGN_CENTER;
        text(sheet.blank ? "blank sheet" : "Front", x + 12, sideTop + kSheetSideBox + 2, kSheetSideBox, caption);
        if (sheet.twoSided) {
            double const backX = x + 24 + kSheetSideBox + (kSheetSideBox - w) / 2;
            // The back has the same outline and marks as the front, with its own cells. They are
            // drawn where the model puts them; nothing is mirrored here.
            paintSide(sheet, sheet.back, backX, sideTop + (kSheetSideBox - h) / 2, w, h);
            text("Back", x + 24 + kSheetSideBox, sideTop + kSheetSideBox + 2, kSheetSideBox, caption);
        }
        // 228 below the top of the block, just under the captions.
        double noteY = sideTop + kSheetSideBox + 18;
        // The order is also the order of importance: when the block is full, the later notes are
        // dropped, and the marks come last.
        std::vector<std::string> notes;
        if (!sheet.sizeNote.empty()) notes.push_back(sheet.sizeNote);
        if (!sheet.pagesNote.empty()) notes.push_back(sheet.pagesNote);
        if (!sheet.blank && sheet.columns * sheet.rows > 1) {
            notes.push_back(std::to_string(sheet.columns) + " \u00d7 " + std::to_string(sheet.rows) + " cells");
        }
        notes.insert(notes.end(), sheet.notes.begin(), sheet.notes.end());
        for (Mark const& mark : sheet.marks) notes.push_back(markText(mark));
        TextStyle note;
        note.size = 8.5;
        for (std::string const& n : notes) {
            // Stops once a note would start less than 14 above the block's bottom edge, which is
            // about one line.
            if (noteY > y + kSheetBlockHeight - 14) break;
            noteY += text("\u2022 " + n, x + 8, noteY, kSheetBlockWidth - 16, note);
        }
    }

    static std::string markText(Mark const& mark)
    {
        // An empty position reads as the corners; otherwise the edge comes first and then the
        // place along it.
        std::string const where = mark.position.empty() ? std::string("at the corners")
                                                        : mark.position + " " + mark.justification;
        switch (mark.kind) {
        case Mark::Kind::ColorBar:
            return "colour bar \u201c" + mark.label + "\u201d, " + where;
        case Mark::Kind::PageNumber:
            return "page numbers \u201c" + mark.label + "\u201d, " + where;
        case Mark::Kind::CutMarks:
            return "cut marks " + where;
        case Mark::Kind::InformationBar:
            // Its text is built after the switch, so that the function returns a value whatever
            // the kind.
            break;
        }
        return "information bar \u201c" + mark.label + "\u201d, " + where;
    }

    void paintSide(Sheet const& sheet, std::vector<Cell> const& cells, double x, double y, double w, double h)
    {
        // The box drawn next covers this but for a strip of 3 at the right and the bottom.
        fill(x + 3, y + 3, w, h, kPanelLine);  // shadow
        box(x, y, w, h, kWhite, kMuted);
        // Returns before the divisions below, so the numbers of columns and rows matter just for a
        // sheet that is not blank, where both must be at least 1.
        if (sheet.blank) {
            TextStyle style;
            style.colour = kMuted;
            style.align = PANGO_ALIGN_CENTER;
            text("inserted blank sheet", x, y + h / 2 - 6, w, style);
            return;
        }
        double const cw = w / sheet.columns;
        double const ch = h / sheet.rows;
        // Columns and rows count from 0 at the top left: with two columns on a width of 170,
        // column 1 starts at 85. The marks are painted after the cells so that they lie on top.
        for (Cell const& cell : cells) paintCell(cell, x + cell.column * cw, y + cell.row * ch, cw, ch);
        for (Mark const& mark : sheet.marks) paintMark(mark, x, y, w, h);
    }

    void paintCell(Cell const& cell, double x, double y, double w, double h)
    {
        // At most 4, and no more than a tenth of the shorter side: a cell 30 wide gets 3. A small
        // cell thus keeps at least four fifths of its size.
        double const inset = std::min(4.0, std::min(w, h) / 10);
        box(x + inset, y + inset, w - 2 * inset, h - 2 * inset, cell.turned ? kTurnedCellFill : kCellFill,
            kPanelLine);
        // The page's head: a bar at its top, at the bottom of a turned page.
        double const headY = cell.turned ? y + h - inset - 4 : y + inset;
        fill(x + inset, headY, w - 2 * inset, 4, kHead);
        // A cell without a page number still shows its box and head bar.
        if (cell.page <= 0) return;
        // Moves the origin to the cell's centre, so that a half turn leaves the number in the
        // middle, upside down on a turned page. The restore below undoes both; without it, later
        // drawing would be shifted and turned too.
        cairo_save(cr_);
        cairo_translate(cr_, x + w / 2, y + h / 2);
        if (cell.turned) cairo_rotate(cr_, M_PI);
        TextStyle style;
        // A third of the shorter side, held between 7 and 22: a cell of 85 by 60 gets 20, one of
        // 90 by 90 gets 22.
        style.size = std::clamp(std::min(w, h) / 3, 7.0, 22.0);
        style.bold = true;
        style.align = PANGO_ALIGN_CENTER;
        // In the moved coordinates the text box runs from -w/2 over the full width. Raising it by
        // 0.65 of the type size brings the middle of the line close to the centre.
        text(grouped(cell.page), -w / 2, -style.size * 0.65, w, style);
        cairo_restore(cr_);
    }

    // Where along an edge a mark of this length goes.
    static double justified(std::string const& justification, double start, double length, double markLength)
    {
        // On a side edge, start is the top of the sheet, so "Left" means the upper end there and
        // "Right" the lower one. Any other word centres the mark: one of 76.5 on an edge of 170
        // starts 46.75 in.
        if (justification == "Left") return start + 4;
        if (justification == "Right") return start + length - markLength - 4;
        return start + (length - markLength) / 2;
    }

    void paintMark(Mark const& mark, double x, double y, double w, double h)
    {
        if (mark.kind == Mark::Kind::CutMarks) {
            double const l = std::min(w, h) * 0.06;
            // Corners 0 to 3 are top left, top right, bottom left and bottom right: an even number
            // is on the left, and one below 2 is at the top. Each mark starts 2 inside its corner,
            // and both its lines run inwards.
            for (int corner = 0; corner < 4; ++corner) {
                double const cx = corner % 2 == 0 ? x + 2 : x + w - 2;
                double const cy = corner < 2 ? y + 2 : y + h - 2;
                double const dx = corner % 2 == 0 ? l : -l;
                double const dy = corner < 2 ? l : -l;
                line(cx, cy, cx + dx, cy, kInk, 1);
                line(cx, cy, cx, cy + dy, kInk, 1);
            }
            return;
        }
        // The other positions are drawn as a strip along the width: "Top" at the top, anything
        // else at the bottom.
        bool const vertical = mark.position == "Left" || mark.position == "Right";
        // A page number's mark takes a fifth of the edge, the bars 45 percent: on an edge of 170,
        // that is 34 or 76.5.
        double const along = (vertical ? h : w) * (mark.kind == Mark::Kind::PageNumber ? 0.2 : 0.45);
        double const across = 7;
        double mx = 0;
        double my = 0;
        if (vertical) {
            mx = mark.position == "Left" ? x + 1 : x + w - across - 1;
            my = justified(mark.justification, y, h, along);
        } else {
            my = mark.position == "Top" ? y + 1 : y + h - across - 1;
            mx = justified(mark.justification, x, w, along);
        }
        // The strip is 7 thick; which of its sides is the long one depends on the edge.
        double const bw = vertical ? across : along;
        double const bh = vertical ? along : across;
        if (mark.kind == Mark::Kind::ColorBar) {
            std::size_t const n = std::size(kBarPatches);
            for (std::size_t i = 0; i < n; ++i) {
                // The start of the patch as a fraction of the bar. The seven patches fill the bar
                // without gaps, so adding one to the table makes the others narrower.
                double const f = static_cast<double>(i) / n;
                if (vertical) {
                    fill(mx, my + f * bh, bw, bh / n, kBarPatches[i]);
                } else {
                    fill(mx + f * bw, my, bw / n, bh, kBarPatches[i]);
                }
            }
            return;
        }
        box(mx, my, bw, bh, mark.kind == Mark::Kind::PageNumber ? kWhite : kBarFill, kMuted, 0.5);
        // An upright strip is 7 wide, too narrow for a line of text, so it stays without a label;
        // markText still names it in the notes.
        if (!vertical) {
            TextStyle style;
            style.size = 5.5;
            style.align = PANGO_ALIGN_CENTER;
            text(mark.label, mx, my, bw, style);
        }
    }

    // ---- finished product ----

    void paintFinishing(Finishing const& f, double y)
    {
        panel("Finished product (seen from the front, head at the top; binding edge " +
                  (f.bindingEdge.empty() ? std::string("not named") : f.bindingEdge) + ")",
              y, kProductPanelHeight);
        double const areaX = kMargin + 30;
        double const areaY = y + kPanelTitleHeight + 20;
        paintProduct(f, areaX, areaY);
        double const flatX = areaX + kProductBox + 30;
        paintFlat(f, flatX, areaY);

        // What the drawing shows, in words; then what the document says in different ways.
        std::vector<std::string> facts;
        if (!f.stitchType.empty()) {
            std::string where = f.stitchType == "Corner" ? cornerName(f.stitchCorner) + " corner"
                                                         : edgeName(f.stitchEdge) + " edge";
            facts.push_back("Stitching: " + f.stitchType + ", " + std::to_string(f.stitches) +
                            (f.stitches == 1 ? " stitch" : " stitches") + ", " + where);
        }
        if (!f.holeType.empty()) {
            facts.push_back("Holes: " + f.holeType + " on the " + edgeName(f.holeEdge) + " edge" +
                            (f.holes.empty() ? " (pattern not drawn)" : ""));
        }
        if (!f.foldCatalog.empty()) {
            std::string text = "Fold: " + f.foldCatalog + ", " + f.foldName;
            for (std::size_t i = 0; i < f.folds.size(); ++i) {
                text += i == 0 ? ": " : ", ";
                text += std::to_string(i + 1) + " " + (f.folds[i].mountain ? "mountain" : "valley");
            }
            if (f.folded) text += "; the fold on the " + edgeName(f.foldEdge) + " edge";
            facts.push_back(text);
        }
        if (!f.creaseCondition.empty()) {
            facts.push_back("Creasing: " + f.creaseCondition + ", " + std::to_string(f.creases.size()) +
                            (f.creases.size() == 1 ? " crease" : " creases"));
        }
        if (f.glued) facts.push_back("Cover glued on the " + edgeName(f.glueEdge) + " edge");
        facts.insert(facts.end(), f.notes.begin(), f.notes.end());
        if (facts.empty()) facts.push_back("no finishing");
        for (std::string const& line : f.disagreements) facts.push_back("\u26a0 Disagrees: " + line);
        double factY = areaY;
        TextStyle fact;
        fact.size = 10;
        fact.wrap = true;
        double const factX = flatX + kFlatBox + 30;
        for (std::string const& line : facts) {
            factY += text("\u2022 " + line, factX, factY, kWidth - kMargin - 20 - factX, fact) + 4;
        }
        paintFinishingKey(factX, y + kProductPanelHeight - 30);
    }

    // The product after folding and trimming, with its fold, glue, holes and staples.
    void paintProduct(Finishing const& f, double areaX, double areaY)
    {
        double const scale = kProductBox / std::max(f.product.width, f.product.height);
        double const w = f.product.width * scale;
        double const h = f.product.height * scale;
        double const x = areaX + (kProductBox - w) / 2;
        double const top = areaY + (kProductBox - h) / 2;
        double const mm = kPointsPerMillimetre * scale;
        fill(x + 4, top + 4, w, h, kPanelLine);
        box(x, top, w, h, kWhite, kInk, 1.5);
        if (f.glued) paintEdgeBand(f.glueEdge, x, top, w, h, kGlueWidth * mm);
        if (f.folded) paintEdgeLine(f.foldEdge, x, top, w, h, kFold, 4);
        paintHoles(f, x, top, w, h, mm);
        paintStaples(f, x, top, w, h, mm);
        text(sizeText(f.product.width, f.product.height) + " (" + f.productNote + ")", areaX - 20,
             areaY + kProductBox + 8, kProductBox + 40, kCaption);
    }

    // The sheet before folding, with the folds and creases where they lie on it.
    void paintFlat(Finishing const& f, double areaX, double areaY)
    {
        double const scale = kFlatBox / std::max(f.flat.width, f.flat.height);
        double const w = f.flat.width * scale;
        double const h = f.flat.height * scale;
        double const x = areaX + (kFlatBox - w) / 2;
        double const top = areaY + 20 + (kFlatBox - h) / 2;
        box(x, top, w, h, kWhite, kMuted, 1);
        for (FoldLine const& crease : f.creases) paintLine(crease, x, top, w, h, kCrease, false);
        for (std::size_t i = 0; i < f.folds.size(); ++i) {
            paintLine(f.folds[i], x, top, w, h, kFold, true);
            paintFoldLabel(f.folds[i], i + 1, x, top, w, h);
        }
        text("flat: " + sizeText(f.flat.width, f.flat.height), areaX - 10, areaY + kFlatBox + 36,
             kFlatBox + 20, kCaption);
    }

    void paintFinishingKey(double x, double y)
    {
        TextStyle key;
        key.size = 8.5;
        key.colour = kMuted;
        cairo_set_dash(cr_, nullptr, 0, 0);
        double const dashes[] = {6, 3};
        cairo_set_dash(cr_, dashes, 2, 0);
        line(x, y + 6, x + 30, y + 6, kFold, 1.5);
        cairo_set_dash(cr_, nullptr, 0, 0);
        text("fold", x + 36, y, 60, key);
        line(x + 90, y + 6, x + 120, y + 6, kCrease, kCreaseWidth);
        text("crease", x + 126, y, 60, key);
        fill(x + 190, y + 2, 14, 8, kStaple);
        text("staple", x + 210, y, 60, key);
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, x + 280, y + 6, 4, 0, 2 * M_PI);
        colour(kInk);
        cairo_stroke(cr_);
        text("hole", x + 290, y, 60, key);
        fill(x + 340, y + 2, 14, 8, kGlue);
        text("glued spine", x + 360, y, 90, key);
    }

    void paintLine(FoldLine const& fold, double x, double y, double w, double h, Colour c, bool dashed)
    {
        if (dashed) {
            double const valley[] = {8, 4};
            double const mountain[] = {8, 3, 2, 3};
            cairo_set_dash(cr_, fold.mountain ? mountain : valley, fold.mountain ? 4 : 2, 0);
        }
        if (fold.vertical) {
            line(x + fold.at * w, y, x + fold.at * w, y + h, c, dashed ? 1.6 : kCreaseWidth);
        } else {
            line(x, y + fold.at * h, x + w, y + fold.at * h, c, dashed ? 1.6 : kCreaseWidth);
        }
        cairo_set_dash(cr_, nullptr, 0, 0);
    }

    void paintFoldLabel(FoldLine const& fold, std::size_t number, double x, double y, double w, double h)
    {
        TextStyle style;
        style.size = 8;
        style.colour = kFold;
        std::string const label = std::to_string(number) + (fold.mountain ? " \u2229 mountain" : " \u222a valley");
        if (fold.vertical) {
            // Above the product, odd numbers 24 up and even ones 14, so that the labels of
            // neighbouring folds do not run into each other.
            text(label, x + fold.at * w + 3, y - 14 - static_cast<double>(number % 2) * 10, 90, style);
        } else {
            // A level fold has its label to the right of the product, on the height of the line.
            text(label, x + w + 4, y + fold.at * h - 6, 90, style);
        }
    }

    // The band lies inside the product: its width is measured from the edge inwards.
    void paintEdgeBand(Edge edge, double x, double y, double w, double h, double width)
    {
        switch (edge) {
        case Edge::Left:
            fill(x, y, width, h, kGlue);
            break;
        case Edge::Right:
            fill(x + w - width, y, width, h, kGlue);
            break;
        case Edge::Top:
            fill(x, y, w, width, kGlue);
            break;
        case Edge::Bottom:
            fill(x, y + h - width, w, width, kGlue);
            break;
        }
    }

    // A line along an edge, inside it: the fold of a folded product.
    void paintEdgeLine(Edge edge, double x, double y, double w, double h, Colour c, double width)
    {
        double const half = width / 2;
        double const left = edge == Edge::Right ? x + w - half : x + half;
        double const high = edge == Edge::Bottom ? y + h - half : y + half;
        if (edge == Edge::Left || edge == Edge::Right) {
            line(left, y, left, y + h, c, width);
        } else {
            line(x, high, x + w, high, c, width);
        }
    }

    // A point at `inset` from an edge and `along` from the edge's middle (towards its
    // clockwise end... from the top for side edges, from the left for top and bottom).
    static void onEdge(Edge edge, double x, double y, double w, double h, double inset, double along,
                       double& px, double& py)
    {
        // A negative value of along goes towards the top or the left, a positive one towards the
        // bottom or the right. The result comes back in px and py, which the callers set to 0
        // beforehand.
        switch (edge) {
        case Edge::Left:
            px = x + inset;
            py = y + h / 2 + along;
            return;
        case Edge::Right:
            px = x + w - inset;
            py = y + h / 2 + along;
            return;
        case Edge::Top:
            px = x + w / 2 + along;
            py = y + inset;
            return;
        case Edge::Bottom:
            px = x + w / 2 + along;
            py = y + h - inset;
            return;
        }
    }

    void paintHoles(Finishing const& f, double x, double y, double w, double h, double mm)
    {
        for (double centre : f.holes) {
            double px = 0;
            double py = 0;
            // The centres are in millimetres from the middle of the edge: -40 on the left edge
            // lies 40 mm above the middle, and 12 mm in.
            onEdge(f.holeEdge, x, y, w, h, kHoleInset * mm, centre * mm, px, py);
            // Starts a separate path, so that no line leads to the circle from a point left by
            // earlier drawing.
            cairo_new_sub_path(cr_);
            // The radius is 3 mm to scale but at least 2.5 units. It is filled with the panel's
            // colour, so the hole looks punched through the white product.
            cairo_arc(cr_, px, py, std::max(2.5, kHoleDiameter * mm / 2), 0, 2 * M_PI);
            colour(kPanelFill);
            cairo_fill_preserve(cr_);
            colour(kInk);
            cairo_set_line_width(cr_, 1);
            cairo_stroke(cr_);
        }
    }

    void paintStaples(Finishing const& f, double x, double y, double w, double h, double mm)
    {
        if (f.stitchType.empty()) return;
        // To scale, about 12.1 units on A4, but not shorter than 8.
        double const length = std::max(8.0, kStapleLength * mm);
        if (f.stitchType == "Corner") {
            double const d = std::max(6.0, kStapleInset * mm);
            bool const left = f.stitchCorner == Corner::TopLeft || f.stitchCorner == Corner::BottomLeft;
            bool const top = f.stitchCorner == Corner::TopLeft || f.stitchCorner == Corner::TopRight;
            double const cx = left ? x + d : x + w - d;
            double const cy = top ? y + d : y + h - d;
            // Half the staple's extent in x and in y. At 45 degrees its length is then 2 * s *
            // sqrt(2), which is the length asked for: 12.1 gives about 4.3.
            double const s = length / (2 * std::sqrt(2.0));
            // Across the corner, at 45 degrees.
            double const sx = (left == top) ? s : -s;
            line(cx - sx, cy + s, cx + sx, cy - s, kStaple, 3);
            return;
        }
        bool const saddle = f.stitchType == "Saddle";
        // A saddle stitch sits on the edge itself, as that is the spine; others are set in by 8
        // mm, or at least 5 units.
        double const inset = saddle ? 0 : std::max(5.0, kStapleInset * mm);
        bool const vertical = f.stitchEdge == Edge::Left || f.stitchEdge == Edge::Right;
        double const edgeLength = vertical ? h : w;
        for (int i = 0; i < f.stitches; ++i) {
            // Divides the edge into one part more than there are stitches: two stitches come at
            // 1/3 and 2/3, which is 1/6 of the edge before and after its middle. With no stitches
            // nothing is drawn.
            double const along = edgeLength * (static_cast<double>(i + 1) / (f.stitches + 1) - 0.5);
            double px = 0;
            double py = 0;
            onEdge(f.stitchEdge, x, y, w, h, inset, along, px, py);
            // Each staple lies along its edge, centred on its point.
            if (vertical) {
                line(px, py - length / 2, px, py + length / 2, kStaple, 3);
            } else {
                line(px - length / 2, py, px + length / 2, py, kStaple, 3);
            }
        }
    }

    // ---- page program ----

    void paintProgram(PageProgram const& program, double y)
    {
        panel("Page program: " + grouped(static_cast<long long>(program.total)) +
                  (program.total == 1 ? " range" : " ranges") + " in page order",
              y, programHeight(program));
        // The top of the next part; head, summary and tail each move it down by what programHeight
        // counted for them.
        double top = y + kPanelTitleHeight;
        top = paintTiles(program.head, 1, top);
        if (!program.summary.empty()) {
            TextStyle style;
            style.size = 10;
            for (RangeSummary const& line : program.summary) {
                text(line.text, kMargin + 14, top, kWidth - 2 * kMargin - 28, style);
                top += kSummaryLineHeight;
            }
            top += kTileGap;
        }
        // The tail keeps the numbers that its ranges have in the whole program: of 50 ranges with
        // a tail of 5, the first tile is number 46. The total must therefore count the ranges that
        // are summed up in words.
        paintTiles(program.tail, program.total - program.tail.size() + 1, top);
        // The key of the tile colours.
        double keyX = kMargin + 14;
        // Placed from the panel's bottom edge, in the row that programHeight leaves for it below
        // the tiles.
        double const keyY = y + programHeight(program) - kLegendRowHeight - 4;
        TextStyle key;
        key.size = 8.5;
        key.colour = kMuted;
        for (KindColour const& kind : kKindColours) {
            box(keyX, keyY + 2, 14, 10, kind.fill, kPanelLine);
            text(kind.name, keyX + 18, keyY, 90, key);
            keyX += 110;
        }
        // The sample for an inserted sheet has a dashed outline and no fill, because such a tile
        // is filled by its kind like the others and differs in its outline.
        cairo_rectangle(cr_, keyX, keyY + 2, 14, 10);
        double const dashes[] = {3, 2};
        cairo_set_dash(cr_, dashes, 2, 0);
        colour(kInk);
        cairo_set_line_width(cr_, 1);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);
        text("inserted blank sheet", keyX + 18, keyY, 150, key);
    }

    // Returns the y below the last row with its gap, or top unchanged for an empty list, so the
    // caller can go on from there either way.
    double paintTiles(std::vector<Range> const& ranges, std::size_t firstNumber, double top)
    {
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            double const x = kMargin + 14 + static_cast<double>(i % kTilesPerRow) * (kTileWidth + kTileGap);
            double const y = top + static_cast<double>(i / kTilesPerRow) * (kTileHeight + kTileGap);
            paintTile(ranges[i], firstNumber + i, x, y);
        }
        return top + tileRows(ranges.size()) * (kTileHeight + kTileGap);
    }

    void paintTile(Range const& range, std::size_t number, double x, double y)
    {
        // The row gives both the fill and the name in the tile's heading.
        KindColour const* kind = lookup(kKindColours, range.kind);
        cairo_rectangle(cr_, x, y, kTileWidth, kTileHeight);
        colour(kind->fill);
        cairo_fill_preserve(cr_);
        // The dash is set after the fill and before the stroke, and cleared below so that the
        // swatch and the next tile get solid lines.
        if (range.inserted) {
            double const dashes[] = {4, 2};
            cairo_set_dash(cr_, dashes, 2, 0);
        }
        colour(range.inserted ? kInk : kPanelLine);
        cairo_set_line_width(cr_, range.inserted ? 1.2 : 1);
        cairo_stroke(cr_);
        cairo_set_dash(cr_, nullptr, 0, 0);

        TextStyle head;
        head.size = 8;
        head.bold = true;
        TextStyle body;
        body.size = 7.5;
        double const w = kTileWidth - 8;
        // Moves down by the height of each line drawn. The lines do not wrap but end in an
        // ellipsis, so a long name cannot push the later ones out of the tile.
        double ty = y + 3;
        ty += text(grouped(static_cast<long long>(number)) + " " + kind->name, x + 4, ty, w, head);
        std::string pages = range.inserted
                                ? "inserted sheet" + (range.sheetUsage.empty() ? std::string() : " (" + range.sheetUsage + ")")
                                : (range.pages.empty() ? std::string("pages not given") : range.pages);
        if (range.inferred) pages += " (body run)";
        ty += text(pages, x + 4, ty, w, body);
        double mediaX = x + 4;
        // The media text moves right by 11 to make room for the swatch, and its width shrinks by
        // as much, so it still ends inside the tile.
        if (NamedColour const* swatch = lookup(kMediaColours, std::string_view(range.mediaColour))) {
            box(mediaX, ty + 2, 8, 8, swatch->colour, kMuted, 0.5);
            mediaX += 11;
        }
        std::string media = range.media.empty() ? std::string("media not named") : range.media;
        if (!range.mediaColour.empty()) media += ", " + range.mediaColour;
        ty += text(media, mediaX, ty, w - (mediaX - x - 4), body);
        // An inserted sheet has no line for plexity, and its print mode, if there is one, moves up
        // into that place.
        if (!range.inserted) {
            ty += text(range.plexity.empty() ? std::string("plexity not given") : range.plexity, x + 4, ty, w, body);
        }
        if (!range.printMode.empty()) text("mode " + range.printMode, x + 4, ty, w, body);
    }

    // Borrowed from paintOn, which destroys it after the painter is gone.
    cairo_t* cr_;
    std::unique_ptr<PangoContext, PangoContextDeleter> pango_;
};

// Translation comes before scaling, so dx and dy are in units of the surface and not of the
// canvas. Both must be in place before the painter is made, since its constructor reads the
// transformation.
void paintOn(cairo_surface_t* surface, FontMap const& fonts, PreviewModel const& model, double scale,
             double dx, double dy)
{
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface));
    cairo_translate(cr.get(), dx, dy);
    cairo_scale(cr.get(), scale, scale);
    Painter(cr.get(), fonts).paint(model);
    // Reports an error from anywhere in the painting, as the context has kept the first one.
    check(cairo_status(cr.get()), "drawing");
}

}  // namespace

std::optional<PreviewFormat> previewFormatOf(std::string const& path)
{
    std::string::size_type const dot = path.find_last_of('.');
    std::string::size_type const slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "out.d/preview" has no extension, while
    // "a/b.PNG" has "png". A path that ends in a dot gives an empty extension, which matches no
    // format.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    std::string extension = path.substr(dot + 1);
    // The cast keeps bytes above 127 from reaching tolower as negative numbers, which is
    // undefined.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "svg") return PreviewFormat::Svg;
    if (extension == "png") return PreviewFormat::Png;
    if (extension == "pdf") return PreviewFormat::Pdf;
    return std::nullopt;
}

// Measures the canvas, opens a surface of the wanted kind over a string, paints the same picture
// on it and returns the bytes. A failure of cairo at a step ends in an exception from check, so a
// partial file is not returned.
std::string paintPreview(PreviewModel const& model, PreviewFormat format)
{
    double const height = Painter::height(model);
    FontMap const fonts;  // outlives the surface, whose fonts are written as it finishes
    // Declared before the surface, so it is destroyed after it. If an exception leaves early, the
    // surface may still write to this string while it is being destroyed.
    std::string out;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
    switch (format) {
    case PreviewFormat::Svg:
        surface.reset(cairo_svg_surface_create_for_stream(appendToString, &out, kWidth, height));
        // One canvas unit is one pixel of the SVG; the width and height are written in the same
        // unit.
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
        // Creating a surface does not return null on failure but an object in an error state, so
        // the status is what has to be tested.
        check(cairo_surface_status(surface.get()), "SVG");
        paintOn(surface.get(), fonts, model, 1, 0, 0);
        break;
    case PreviewFormat::Pdf: {
        // An A4 proof sheet, turned to suit the canvas, with the canvas scaled into its margins.
        bool const landscape = kWidth > height;
        double const pageW = landscape ? kProofLong : kProofShort;
        double const pageH = landscape ? kProofShort : kProofLong;
        surface.reset(cairo_pdf_surface_create_for_stream(appendToString, &out, pageW, pageH));
        check(cairo_surface_status(surface.get()), "PDF");
        // Dated as the document is (SOURCE_DATE_EPOCH when it is set), so that the PDF is
        // reproducible as the other formats are.
        std::string const date = JDF::currentTimeStamp();
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_MOD_DATE, date.c_str());
        // The smaller of the two ratios, so that the canvas fits both ways. A canvas 1500 high
        // goes on an upright page: 539.276 / 1200 = 0.449 against 785.89 / 1500 = 0.524, so the
        // width decides.
        double const scale = std::min((pageW - 2 * kProofMargin) / kWidth, (pageH - 2 * kProofMargin) / height);
        // Centred across the page, but set at the top margin, so spare height is left at the
        // bottom.
        paintOn(surface.get(), fonts, model, scale, (pageW - kWidth * scale) / 2, kProofMargin);
        break;
    }
    case PreviewFormat::Png:
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                                 static_cast<int>(height)));
        check(cairo_surface_status(surface.get()), "image");
        paintOn(surface.get(), fonts, model, 1, 0, 0);
        // An image surface writes nothing by itself, so the PNG is produced here, once the
        // painting is done.
        check(cairo_surface_write_to_png_stream(surface.get(), appendToString, &out), "PNG");
        break;
    }
    // Brings out what SVG and PDF still hold back, fonts among it, so the string is complete only
    // after this. The status is read again because writing can fail here too.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), "output");
    return out;
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
