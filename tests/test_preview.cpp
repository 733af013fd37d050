// Job previews: the model that the reader gets from encoded documents (grids, page order, the
// page program, what it reads and skips), the drawing in every format, the SVG in a real
// browser, and jdfencode --preview with good and bad input. The finished product's model:
// test_preview_finishing.cpp.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <xercesc/dom/DOM.hpp>

#include "../fuzz/PreviewModelText.h"
#include "EncoderTestSupport.h"
#include "HostileDocuments.h"
#include "PreviewTestSupport.h"
#include "jdf/Read.h"
#include "jdfpreview/Preview.h"
#include "jdfpreview/PreviewTesting.h"

namespace fs = std::filesystem;
using namespace vyr::ctlrsvc::jdfpreview;
using testsupport::exampleText;
using testsupport::modelOf;

// POSIX leaves it to the program to declare this variable. It has to stand outside the unnamed
// namespace to mean the C library's own, which runBounded hands to the browser.
extern char** environ;

namespace {

// Reduces the cells to their page numbers in the order of the list, so that a whole side of a
// sheet is compared, and printed on failure, as one value.
std::vector<long long> pagesOf(std::vector<Cell> const& cells)
{
    std::vector<long long> pages;
    for (Cell const& cell : cells) pages.push_back(cell.page);
    return pages;
}

std::vector<bool> turnedOf(std::vector<Cell> const& cells)
{
    std::vector<bool> turned;
    for (Cell const& cell : cells) turned.push_back(cell.turned);
    return turned;
}


// ---- pixels ----

struct Image {
    // Owns the cairo surface and releases it with cairo's own function. This makes Image movable
    // but not copyable.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface{nullptr, cairo_surface_destroy};
    int width() const { return cairo_image_surface_get_width(surface.get()); }
    int height() const { return cairo_image_surface_get_height(surface.get()); }
    // The pixel as 0xRRGGBB.
    unsigned pixel(int x, int y) const
    {
        // Rows can be padded, so a row starts at y times the stride and not at y times the width.
        // A pixel is one 32-bit word in the machine's byte order, and the mask drops its top byte,
        // which holds alpha or nothing. The coordinates are not checked and must lie inside the
        // picture.
        unsigned char const* data = cairo_image_surface_get_data(surface.get());
        int const stride = cairo_image_surface_get_stride(surface.get());
        return *reinterpret_cast<std::uint32_t const*>(data + y * stride + x * 4) & 0xFFFFFF;
    }
    // The share of pixels that are not white.
    double inked() const
    {
        // Looks at every second pixel of every second row, about a quarter of them: a row of 1200
        // pixels gives 600 samples. The comparison adds 0 or 1 to the count.
        long long count = 0;
        for (int y = 0; y < height(); y += 2) {
            for (int x = 0; x < width(); x += 2) count += pixel(x, y) != 0xFFFFFF;
        }
        return static_cast<double>(count) / ((width() / 2) * (height() / 2));
    }
};

Image readPng(fs::path const& path)
{
    Image image;
    // On failure cairo returns an error surface, not null. Its width and height read as 0, so the
    // size checks of the callers report a picture that could not be loaded.
    image.surface.reset(cairo_image_surface_create_from_png(path.c_str()));
    // cairo asks for a flush before the pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(image.surface.get());
    return image;
}

// Compares blue, green and red separately, each within the tolerance, because renderers round
// colours differently. Against 0x294A73, the colour 0x294A80 is refused: its blue is 128 instead
// of 115, which is 13 apart and more than 12.
bool near(unsigned rgb, unsigned expected, int tolerance = 12)
{
    for (int shift : {0, 8, 16}) {
        int const a = static_cast<int>((rgb >> shift) & 0xFF);
        int const b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) return false;
    }
    return true;
}

// The header bar's colour, at the top left of every picture.
constexpr unsigned kHeaderColour = 0x294A73;
constexpr int kCanvasWidth = 1200;

// A folder in TMPDIR, else in the build tree, removed when the tests end.
fs::path const& scratchDir()
{
    // The runner is used for its folder alone. As a local static it is created by the first call
    // and lives until the program exits, so the returned reference stays valid in later tests.
    static testsupport::ToolRunner const folder;
    return folder.dir();
}

// ---- the SVG as XML ----

struct XmlCheck {
    // An empty list means that the picture passed. Findings are collected, not thrown, so a
    // failing test can see more than the first.
    std::vector<std::string> problems;
    std::string rootName;
    double width = 0;
    double height = 0;
};

std::string utf8Of(XMLCh const* text)
{
    // Xerces allocates this buffer and leaves it to the caller, so the text is copied into a
    // string before the buffer is released.
    char* bytes = xercesc::XMLString::transcode(text);
    std::string out(bytes);
    xercesc::XMLString::release(&bytes);
    return out;
}

// Visits the element, its attributes and then its children, recursively. Together the checks hold
// the picture to having no active content and loading nothing from outside itself.
void walk(xercesc::DOMElement const* element, XmlCheck& check)
{
    std::string const name = utf8Of(element->getTagName());
    if (name == "script" || name == "foreignObject" || name == "iframe" || name == "object") {
        check.problems.push_back("element " + name);
    }
    xercesc::DOMNamedNodeMap const* attributes = element->getAttributes();
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
        std::string const attribute = utf8Of(attributes->item(i)->getNodeName());
        std::string const value = utf8Of(attributes->item(i)->getNodeValue());
        // Event handlers such as onload or onclick are recognised by their first two letters, so
        // any attribute whose name begins with on is reported.
        if (attribute.rfind("on", 0) == 0) check.problems.push_back("handler " + attribute);
        bool const reference = attribute == "href" || attribute == "xlink:href" || attribute == "src";
        // A reference may point inside the document or carry its image data along. For example,
        // href="#glyph" passes and href="other.svg" is reported.
        if (reference && value.rfind("#", 0) != 0 && value.rfind("data:image/", 0) != 0) {
            check.problems.push_back(attribute + "=" + value);
        }
        // A value can hold several url( parts, so the search goes on behind each hit. Each must be
        // followed directly by #: url(#clip) passes, while url(other.svg) or a quoted target is
        // reported.
        for (std::size_t at = value.find("url("); at != std::string::npos; at = value.find("url(", at + 1)) {
            if (value.compare(at, 5, "url(#") != 0) check.problems.push_back("url in " + attribute);
        }
    }
    for (xercesc::DOMElement const* child = element->getFirstElementChild(); child != nullptr;
         child = child->getNextElementSibling()) {
        walk(child, check);
    }
}

XmlCheck checkSvg(std::string const& svg)
{
    XmlCheck check;
    try {
        JDF::ParsedDocument const parsed = JDF::parseDom(svg);
        xercesc::DOMElement const* root = parsed.root();
        check.rootName = utf8Of(root->getTagName());
        // The names are spelled out as zero-terminated arrays of Xerces' character type, which is
        // what getAttribute takes.
        XMLCh width[] = {'w', 'i', 'd', 't', 'h', 0};
        XMLCh height[] = {'h', 'e', 'i', 'g', 'h', 't', 0};
        // atof reads the number at the start and ignores a unit behind it, so a width of 1200pt
        // would count as 1200. A missing attribute gives 0.
        check.width = std::atof(utf8Of(root->getAttribute(width)).c_str());
        check.height = std::atof(utf8Of(root->getAttribute(height)).c_str());
        walk(root, check);
    } catch (JDF::ReadError const& e) {
        // Text that cannot be parsed becomes a finding, so the caller learns of it in the same
        // list as the others.
        check.problems.push_back(std::string("not read: ") + e.what());
    }
    // Searches the raw text, outside the try block, so a document type is also reported when
    // parsing has failed.
    if (svg.find("<!DOCTYPE") != std::string::npos || svg.find("<!ENTITY") != std::string::npos) {
        check.problems.push_back("document type");
    }
    return check;
}

}  // namespace

// ---- sheets ----

TEST(PreviewSheets, GridsPageOrderAndTurnedCellsAreTheDocumentsFirstSheet)
{
    struct Case {
        char const* what;
        std::string json;
        int columns;
        int rows;
        std::vector<long long> front;
        std::vector<long long> back;  // empty: one-sided
        std::vector<bool> turned;     // of the front cells
    };
    std::string const a4 = R"("media": {"mediaSizeWidth": 2100, "mediaSizeHeight": 2970})";
    // On an eight-page saddle sheet the pages side by side add up to 9: 8 and 1 outside, 2 and 7
    // inside, with the two places swapped for binding on the right. Cells are listed row by row,
    // which the same-up cases show: in a 2 by 2 grid, turning the odd columns marks the first and
    // third cell.
    Case const cases[] = {
        {"2-up, duplex: consecutive pages side by side",
         "{" + a4 + R"(, "misc": {"plexity": "Duplex", "layoutNUp": "True", "numberNUpImages": 2}})", 2, 1,
         {1, 2}, {3, 4}, {false, false}},
        {"4-up, simplex", "{" + a4 + R"(, "misc": {"layoutNUp": "True", "numberNUpImages": 4}})", 2, 2,
         {1, 2, 3, 4}, {}, {false, false, false, false}},
        {"same-up 2 of 2-up, odd columns turned",
         "{" + a4 + R"(, "misc": {"layoutNUp": "True", "numberNUpImages": 2, "layoutSameUp": "FlippedOddColumns", "numberSameUpImages": 2}})",
         2, 2, {1, 2, 1, 2}, {}, {true, false, true, false}},
        {"same-up 2 of 2-up, even columns turned",
         "{" + a4 + R"(, "misc": {"layoutNUp": "True", "numberNUpImages": 2, "layoutSameUp": "FlippedEvenColumns", "numberSameUpImages": 2}})",
         2, 2, {1, 2, 1, 2}, {}, {false, true, false, true}},
        {"eight-page saddle booklet bound on the left",
         "{" + a4 + R"(, "misc": {"plexity": "Duplex", "booklet": 2, "leafingEdge": "Left"}})", 2, 1, {8, 1},
         {2, 7}, {false, false}},
        {"eight-page saddle booklet bound on the right",
         "{" + a4 + R"(, "misc": {"plexity": "Duplex", "booklet": 2, "leafingEdge": "Right"}})", 2, 1, {1, 8},
         {7, 2}, {false, false}},
        {"the whole sheet turned", "{" + a4 + R"(, "misc": {"rotate180": "On"}})", 1, 1, {1}, {}, {true}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewModel const model = modelOf(c.json);
        // The next line indexes the list, so the test has to stop here when it is empty.
        ASSERT_FALSE(model.sheets.empty());
        Sheet const& body = model.sheets[0];
        EXPECT_EQ(body.columns, c.columns);
        EXPECT_EQ(body.rows, c.rows);
        EXPECT_EQ(pagesOf(body.front), c.front);
        EXPECT_EQ(pagesOf(body.back), c.back);
        EXPECT_EQ(body.twoSided, !c.back.empty());
        EXPECT_EQ(turnedOf(body.front), c.turned);
        // The ticket gives tenths of a millimetre and the model points: 2100 × 72 / 254 = 595.276
        // and 2970 × 72 / 254 = 841.890.
        EXPECT_NEAR(body.media.width, 595.276, 0.01);
        EXPECT_NEAR(body.media.height, 841.890, 0.01);
    }
}

TEST(PreviewSheets, ABookletStatesThePageCountItAssumes)
{
    PreviewModel const model = modelOf(exampleText("layout-booklet.json"));
    // at() throws when there is no sheet, which fails the test cleanly, where an index would read
    // past the end.
    Sheet const& body = model.sheets.at(0);
    EXPECT_EQ(body.pagesNote, "8 pages assumed: the document does not say how many");
    // The notes are searched for this text instead of compared as a list, so other notes may stand
    // beside it.
    EXPECT_NE(std::find(body.notes.begin(), body.notes.end(), "creep outwards (positive), steps 0 2 4 6"),
              body.notes.end());
    ASSERT_EQ(body.marks.size(), 1u);
    EXPECT_EQ(body.marks[0].kind, Mark::Kind::PageNumber);
    EXPECT_EQ(body.marks[0].position, "Bottom");
    EXPECT_EQ(body.marks[0].justification, "Center");
}

TEST(PreviewSheets, MarksStandWhereTheDocumentPutsThem)
{
    PreviewModel const model = modelOf(exampleText("full.json"));
    // Refers into model, so the model must be a named variable that outlives it.
    std::vector<Mark> const& marks = model.sheets.at(0).marks;
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].kind, Mark::Kind::ColorBar);
    EXPECT_EQ(marks[0].label, "Strip A");
    EXPECT_EQ(marks[0].position + " " + marks[0].justification, "Bottom Center");
    EXPECT_EQ(marks[1].kind, Mark::Kind::PageNumber);
    EXPECT_EQ(marks[1].label, "p. 1");
    EXPECT_EQ(marks[2].kind, Mark::Kind::CutMarks);
    EXPECT_EQ(marks[3].kind, Mark::Kind::InformationBar);
    EXPECT_EQ(marks[3].label, "Job info");
    EXPECT_EQ(marks[3].position + " " + marks[3].justification, "Top Left");
    // The body's first sheet starts after the two pages of the front cover.
    EXPECT_EQ(pagesOf(model.sheets[0].front), (std::vector<long long>{3, 4}));
}

// ---- page program ----

TEST(PreviewProgram, CoversAndInsertedSheetsStandInPageOrder)
{
    struct Tile {
        Range::Kind kind;
        bool inserted;
        std::string pages;
        std::string media;
        std::string plexity;
    };
    struct Case {
        char const* example;
        std::vector<Tile> tiles;
    };
    using K = Range::Kind;
    // The page numbers run on from range to range. In full.json the front cover takes 1 to 2, the
    // body 3 to 46 and the back cover page 47. In layout-covers.json the front cover is an
    // inserted sheet without pages, so the body begins at 1. Inserted sheets are expected to have
    // no plexity.
    Case const cases[] = {
        {"covers.json",
         {{K::FrontCover, false, "1 to 2", "Cover 250", "simplex"},
          {K::Body, false, "3 to the end", "Body 90", "simplex"},
          {K::BackCover, true, "", "Tab stock", ""}}},
        {"layout-covers.json",
         {{K::FrontCover, true, "", "Cover stock", ""},
          {K::Body, false, "1 to 20", "Plain A4", "duplex"},
          {K::BackCover, false, "21 to 22", "Back cover stock", "duplex"}}},
        {"full.json",
         {{K::FrontCover, false, "1 to 2", "Gloss 300", "duplex"},
          {K::Body, false, "3 to 46", "Silk 150", "duplex"},
          {K::BackCover, true, "page 47", "Board 350", ""}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.example);
        PreviewModel const model = modelOf(exampleText(c.example));
        std::vector<Range> const& ranges = model.program.head;
        // Stops the test before the loop, which uses the same index for both lists.
        ASSERT_EQ(ranges.size(), c.tiles.size());
        // With so few ranges they all fit in the head, so the total equals its size.
        EXPECT_EQ(model.program.total, c.tiles.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            // Adds the number of the tile to the name of the example in failure messages.
            SCOPED_TRACE(i);
            EXPECT_EQ(ranges[i].kind, c.tiles[i].kind);
            EXPECT_EQ(ranges[i].inserted, c.tiles[i].inserted);
            EXPECT_EQ(ranges[i].pages, c.tiles[i].pages);
            EXPECT_EQ(ranges[i].media, c.tiles[i].media);
            EXPECT_EQ(ranges[i].plexity, c.tiles[i].plexity);
        }
        // A sheet for the body and for each kind of cover.
        EXPECT_EQ(model.sheets.size(), 3u);
    }
    PreviewModel const covers = modelOf(exampleText("covers.json"));
    EXPECT_EQ(covers.program.head[0].mediaColour, "Ivory");
    EXPECT_EQ(covers.program.head[2].sheetUsage, "Trailer");
    EXPECT_TRUE(covers.sheets[2].blank);
}

// The reader goes by namespaces: a JDF document with a prefix is drawn as it is without one, a
// root of another namespace is not JDF, and elements of other namespaces are not resources.
// A text given up to the reader gives the model that the same text lent to it gives; the reader
// keeps only what it reads, whatever else the document holds around it.
TEST(PreviewReading, AGivenUpTextAndWhatIsNotReadLeaveTheModelAlone)
{
    testsupport::Encoded const e = testsupport::encodeJson(exampleText("full.json"));
    ASSERT_TRUE(e.ok);
    PreviewModel const lent = readPreviewModel(e.xml);
    std::string text = e.xml;
    // Elements that the reader does not read, beside and within what it does.
    std::string const unread = R"(<Unread Sides="OneSidedFront"><Media ID="r5" DescriptiveName="Not this"/></Unread>)";
    text.insert(text.find("<ResourcePool>") + std::string("<ResourcePool>").size(), unread);
    text.insert(text.find("<ResourceLinkPool>") + std::string("<ResourceLinkPool>").size(), unread);
    text.insert(text.find("<AuditPool>") + std::string("<AuditPool>").size(), unread);
    PreviewModel const given = readPreviewModel(std::move(text));
    EXPECT_EQ(given.title, lent.title);
    ASSERT_EQ(given.legend.size(), lent.legend.size());
    for (std::size_t i = 0; i < lent.legend.size(); ++i) EXPECT_EQ(given.legend[i].value, lent.legend[i].value);
    ASSERT_EQ(given.sheets.size(), lent.sheets.size());
    for (std::size_t i = 0; i < lent.sheets.size(); ++i) {
        EXPECT_EQ(given.sheets[i].title, lent.sheets[i].title);
        EXPECT_EQ(pagesOf(given.sheets[i].front), pagesOf(lent.sheets[i].front));
        EXPECT_EQ(given.sheets[i].notes, lent.sheets[i].notes);
    }
    EXPECT_EQ(given.finishing.disagreements, lent.finishing.disagreements);
    EXPECT_EQ(given.finishing.notes, lent.finishing.notes);
    EXPECT_EQ(given.program.total, lent.program.total);
}

// The reader goes by namespaces: a JDF document with a prefix is drawn as it is without one, a
// root of another namespace is not JDF, and elements of other namespaces are not resources.
TEST(PreviewNamespaces, PrefixedJdfIsDrawnAndOtherNamespacesAreNot)
{
    testsupport::Encoded const e = testsupport::encodeJson(exampleText("covers.json"));
    ASSERT_TRUE(e.ok);
    std::string const jdfNamespace = "xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"";
    // Makes sure that the text is there before it is replaced: replacedOnce passes the result of
    // find straight on, and replace throws when nothing was found.
    ASSERT_NE(e.xml.find(jdfNamespace), std::string::npos);
    // Changes the first occurrence and leaves later ones alone. The text is taken by value, so
    // e.xml stays as it was for the other variants.
    auto replacedOnce = [](std::string text, std::string const& from, std::string const& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    // Boils a model down to its title, the number of sheets and the pages, media and plexity of
    // each range in the head, so two models can be compared as one string.
    auto summary = [](PreviewModel const& model) {
        std::string text = model.title + "|" + std::to_string(model.sheets.size());
        for (Range const& r : model.program.head) text += "|" + r.pages + "/" + r.media + "/" + r.plexity;
        return text;
    };
    std::string const plain = summary(readPreviewModel(e.xml));

    // Puts jdf: before element names in start and end tags, so </ResourcePool> becomes
    // </jdf:ResourcePool>. The name must be followed by a blank, a slash or a closing bracket,
    // which leaves names that already have a prefix alone, since a colon follows there. The
    // default namespace declaration is then replaced by one for the prefix, otherwise the new
    // names would be unbound.
    std::string const prefixed =
        replacedOnce(std::regex_replace(e.xml, std::regex("<(/?)([A-Za-z][A-Za-z0-9]*)(?=[\\s/>])"),
                                        "<$1jdf:$2"),
                     jdfNamespace, "xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"");
    // Shows that the expression has really matched. Without this, a document left unprefixed could
    // pass the comparison.
    ASSERT_NE(prefixed.find("<jdf:ResourcePool>"), std::string::npos);
    EXPECT_EQ(summary(readPreviewModel(prefixed)), plain);

    try {
        readPreviewModel(replacedOnce(e.xml, jdfNamespace, "xmlns=\"urn:evil\""));
        // Reached when no exception came. An exception of another type is not caught below and
        // fails the test as well.
        ADD_FAILURE() << "a root of another namespace was drawn";
    } catch (PreviewError const& error) {
        EXPECT_NE(std::string(error.what()).find("not a JDF document"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("urn:evil"), std::string::npos) << error.what();
    }

    // A foreign element of a resource's name and ID is no resource: the media stay the JDF ones.
    std::string const foreign = replacedOnce(
        e.xml, "</ResourcePool>",
        "<Media xmlns=\"urn:other\" ID=\"r6\" DescriptiveName=\"Foreign\"/>"
        "<o:LayoutPreparationParams xmlns:o=\"urn:other\"/></ResourcePool>");
    EXPECT_EQ(summary(readPreviewModel(foreign)), plain);
}

// RunIndex ranges are read as the checker reads them, with or without blanks around "~".
TEST(PreviewProgram, RunIndexWithoutBlanksGivesTheSamePages)
{
    testsupport::Encoded const e = testsupport::encodeJson(exampleText("covers.json"));
    ASSERT_TRUE(e.ok);
    // If the encoder wrote the range differently, the replacement below would change nothing and
    // the test would pass without testing the form without blanks.
    ASSERT_NE(e.xml.find("RunIndex=\"0 ~ 1\""), std::string::npos);
    PreviewModel const model =
        readPreviewModel(std::regex_replace(e.xml, std::regex("RunIndex=\"0 ~ 1\""), "RunIndex=\"0~1\""));
    ASSERT_FALSE(model.program.head.empty());
    // The index counts pages from 0 and the caption from 1, so 0~1 reads as 1 to 2.
    EXPECT_EQ(model.program.head[0].pages, "1 to 2");
}

namespace {

// A page program of `ranges` body ranges of four pages with the print mode Plain.
std::string bodyRangesJson(int ranges)
{
    std::string json = R"({"jobName": "Long job", "media": {"mediaName": "Plain 80", "mediaSizeWidth": 2100,)"
                       R"( "mediaSizeHeight": 2970}, "misc": {"plexity": "Duplex"}, "pageProgram": [)";
    for (int i = 0; i < ranges; ++i) {
        if (i != 0) json += ',';
        json += R"({"pageRangeStart": )" + std::to_string(4 * i) + R"(, "pageRangeEnd": )" +
                std::to_string(4 * i + 3) +
                R"(, "pageCount": 4, "pageRangeType": "Printed", "misc": {"mediaPrintModeName": "Plain"}})";
    }
    return json + "]}";
}

}  // namespace

TEST(PreviewProgram, AHundredThousandRangesAreSummarisedAndThePictureStaysTheSameSize)
{
    PreviewModel const large = modelOf(bodyRangesJson(100000));
    EXPECT_EQ(large.program.total, 100000u);
    // The first 50 and the last 50 ranges stay as tiles and the 99 900 between them, numbers 51 to
    // 99 950, become one line of summary.
    EXPECT_EQ(large.program.head.size(), 50u);
    EXPECT_EQ(large.program.tail.size(), 50u);
    ASSERT_EQ(large.program.summary.size(), 1u);
    EXPECT_EQ(large.program.summary[0].text,
              "ranges 51 to 99 950: 99 900 body ranges, \u2068Plain 80\u2069, duplex, print mode "
              "\u2068Plain\u2069");
    // The last range has i = 99 999 and covers the pages 399 996 to 399 999 counted from 0, which
    // the caption shows one higher.
    EXPECT_EQ(large.program.tail.back().pages, "399 997 to 400 000");

    PreviewModel const small = modelOf(bodyRangesJson(1000));
    std::string const largeSvg = paintPreview(large, PreviewFormat::Svg);
    std::string const smallSvg = paintPreview(small, PreviewFormat::Svg);
    // Both jobs are long enough to be summarised, so a hundred times as many ranges may change the
    // numbers in the captions but must not add tiles. The margin of a tenth leaves room for the
    // longer numbers.
    EXPECT_LT(static_cast<double>(largeSvg.size()), 1.1 * static_cast<double>(smallSvg.size()));

    // Below the limit every range is a tile.
    PreviewModel const few = modelOf(bodyRangesJson(300));
    EXPECT_EQ(few.program.head.size(), 300u);
    EXPECT_TRUE(few.program.summary.empty());
}

// ---- reading in slices ----

namespace {

namespace previewtesting = vyr::ctlrsvc::jdfpreview::testing;

// Readings on this thread cut documents into slices of at least `bytes` of pool children while
// it lives (1: as many slices as the cuts allow; SIZE_MAX: never).
class SliceBytes {
public:
    explicit SliceBytes(std::size_t bytes) { previewtesting::setSliceBytes(bytes); }
    ~SliceBytes() { previewtesting::setSliceBytes(0); }
};

// The model of a document as text, read whole or in slices, and the slices it was read in.
std::string modelOf(std::string const& text, std::size_t sliceBytes, std::size_t& slices)
{
    SliceBytes const setting(sliceBytes);
    std::string model = readerchecks::previewModelText(readPreviewModel(text));
    slices = previewtesting::lastSliceCount();
    return model;
}

// The message of the reader's refusal of a document, read whole or in slices.
std::string refusalOf(std::string const& text, std::size_t sliceBytes)
{
    SliceBytes const setting(sliceBytes);
    try {
        readPreviewModel(text);
    } catch (PreviewError const& e) {
        EXPECT_EQ(previewtesting::lastSliceCount(), 0u);
        return e.what();
    }
    return "(read)";
}

std::string insertedBefore(std::string text, std::string const& at, std::string const& what, bool last = false)
{
    std::size_t const place = last ? text.rfind(at) : text.find(at);
    EXPECT_NE(place, std::string::npos) << at;
    return place == std::string::npos ? text : text.insert(place, what);
}

}  // namespace

// A large document is read in slices side by side: whatever the markup around and within the
// pool's children, the model is the one of the document read whole.
TEST(PreviewSlices, ADocumentReadInSlicesGivesTheModelReadWhole)
{
    std::string const full = testsupport::encodeJson(exampleText("full.json")).xml;
    std::string const poolChild = "<Media ";
    struct Case {
        char const* name;
        std::string text;
    };
    std::vector<Case> cases;
    for (auto const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        testsupport::Encoded const e = testsupport::encodeJson(testsupport::readFile(entry.path()));
        ASSERT_TRUE(e.ok) << entry.path();
        cases.push_back({"an example", e.xml});
    }
    cases.push_back({"a long page program", testsupport::encodeJson(bodyRangesJson(400)).xml});
    cases.push_back(
        {"markup that looks like the pool's end, in comments, CDATA, instructions and values",
         insertedBefore(insertedBefore(full, poolChild,
                                       "<!-- </ResourcePool> <Media/> --><?note </ResourcePool>?>\n"
                                       "<Unread Note='a \"quoted\" > b' Other=\"c /> d\"/>"),
                        "</ResourcePool>", "<Unread><![CDATA[</ResourcePool><Media ID=\"r5\">]]></Unread>")});
    cases.push_back({"a pool of its own prefix", std::regex_replace(
                                                     std::regex_replace(full, std::regex("<ResourcePool>"),
                                                                        "<p:ResourcePool xmlns:p=\"http://www.CIP4."
                                                                        "org/JDFSchema_1_1\">"),
                                                     std::regex("</ResourcePool>"), "</p:ResourcePool>")});
    cases.push_back({"every element prefixed",
                     std::regex_replace(std::regex_replace(full, std::regex("<(/?)([A-Za-z][A-Za-z0-9]*)(?=[\\s/>])"),
                                                           "<$1jdf:$2"),
                                        std::regex("xmlns=\"http://www.CIP4.org/JDFSchema_1_1\""),
                                        "xmlns:jdf=\"http://www.CIP4.org/JDFSchema_1_1\"")});
    cases.push_back({"a pool of another namespace first",
                     insertedBefore(full, "<ResourcePool>",
                                    "<o:ResourcePool xmlns:o=\"urn:other\"><Media ID=\"r5\" DescriptiveName=\"No\"/>"
                                    "\n<Media ID=\"r6\" DescriptiveName=\"Neither\"/>\n</o:ResourcePool>")});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t wholeSlices = 0;
        std::size_t slices = 0;
        std::string const whole = modelOf(c.text, SIZE_MAX, wholeSlices);
        EXPECT_EQ(wholeSlices, 0u);
        EXPECT_EQ(modelOf(c.text, 1, slices), whole);
        EXPECT_GE(slices, 2u);
    }
}

// A document that the reader refuses is refused alike, read in slices or whole: a fault in any
// slice sends the reading back to the whole text, which names the fault and its place.
TEST(PreviewSlices, AFaultInASliceIsRefusedAsTheWholeDocumentIs)
{
    std::string const full = testsupport::encodeJson(exampleText("full.json")).xml;
    struct Case {
        char const* name;
        std::string text;
    };
    std::vector<Case> cases = {
        {"an element left open in the last child", insertedBefore(full, "</ResourcePool>", "<Open>")},
        {"an end tag of another name in a middle child",
         insertedBefore(full, "<Media ", "<A></B>", true)},
        {"a comment that does not end", insertedBefore(full, "</ResourcePool>", "<!-- open")},
        {"an entity that is not declared", insertedBefore(full, "<Media ", "<A B=\"&unknown;\"/>")},
        {"a '<' in a value", insertedBefore(full, "<Media ", "<A B=\"1 < 2\"/>", true)},
        {"a second root", full + "<JDF/>"},
    };
    for (testsupport::HostileDocument const& hostile : testsupport::hostileDocuments()) {
        cases.push_back({hostile.name, hostile.text});
    }
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const whole = refusalOf(c.text, SIZE_MAX);
        EXPECT_NE(whole, "(read)");
        EXPECT_EQ(refusalOf(c.text, 1), whole);
    }
}

// ---- legend and texts ----

TEST(PreviewLegend, NamesTheJobsMainSettings)
{
    PreviewModel const model = modelOf(exampleText("finishing-full.json"));
    std::vector<std::pair<std::string, std::string>> rows;
    // Turned into pairs because these can be compared and printed as a whole. The comparison
    // covers the order of the rows and shows that no others are present.
    for (LegendRow const& row : model.legend) rows.emplace_back(row.label, row.value);
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"Job", "Training manual"},
        {"Run length", "25 copies"},
        {"Media", "\u2068Plain A4\u2069, 210 \u00d7 297 mm"},
        {"Plexity", "duplex (TwoSidedFlipY)"},
        {"Output bin", "Stacker1"},
        {"Mailbox", "Training"},
        {"Processes",
         "LayoutPreparation \u2192 Imposition \u2192 Interpreting \u2192 Rendering \u2192 Folding \u2192 "
         "DigitalPrinting \u2192 HoleMaking \u2192 Gathering \u2192 Screening \u2192 CoverApplication \u2192 "
         "Stitching \u2192 Creasing \u2192 Trimming \u2192 Mailbox"},
    };
    EXPECT_EQ(rows, expected);
}

// Document texts stand in captions as isolates, so that a right-to-left media name cannot turn
// the caption's own text around ("210 × 297" would read "297 × 210").
TEST(PreviewTexts, RightToLeftNamesAreIsolatedFromTheCaptionAroundThem)
{
    std::string const hebrew = "\u05E0\u05D9\u05D9\u05E8 \u05DE\u05D1\u05E8\u05D9\u05E7";
    PreviewModel const model = modelOf(
        R"({"media": {"mediaName": ")" + hebrew +
        R"(", "mediaColor": "\u05DC\u05D1\u05DF", "mediaSizeWidth": 2100, "mediaSizeHeight": 2970}})");
    std::string media;
    for (LegendRow const& row : model.legend) {
        // Leaves the string empty when the legend has no such row, and the check below then fails.
        if (row.label == "Media") media = row.value;
    }
    // rfind with position 0 tests whether the value begins with this text. What follows the size,
    // such as the colour of the media, is left open.
    EXPECT_EQ(media.rfind("\u2068" + hebrew + "\u2069, 210 \u00d7 297 mm", 0), 0u) << media;
    // The picture draws them (the isolates reach pango as they are).
    EXPECT_EQ(paintPreview(model, PreviewFormat::Png).rfind("\x89PNG", 0), 0u);
}

TEST(PreviewTexts, TicketTextsOfAnyBytesReachThePictureAsTextAndTheSvgStaysInert)
{
    // Markup, XML metacharacters, bytes that are not UTF-8 and a bidi override, set on the
    // ticket directly (the JSON reader takes UTF-8 only).
    testsupport::TicketSettings ticket = testsupport::ticketFromJson(
        R"({"media": {"mediaName": "<img src=x onerror=alert(1)>", "mediaSizeWidth": 2100, "mediaSizeHeight": 2970}})");
    // The bytes ff and fe can occur nowhere in UTF-8, and the last three bytes are U+202E, the
    // right-to-left override. The name also holds a quotation mark and ]]>, which need care in
    // attributes and in text.
    ticket.setJobName("<script>alert(1)</script> & \"]]> \xff\xfe <b>bold</b> \xe2\x80\xae");
    testsupport::Encoded const encoded = testsupport::encodeTicket(ticket);
    ASSERT_TRUE(encoded.ok);
    PreviewModel const model = readPreviewModel(encoded.xml);
    // Invalid bytes come back as U+FFFD from the document; the rest exactly.
    EXPECT_EQ(model.title, "<script>alert(1)</script> & \"]]> \xef\xbf\xbd\xef\xbf\xbd <b>bold</b> \xe2\x80\xae");
    EXPECT_EQ(model.sheets.at(0).mediaName, "<img src=x onerror=alert(1)>");

    XmlCheck const svg = checkSvg(paintPreview(model, PreviewFormat::Svg));
    EXPECT_EQ(svg.rootName, "svg");
    // The message is put together only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(svg.problems.empty()) << svg.problems.front();

    // The PDF carries the texts as text.
    fs::path const pdf = scratchDir() / "texts.pdf";
    std::string const bytes = paintPreview(model, PreviewFormat::Pdf);
    std::FILE* out = std::fopen(pdf.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // Closing writes out what is still buffered. pdftotext would otherwise read a file cut short.
    std::fclose(out);
    std::string const command = "pdftotext -enc UTF-8 " + pdf.string() + " " + pdf.string() + ".txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << "pdftotext (poppler-utils) is needed";
    std::string const text = testsupport::readFile(pdf.string() + ".txt");
    EXPECT_NE(text.find("<script>alert(1)</script>"), std::string::npos);
    EXPECT_NE(text.find("<img src=x onerror=alert(1)>"), std::string::npos);
}

// ---- the drawing ----

// The PDF is dated as the document is: with SOURCE_DATE_EPOCH two runs give the same bytes.
TEST(PreviewDrawing, ThePdfFollowsSourceDateEpoch)
{
    PreviewModel const model = modelOf(exampleText("covers.json"));
    char const* const before = std::getenv("SOURCE_DATE_EPOCH");
    // The value is copied at once, because setenv may make the pointer from getenv invalid.
    // Afterwards the pointer serves only to tell whether the variable was set.
    std::string const saved = before != nullptr ? before : "";
    // 1700000000 seconds after the epoch is 14 November 2023, 22:13:20 UTC, the date expected in
    // the PDF below.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    std::string const first = paintPreview(model, PreviewFormat::Pdf);
    std::string const second = paintPreview(model, PreviewFormat::Pdf);
    // An unset variable is not the same as an empty one, so it is removed again instead of being
    // set to an empty text.
    if (before != nullptr) {
        setenv("SOURCE_DATE_EPOCH", saved.c_str(), 1);
    } else {
        unsetenv("SOURCE_DATE_EPOCH");
    }
    EXPECT_EQ(first, second);
    // cairo writes the dates without the "D:" of PDF date strings.
    EXPECT_NE(first.find("/CreationDate (20231114221320"), std::string::npos);
    EXPECT_NE(first.find("/ModDate (20231114221320"), std::string::npos);
}

TEST(PreviewDrawing, EveryFormatHasItsSignatureAndThePngItsSize)
{
    PreviewModel const model = modelOf(exampleText("full.json"));
    std::string const svg = paintPreview(model, PreviewFormat::Svg);
    std::string const png = paintPreview(model, PreviewFormat::Png);
    std::string const pdf = paintPreview(model, PreviewFormat::Pdf);
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);

    fs::path const path = scratchDir() / "full.png";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(png.data(), 1, png.size(), out);
    std::fclose(out);
    Image const image = readPng(path);
    XmlCheck const svgCheck = checkSvg(svg);
    EXPECT_EQ(image.width(), kCanvasWidth);
    // The height depends on the content, so it is taken from the SVG of the same model and not
    // fixed here as the width is.
    EXPECT_EQ(image.height(), static_cast<int>(svgCheck.height));
    // The first point lies in the header bar and the second in the white margin outside it. The
    // PNG is drawn without a browser between, but small differences in colour are still allowed
    // for the bar.
    EXPECT_TRUE(near(image.pixel(200, 30), kHeaderColour));
    EXPECT_EQ(image.pixel(5, 5), 0xFFFFFFu);
    // Rules out a picture that has the right size but is nearly blank.
    EXPECT_GT(image.inked(), 0.2);
}

// ---- in a browser ----

namespace {

// A path in JDFENC_CHROMIUM wins and is returned without a check. Otherwise the folders of PATH
// are searched in order, and the result is empty when no folder holds an executable of either
// name.
std::string chromiumPath()
{
    if (char const* configured = std::getenv("JDFENC_CHROMIUM")) return configured;
    char const* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    std::size_t start = 0;
    // Equality is allowed so that an empty entry after a final colon is visited too. For /a:/b, of
    // length 5, start takes the values 0 and 3 and then 6, which ends the loop.
    while (start <= dirs.size()) {
        // find gives the largest possible value when no colon is left, and min turns that into the
        // end of the text.
        std::size_t const end = std::min(dirs.find(':', start), dirs.size());
        for (char const* name : {"chromium", "chromium-browser"}) {
            fs::path const candidate = fs::path(dirs.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Runs the command in a process group of its own, its standard output into the file named;
// ends the group when it outlasts the timeout.
int runBounded(std::vector<std::string> const& arguments, std::chrono::seconds timeout, bool& timedOut,
               std::string const& output = "/dev/null")
{
    std::vector<char*> argv;
    for (std::string const& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int const spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return -1;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    timedOut = false;
    for (;;) {
        pid_t const done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Whatever the browser left running in its group ends with it.
    kill(-pid, SIGKILL);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The headless browser's arguments for a page, in a profile folder of its own, without network.
std::vector<std::string> browserArguments(std::string const& chromium, fs::path const& profile,
                                          std::vector<std::string> const& options, fs::path const& page)
{
    std::vector<std::string> arguments = {chromium,
                                          "--headless",
                                          "--disable-gpu",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--hide-scrollbars",
                                          "--user-data-dir=" + profile.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (geteuid() == 0) arguments.push_back("--no-sandbox");
    arguments.push_back("file://" + page.string());
    return arguments;
}

void writeText(fs::path const& path, std::string const& text)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
}

}  // namespace

TEST(PreviewBrowser, TheSvgRendersInHeadlessChromium)
{
    std::string const chromium = chromiumPath();
    ASSERT_FALSE(chromium.empty()) << "chromium is needed (Debian package chromium, or JDFENC_CHROMIUM)";
    PreviewModel const model = modelOf(exampleText("full.json"));
    std::string const svg = paintPreview(model, PreviewFormat::Svg);
    XmlCheck const check = checkSvg(svg);
    ASSERT_GT(check.height, 0);
    int const width = static_cast<int>(check.width);
    int const height = static_cast<int>(std::ceil(check.height));

    fs::path const dir = scratchDir() / "browser";
    fs::create_directories(dir / "profile");
    fs::path const page = dir / "preview.svg";
    fs::path const shot = dir / "shot.png";
    writeText(page, svg);

    std::vector<std::string> const arguments = browserArguments(
        chromium, dir / "profile",
        {"--screenshot=" + shot.string(), "--window-size=" + std::to_string(width) + "," + std::to_string(height)}, page);
    bool timedOut = false;
    int const status = runBounded(arguments, std::chrono::seconds(90), timedOut);
    ASSERT_FALSE(timedOut) << "chromium did not finish within 90 s";
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(shot));

    Image const image = readPng(shot);
    EXPECT_EQ(image.width(), width);
    EXPECT_EQ(image.height(), height);
    EXPECT_GT(image.inked(), 0.2);
    EXPECT_TRUE(near(image.pixel(200, 30), kHeaderColour)) << std::hex << image.pixel(200, 30);
    fs::remove_all(dir);
}

// The SVG of every example opens in the browser: each, as an image of a page, loads at the size
// that the SVG gives (the page's script writes what each image loaded into the page read back).
TEST(PreviewBrowser, TheSvgOfEveryExampleOpensInHeadlessChromium)
{
    std::string const chromium = chromiumPath();
    ASSERT_FALSE(chromium.empty()) << "chromium is needed (Debian package chromium, or JDFENC_CHROMIUM)";
    fs::path const dir = scratchDir() / "examples-in-browser";
    fs::create_directories(dir / "profile");
    std::string page = "<!DOCTYPE html><html><body>\n";
    std::vector<std::pair<std::string, XmlCheck>> examples;
    for (auto const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".json") continue;
        std::string const name = entry.path().stem().string();
        std::string const svg = paintPreview(modelOf(testsupport::readFile(entry.path())), PreviewFormat::Svg);
        writeText(dir / (name + ".svg"), svg);
        examples.emplace_back(name, checkSvg(svg));
        page += "<img id=\"" + name + "\" src=\"" + name + ".svg\" onload=\"this.title = 'loaded ' + "
                "this.naturalWidth + ' x ' + this.naturalHeight\" onerror=\"this.title = 'failed'\">\n";
    }
    ASSERT_GE(examples.size(), 10u);
    writeText(dir / "page.html", page + "</body></html>\n");

    fs::path const dom = dir / "dom.html";
    bool timedOut = false;
    int const status = runBounded(browserArguments(chromium, dir / "profile", {"--dump-dom"}, dir / "page.html"),
                                  std::chrono::seconds(90), timedOut, dom.string());
    ASSERT_FALSE(timedOut) << "chromium did not finish within 90 s";
    EXPECT_EQ(status, 0);
    std::string const loaded = testsupport::readFile(dom);
    for (auto const& [name, check] : examples) {
        SCOPED_TRACE(name);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(loaded, match, std::regex("id=\"" + name + "\"[^>]*title=\"([^\"]*)\"")))
            << loaded;
        EXPECT_EQ(match[1].str(), "loaded " + std::to_string(static_cast<int>(check.width)) + " x " +
                                      std::to_string(static_cast<int>(check.height)));
    }
    fs::remove_all(dir);
}

// ---- the tool ----

class PreviewTool : public ::testing::Test {
protected:
    testsupport::ToolRunner tool_;
    // Refers to the folder inside tool_, so it must be declared after it. GoogleTest creates the
    // fixture anew for each test, so each one has a runner of its own.
    fs::path const& dir_ = tool_.dir();
};

TEST_F(PreviewTool, EveryExampleGivesAnSvgAPngAndAPdf)
{
    for (fs::directory_entry const& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        // Skips what is not a ticket in the examples folder. New examples are picked up without a
        // change here.
        if (entry.path().extension() != ".json") continue;
        std::string const example = entry.path().stem().string();
        SCOPED_TRACE(example);
        for (char const* extension : {".svg", ".png", ".pdf"}) {
            // The tool chooses the format by the extension of the picture's name.
            fs::path const picture = dir_ / (example + extension);
            auto const outcome = tool_.run("--preview " + picture.string() + " " + entry.path().string());
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            // The picture goes to the file, so standard output must stay empty.
            EXPECT_EQ(outcome.out, "");
            EXPECT_GT(fs::file_size(picture), 1000u);
        }
        EXPECT_TRUE(checkSvg(testsupport::readFile(dir_ / (example + ".svg"))).problems.empty());
    }
}

TEST_F(PreviewTool, DrawsAnExistingDocument)
{
    // Encodes the example in the test itself and saves the result, so the tool starts from a
    // finished document and is given no ticket.
    fs::path const document = tool_.write("job.jdf", testsupport::encodeJson(exampleText("covers.json")).xml);
    fs::path const picture = dir_ / "job.png";
    auto const outcome = tool_.run("--preview " + picture.string() + " --from-jdf " + document.string());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    Image const image = readPng(picture);
    EXPECT_EQ(image.width(), kCanvasWidth);
}

// A document whose DOM does not fit in memory ends with the tool's message, never an abort
// (Xerces' own out-of-memory exception does not leave the library).
// The reader keeps what the picture needs and skips the rest as it reads: within the same
// memory, a document of what it keeps runs out of memory (a message, not an abort), one of as
// many elements that it skips is read to its end.
TEST_F(PreviewTool, OutOfMemoryWhileReadingIsAMessageNotAnAbort)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
#endif
    struct Case {
        char const* element;  // repeated within the ResourcePool
        int status;
        char const* message;  // the end of the message
    };
    Case const cases[] = {
        {"<Media/>", 1, "jdfencode: out of memory\n"},
        {"<Other/>", 2, "the JDF document has no LayoutPreparationParams: there is no layout to draw the sheets from\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.element);
        std::string document = "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\"><ResourcePool>";
        document.reserve(64 * 1024 * 1024);
        while (document.size() < 60 * 1024 * 1024) document += c.element;
        document += "</ResourcePool></JDF>";
        fs::path const path = tool_.write("large.jdf", document);
        fs::path const picture = dir_ / "large.svg";
        auto const outcome = tool_.run("--preview " + picture.string() + " --from-jdf " + path.string(), "",
                                       "ulimit -v 400000;");
        ASSERT_TRUE(outcome.exited) << outcome.err;
        EXPECT_EQ(outcome.status, c.status);
        std::string const message = c.message;
        EXPECT_EQ(outcome.err.substr(outcome.err.size() - std::min(outcome.err.size(), message.size())), message);
        EXPECT_FALSE(fs::exists(picture));
    }
}

TEST_F(PreviewTool, BadInputExitsWithTwoAndLeavesNothingHalfWritten)
{
    std::string const withoutLayout =
        R"(<?xml version="1.0"?><JDF xmlns="http://www.CIP4.org/JDFSchema_1_1" Type="Product"><ResourcePool/></JDF>)";
    struct Case {
        char const* what;
        std::string document;   // the text of input.jdf
        std::string arguments;
        std::string input;      // standard input
        std::string message;    // part of standard error
    };
    fs::path const doc = dir_ / "input.jdf";
    fs::path const picture = dir_ / "picture.svg";
    // An empty object is a valid ticket, so the cases that use it fail because of their other
    // arguments.
    std::string const ticket = tool_.write("ticket.json", "{}").string();
    std::string const preview = "--preview " + picture.string() + " ";
    std::string const fromDoc = "--from-jdf " + doc.string();
    // Each case pairs one mistake with a part of the message that it must produce. A case without
    // a document writes an empty input.jdf, which matters only if its arguments name that file.
    // The argument - makes the tool read the ticket from standard input, which the fourth text
    // supplies.
    Case const cases[] = {
        {"not XML", "this is not XML", preview + fromDoc, "", "not well-formed XML (line 1"},
        {"XML that is not JDF", "<svg xmlns='http://www.w3.org/2000/svg'/>", preview + fromDoc, "",
         "not a JDF document: its root element is <svg>"},
        {"JDF without a layout", withoutLayout, preview + fromDoc, "", "has no LayoutPreparationParams"},
        {"a document type with entities",
         "<!DOCTYPE JDF [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]><JDF>&b;</JDF>",
         preview + fromDoc, "", "cannot preview"},
        {"an empty document", "", preview + fromDoc, "", "cannot preview"},
        {"a ticket and a document", "<JDF/>", preview + ticket + " " + fromDoc, "", "excludes"},
        {"--from-jdf without --preview", "<JDF/>", fromDoc, "", "requires --preview"},
        {"a picture format that is not drawn", "", "--preview " + (dir_ / "picture.gif").string() + " " + ticket,
         "", ".svg, .png or .pdf"},
        {"an invalid ticket", "", preview + "-", R"({"misc": 3})", "invalid ticket"},
        {"--preview and -o", "", preview + "-o " + (dir_ / "out.jdf").string() + " " + ticket, "", "excludes"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        tool_.write("input.jdf", c.document);
        // Puts an older picture in the way before each run. A failed run must leave it as it was,
        // which the check after the run confirms, so the tool may not open its target for writing
        // before the drawing has succeeded.
        tool_.write("picture.svg", "old picture");
        std::string const& arguments = c.arguments;
        auto const outcome = tool_.run(arguments, c.input);
        // Bad input gives 2, while running out of memory in the test above gives 1.
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(testsupport::readFile(picture), "old picture");
        EXPECT_FALSE(fs::exists(dir_ / "picture.gif"));
        EXPECT_FALSE(fs::exists(dir_ / "out.jdf"));
        std::size_t files = 0;
        // Counts names that begin with a dot, the mark of a temporary file beside the target. The
        // iterator leaves out the entries for the folder itself and its parent, so they do not
        // count.
        for (auto const& e : fs::directory_iterator(dir_)) files += e.path().filename().string()[0] == '.';
        EXPECT_EQ(files, 0u) << "a temporary file was left";
    }
}
