// Reads what the preview draws from a JDF document: the document's lookups, the layout
// preparation's sheets (cells, page order, creep, image shift), the layout marks and the
// job's main settings.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "Format.h"
#include "Reader.h"
#include "jdf/JDFStrings.h"
#include "jdf/Read.h"
#include "jdfpreview/Preview.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

using Names = JDF::JDFStrings;
using dom::Element;

namespace {

constexpr Size kA4{595.276, 841.890};
// A booklet whose document gives no page count is shown with this many pages.
constexpr long long kNominalBookletPages = 8;
// Sheets drawn besides the body's.
constexpr std::size_t kMaxOtherSheets = 5;

// What the reader reads of a document: the comments, the resources (of the media what mediaInfo
// reads) and the component links.
std::vector<dom::Kept> const& keptParts()
{
    static std::vector<dom::Kept> const kept = {
        {Names::elm_Comment, {}, {}, true},
        {Names::elm_ResourcePool,
         {Names::elm_Media, Names::elm_LayoutPreparationParams, Names::elm_DigitalPrintingParams,
          Names::elm_PrintCondition, Names::elm_Layout, Names::elm_Component, Names::elm_CustomerInfo,
          Names::elm_FoldingParams, Names::elm_StitchingParams, Names::elm_HoleMakingParams,
          Names::elm_CreasingParams, Names::elm_TrimmingParams, Names::elm_CoverApplicationParams,
          Names::ext_MailboxDetails},
         {Names::elm_Media},
         false,
         {Names::atr_ID, Names::atr_DescriptiveName, Names::atr_MediaColorNameDetails, Names::atr_Weight,
          Names::atr_Dimension}},
        {Names::elm_ResourceLinkPool, {Names::elm_ComponentLink}},
    };
    return kept;
}

}  // namespace

Reader::Reader(Element const* root) : root_(root)
{
    if (!dom::is(root, Names::elm_JDF)) {
        std::string const uri = dom::namespaceUri(root);
        throw PreviewError("not a JDF document: its root element is <" + dom::name(root) + ">" +
                           (dom::isJdf(root) ? std::string()
                                             : " of the namespace \"" + uri + "\""));
    }
    pool_ = dom::child(root, Names::elm_ResourcePool);
    links_ = dom::child(root, Names::elm_ResourceLinkPool);
    if (pool_ == nullptr) throw PreviewError("the JDF document has no ResourcePool");
    layoutPreparation_ = resource(Names::elm_LayoutPreparationParams);
    if (layoutPreparation_ == nullptr) {
        throw PreviewError("the JDF document has no LayoutPreparationParams: there is no "
                           "layout to draw the sheets from");
    }
    types_ = words(dom::attribute(root, Names::atr_Types));
    std::size_t mediaCount = 0;
    dom::forEachChild(pool_, [&](Element const*) { ++mediaCount; }, Names::elm_Media);
    media_.reserve(mediaCount);
    dom::forEachChild(
        pool_, [&](Element const* media) { media_[dom::value(media, Names::atr_ID)] = media; },
        Names::elm_Media);
    dom::forEachChild(
        root,
        [&](Element const* comment) {
            comments_[dom::attribute(comment, Names::atr_Name)] = dom::text(comment);
        },
        Names::elm_Comment);
    digitalPrinting_ = resource(Names::elm_DigitalPrintingParams);
    if (digitalPrinting_ != nullptr) {
        Element const* ref = dom::child(digitalPrinting_, Names::elm_MediaRef);
        if (ref != nullptr) jobMediaElement_ = media(dom::value(ref, Names::atr_rRef));
        jobMedia_ = mediaInfo(jobMediaElement_);
    }
}

PreviewModel Reader::read()
{
    PreviewModel model;
    readPageProgram();
    model.title = jobName();
    readSheets(model);
    readFinishing(model.finishing, model.sheets.front());
    summarise(model.program);
    readLegend(model);
    return model;
}

Element const* Reader::media(std::string_view id) const
{
    auto it = media_.find(id);
    return it == media_.end() ? nullptr : it->second;
}

std::string Reader::comment(char const* name) const
{
    auto it = comments_.find(name);
    return it == comments_.end() ? std::string() : it->second;
}

// The orientation of a process's input component ("" when it has none).
std::string Reader::componentOrientation(char const* process) const
{
    auto it = std::find(types_.begin(), types_.end(), process);
    if (it == types_.end() || links_ == nullptr) return std::string();
    double const index = static_cast<double>(it - types_.begin());
    std::string orientation;
    dom::forEachChild(
        links_,
        [&](Element const* link) {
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

std::string Reader::jobName() const
{
    std::string name = dom::attribute(root_, Names::atr_DescriptiveName);
    if (name.empty()) {
        if (Element const* info = resource(Names::elm_CustomerInfo)) {
            name = dom::attribute(info, Names::atr_CustomerJobName);
        }
    }
    return name;
}

Size Reader::documentSize(bool& known) const
{
    std::vector<double> const d = numbers(comment(Names::ext_DocumentDimension));
    known = d.size() >= 2 && d[0] > 0 && d[1] > 0;
    return known ? Size{d[0], d[1]} : kA4;
}

std::vector<Reader::Partition> Reader::partitions(Element const* resource) const
{
    std::vector<Partition> out;
    if (resource == nullptr) return out;
    dom::forEachChild(
        resource,
        [&](Element const* part) {
            if (dom::hasAttribute(part, Names::atr_RunIndex)) {
                out.push_back({dom::value(part, Names::atr_RunIndex), part});
            }
        },
        dom::localName(resource).c_str());
    return out;
}

std::string Reader::plexityOf(std::string_view sides)
{
    if (sides.empty()) return std::string();
    return sides.substr(0, 8) == "TwoSided" ? "duplex" : "simplex";
}

// ---- sheets ----

void Reader::readSheets(PreviewModel& model) const
{
    Element const* lpp = layoutPreparation_;
    Sheet body;
    body.title = "Body";
    bool documentKnown = false;
    Size const document = documentSize(documentKnown);
    body.mediaName = jobMedia_.name;
    if (jobMedia_.hasDimension) {
        body.media = jobMedia_.dimension;
    } else {
        body.media = document;
        body.sizeNote = documentKnown ? "no media size: the document's page size is shown"
                                      : "no media size: A4 is shown";
    }
    body.sides = dom::attribute(lpp, Names::atr_Sides);
    body.twoSided = body.sides.rfind("TwoSided", 0) == 0;

    std::vector<double> const numberUp = numbers(dom::attribute(lpp, Names::atr_NumberUp));
    if (numberUp.size() >= 2 && numberUp[0] >= 1 && numberUp[1] >= 1 && numberUp[0] <= 64 &&
        numberUp[1] <= 64) {
        body.columns = static_cast<int>(numberUp[0]);
        body.rows = static_cast<int>(numberUp[1]);
    }
    readCells(body, firstBodyPage_);
    readSheetNotes(body);
    readMarks(body.marks);
    model.sheets.push_back(body);

    // One sheet for each kind of cover or inserted sheet that differs from the others.
    std::unordered_map<std::string, std::size_t> kinds;  // the kinds met, in the order met
    std::string key;
    for (Placed const& placed : ranges_) {
        if (placed.kind == Range::Kind::Body) continue;
        key.assign(1, static_cast<char>('0' + static_cast<int>(placed.kind)));
        key.append(placed.inserted ? "i" : "p").append(placed.sheetUsage).append("\n");
        if (placed.media != nullptr) key.append(dom::value(placed.media, Names::atr_DescriptiveName));
        key.append("\n").append(plexityOf(placed.sides));
        auto const [it, added] = kinds.emplace(key, kinds.size());
        if (!added) {
            std::size_t const index = it->second + 1;
            if (index < model.sheets.size()) ++model.sheets[index].alike;
            continue;
        }
        if (model.sheets.size() > kMaxOtherSheets) {
            ++model.sheetsNotShown;
            continue;
        }
        model.sheets.push_back(coverSheet(placed, body));
    }
}

Sheet Reader::coverSheet(Placed const& placed, Sheet const& body) const
{
    Range const range = rangeOf(placed);
    Sheet sheet = body;
    sheet.notes.clear();
    sheet.alike = 0;
    std::string const kind = range.kind == Range::Kind::FrontCover  ? "Front cover"
                             : range.kind == Range::Kind::BackCover ? "Back cover"
                                                                    : "Cover";
    if (range.inserted) {
        sheet.title = kind + ": inserted sheet" +
                      (range.sheetUsage.empty() ? std::string() : " (" + range.sheetUsage + ")");
        sheet.blank = true;
        sheet.twoSided = false;
        sheet.sides.clear();
        sheet.marks.clear();
    } else {
        sheet.title = kind + (range.pages.empty() ? std::string() : ", " + range.pages);
        sheet.sides = placed.sides;
        sheet.twoSided = sheet.sides.rfind("TwoSided", 0) == 0;
    }
    sheet.mediaName = range.media;
    MediaInfo const info = mediaInfo(placed.media);
    if (info.hasDimension) {
        sheet.media = info.dimension;
        sheet.sizeNote.clear();
    }
    sheet.front.clear();
    sheet.back.clear();
    sheet.pagesNote.clear();
    if (!sheet.blank) {
        Span const& span = placed.span;
        readCells(sheet, span.known ? span.first + 1 : 1,
                  span.known && span.last >= 0 ? span.last + 1 : 0);
    }
    return sheet;
}

void Reader::readCells(Sheet& sheet, long long firstPage, long long lastPage) const
{
    Element const* lpp = layoutPreparation_;
    int const columns = sheet.columns;
    int const rows = sheet.rows;
    std::vector<double> const step = numbers(dom::attribute(lpp, Names::atr_StepRepeat));
    int stepX = 1;
    int stepY = 1;
    if (step.size() >= 2 && step[0] >= 1 && step[1] >= 1) {
        stepX = static_cast<int>(std::min<double>(columns, step[0]));
        stepY = static_cast<int>(std::min<double>(rows, step[1]));
    }
    int const distinctColumns = std::max(1, columns / stepX);
    int const distinctRows = std::max(1, rows / stepY);
    long long const perSide = static_cast<long long>(distinctColumns) * distinctRows;

    // Cells turned by 180 degrees: the whole sheet, odd or even columns, or by turns.
    bool const rotate180 = dom::attribute(lpp, Names::atr_Rotate) == "Rotate180";
    std::string const turnedColumns = generalId(lpp, Names::ext_StepRepeatRotate180);
    std::vector<std::string> const cellRotate = words(dom::attribute(lpp, Names::ext_CellRotate));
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
            bool const acrossRows = columns == 1 && rows >= 2;
            int const pair = acrossRows ? row / 2 : index / 2;
            int const inPair = acrossRows ? row % 2 : column % 2;
            long long const outer = pages - 2 * pair;  // the highest page of the pair
            long long const inner = 2 * pair + 1;
            long long left = back ? inner + 1 : outer;
            long long right = back ? outer - 1 : inner;
            // Bound on the right (or at the bottom), the pages of each pair swap sides.
            if (binding == "Right" || binding == "Bottom") std::swap(left, right);
            page = inPair == 0 ? left : right;
            if (page < 1 || page > pages) page = 0;
        } else {
            long long const index = static_cast<long long>(row / stepY) * distinctColumns + column / stepX;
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

void Reader::readSheetNotes(Sheet& sheet) const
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
            if (!(x == "Center" && y == "Center") && !(x.empty() && y.empty())) {
                add("image position " + x + " / " + y);
            }
            std::vector<double> const front = numbers(dom::attribute(shift, Names::atr_ShiftFront));
            std::vector<double> const back = numbers(dom::attribute(shift, Names::atr_ShiftBack));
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
    if (!direction.empty() && direction != Names::atr_FoldCatalog) add("presentation " + direction);
}

void Reader::readMarks(std::vector<Mark>& marks) const
{
    Element const* layout = resource(Names::elm_Layout);
    if (layout == nullptr) return;
    dom::forEachChild(
        layout,
        [&](Element const* object) {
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

// ---- legend ----

void Reader::readLegend(PreviewModel& model) const
{
    auto add = [&](char const* label, std::string value) {
        model.legend.push_back({label, std::move(value)});
    };
    add("Job", model.title.empty() ? std::string("(no name)") : model.title);

    std::string runLength = "1 copy";
    if (links_ != nullptr) {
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
                    // An Amount beyond any count of copies (the encoder writes an int) is shown
                    // as the document gives it.
                    if (std::abs(amount[0]) <= static_cast<double>(std::numeric_limits<int>::max())) {
                        auto const copies = static_cast<long long>(amount[0]);
                        runLength = grouped(copies) + (copies == 1 ? " copy" : " copies");
                    } else {
                        runLength = isolated(dom::attribute(link, Names::atr_Amount)) + " copies";
                    }
                }
            },
            Names::elm_ComponentLink);
    }
    add("Run length", runLength);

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
    if (!covers.empty()) add("Covers", covers);
    std::string chain;
    for (std::string const& type : types_) chain.append(chain.empty() ? "" : " \u2192 ").append(withoutExtensionPrefix(type));
    add("Processes", chain.empty() ? std::string("none") : chain);
}

namespace {

// The model of what is kept of a text; `release` lets the text go once it is read.
template <typename Release>
PreviewModel readKept(std::string const& documentText, Release release)
{
    try {
        dom::Document const document(documentText, keptParts());
        release();
        return Reader(document.root()).read();
    } catch (std::exception const&) {
        throw;
    } catch (...) {
        // Xerces' own exceptions: its out-of-memory as std::bad_alloc, any other as the
        // document's error, never past the library.
        try {
            JDF::rethrowAsReadError();
        } catch (JDF::ReadError const& e) {
            throw PreviewError(JDF::readErrorMessage("the document", e));
        }
    }
}

}  // namespace

PreviewModel readPreviewModel(std::string const& documentText)
{
    return readKept(documentText, [] {});
}

PreviewModel readPreviewModel(std::string&& documentText)
{
    std::string text = std::move(documentText);
    return readKept(text, [&] { std::string().swap(text); });
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
