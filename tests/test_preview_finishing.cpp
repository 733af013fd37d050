// The finished product that the preview reads from encoded documents: its size after folding and
// trimming, the folds of every catalogue entry, a booklet folded and stitched on its spine or
// left unfolded, stitches, holes, glue and creases on the edges where the document puts them,
// the binding edge and what disagrees with it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EncoderTestSupport.h"
#include "PreviewTestSupport.h"
#include "jdfpreview/Preview.h"

using namespace vyr::ctlrsvc::jdfpreview;
using testsupport::exampleText;
using testsupport::hasText;
using testsupport::modelOf;

namespace {

std::string edgeName(Edge edge)
{
    switch (edge) {
    case Edge::Left: return "left";
    case Edge::Right: return "right";
    case Edge::Top: return "top";
    case Edge::Bottom: return "bottom";
    }
    return "";
}

}  // namespace

TEST(PreviewFinishing, StaplesSitOnTheEdgeThatTheStitchingOrientationGives)
{
    struct Case {
        char const* stapleDetails;
        char const* type;  // "" none
        int stitches;
        char const* portrait;   // edge or corner on a portrait document
        char const* landscape;  // and on a landscape one
    };
    Case const cases[] = {
        {"NoStitch", "", 0, "", ""},
        {"SaddleA", "Saddle", 2, "left", "left"},
        {"SaddleB", "Saddle", 2, "left", "left"},
        {"Corner90A", "Corner", 1, "top right", "top left"},
        {"Corner90B", "Corner", 1, "top right", "top left"},
        {"Corner180A", "Corner", 1, "bottom right", "top right"},
        {"Corner180B", "Corner", 1, "bottom right", "top right"},
        {"Corner0A", "Corner", 1, "top left", "bottom left"},
        {"Corner0B", "Corner", 1, "top left", "bottom left"},
        {"Corner270A", "Corner", 1, "bottom left", "bottom right"},
        {"Corner270B", "Corner", 1, "bottom left", "bottom right"},
        {"Side0", "Side", 2, "left", "bottom"},
        {"Side180", "Side", 2, "right", "top"},
        {"Side90", "Side", 2, "top", "left"},
        {"Side270", "Side", 2, "bottom", "right"},
    };
    auto place = [](Finishing const& f) -> std::string {
        if (f.stitchType.empty()) return "";
        if (f.stitchType == "Corner") {
            switch (f.stitchCorner) {
            case Corner::TopLeft: return "top left";
            case Corner::TopRight: return "top right";
            case Corner::BottomRight: return "bottom right";
            case Corner::BottomLeft: return "bottom left";
            }
        }
        switch (f.stitchEdge) {
        case Edge::Left: return "left";
        case Edge::Right: return "right";
        case Edge::Top: return "top";
        case Edge::Bottom: return "bottom";
        }
        return "?";
    };
    for (Case const& c : cases) {
        for (bool portrait : {true, false}) {
            SCOPED_TRACE(std::string(c.stapleDetails) + (portrait ? " portrait" : " landscape"));
            Finishing const f =
                modelOf(std::string(R"({"finishing": {"stapleDetails": ")") + c.stapleDetails +
                        R"("}, "misc": {"documentOrientation": ")" + (portrait ? "Portrait" : "Landscape") + "\"}}")
                    .finishing;
            EXPECT_EQ(f.stitchType, c.type);
            EXPECT_EQ(f.stitches, c.stitches);
            EXPECT_EQ(place(f), portrait ? c.portrait : c.landscape);
            // The product stands as the document does.
            EXPECT_EQ(f.product.width < f.product.height, portrait);
        }
    }
}

TEST(PreviewFinishing, PunchPatternsOnTheRightEdge)
{
    struct Case {
        char const* punch;
        std::size_t holes;
    };
    for (Case const c : {Case{"R2Generic", 2}, Case{"R3Generic", 3}, Case{"R4Generic", 4}}) {
        SCOPED_TRACE(c.punch);
        Finishing const f = modelOf(std::string(R"({"finishing": {"punch": ")") + c.punch +
                                    R"(", "punchPosition": 1, "punchOrientation": "Portrait"}})")
                                .finishing;
        EXPECT_EQ(f.holeEdge, Edge::Right);
        EXPECT_EQ(f.holes.size(), c.holes);
        // Symmetric about the middle of the edge.
        EXPECT_DOUBLE_EQ(f.holes.front(), -f.holes.back());
    }
}

TEST(PreviewFinishing, FoldsOfTheCatalogueWithTheirDirection)
{
    // A Z-fold: two parallel folds at the thirds, one towards and one away from the viewer.
    Finishing const z = modelOf(exampleText("finishing-zfold.json")).finishing;
    EXPECT_EQ(z.foldCatalog, "F6-7");
    EXPECT_EQ(z.foldName, "Z-fold");
    ASSERT_EQ(z.folds.size(), 2u);
    EXPECT_EQ(z.folds[0].vertical, z.folds[1].vertical);
    EXPECT_NE(z.folds[0].mountain, z.folds[1].mountain);
    std::vector<double> at{z.folds[0].at, z.folds[1].at};
    std::sort(at.begin(), at.end());
    EXPECT_NEAR(at[0], 1.0 / 3, 1e-9);
    EXPECT_NEAR(at[1], 2.0 / 3, 1e-9);

    // A single fold that the folder makes on a portrait document turned a quarter: across the
    // middle of its height; the creases prepare it and the cover is glued as oriented. The
    // trim size is the flat document's, larger than the folded product: drawn untrimmed, and
    // the legend says why.
    Finishing const f = modelOf(exampleText("finishing-full.json")).finishing;
    ASSERT_EQ(f.folds.size(), 1u);
    EXPECT_FALSE(f.folds[0].vertical);
    EXPECT_DOUBLE_EQ(f.folds[0].at, 0.5);
    ASSERT_EQ(f.creases.size(), 1u);
    EXPECT_EQ(f.creaseCondition, "FirstAndLastOfSubset");
    EXPECT_TRUE(f.glued);
    EXPECT_EQ(f.glueEdge, Edge::Left);
    EXPECT_EQ(f.productNote, "folded");
    EXPECT_NEAR(f.product.height, f.flat.height / 2, 0.01);
    EXPECT_TRUE(hasText(f.disagreements, "the trimmed size 210 \u00d7 297 mm is larger than the folded product"));
}

// Every fold that the encoder writes, on a landscape document that the folder takes as it is:
// the lines of its catalogue entry, and the product that its widest panel leaves.
TEST(PreviewFinishing, EveryFoldOfTheCatalogueIsDrawnAndFoldsTheProduct)
{
    struct Case {
        char const* method;
        char const* catalog;
        std::vector<double> at;  // from the left
        std::vector<bool> mountain;
        double share;            // of the flat width that the folded product keeps
    };
    Case const cases[] = {
        {"FoldF4_1", "F4-1", {0.5}, {false}, 0.5},
        {"FoldF6_1", "F6-1", {2.0 / 3, 1.0 / 3}, {false, false}, 1.0 / 3},
        {"FoldF6_4", "F6-4", {0.25, 0.75}, {false, false}, 0.5},
        {"ZFold", "F6-7", {1.0 / 3, 2.0 / 3}, {false, true}, 1.0 / 3},
        {"FoldF8_2", "F8-2", {0.5, 0.25, 0.75}, {false, true, true}, 0.25},
        {"FoldF8_4", "F8-4", {0.25, 0.5, 0.75}, {false, true, false}, 0.25},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.method);
        Finishing const f = modelOf(std::string(R"({"finishing": {"foldMethod": ")") + c.method +
                                    R"("}, "misc": {"documentOrientation": "Landscape"}})")
                                .finishing;
        EXPECT_EQ(f.foldCatalog, c.catalog);
        EXPECT_EQ(f.foldName.find("not drawn"), std::string::npos);
        ASSERT_EQ(f.folds.size(), c.at.size());
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            // A Z-fold turns the sheet over (Rotate180): its lines and their sense are mirrored.
            bool const turned = std::string(c.method) == "ZFold";
            EXPECT_TRUE(f.folds[i].vertical);
            EXPECT_NEAR(f.folds[i].at, turned ? 1 - c.at[i] : c.at[i], 1e-9);
            EXPECT_EQ(f.folds[i].mountain, c.mountain[i]);
        }
        EXPECT_TRUE(f.folded);
        EXPECT_EQ(f.foldEdge, Edge::Left);
        EXPECT_NEAR(f.product.width, f.flat.width * c.share, 0.01);
        EXPECT_NEAR(f.product.height, f.flat.height, 0.01);
    }
    Finishing const none = modelOf(R"({"finishing": {"foldMethod": "NoFold"}})").finishing;
    EXPECT_TRUE(none.folds.empty());
    EXPECT_FALSE(none.folded);
    EXPECT_TRUE(hasText(none.notes, "folding: no fold"));
}

// An imposed booklet, folded and saddle stitched: the product is a cell of the sheet, folded
// between the cells, the fold and the stitches on the binding edge that the leafing edge names.
TEST(PreviewFinishing, AFoldedBookletIsHalfTheSheetFoldedAndStitchedOnItsSpine)
{
    struct Case {
        char const* leafingEdge;
        Edge spine;
        bool vertical;        // the fold runs between cells side by side
        bool disagreement;    // the folder's orientation turns the fold across the cells
    };
    Case const cases[] = {
        {"Left", Edge::Left, true, true},
        {"Right", Edge::Right, true, true},
        {"Top", Edge::Top, false, false},
        {"Bottom", Edge::Bottom, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.leafingEdge);
        Finishing const f =
            modelOf(std::string(R"({"media": {"mediaSizeWidth": 2100, "mediaSizeHeight": 2970},
                                    "finishing": {"foldMethod": "FoldF4_1", "stapleDetails": "SaddleA"},
                                    "misc": {"plexity": "Duplex", "booklet": 2, "leafingEdge": ")") +
                    c.leafingEdge + "\"}}")
                .finishing;
        EXPECT_EQ(f.bindingEdge, c.leafingEdge);
        EXPECT_EQ(f.binding, c.spine);
        ASSERT_EQ(f.folds.size(), 1u);
        EXPECT_EQ(f.folds[0].vertical, c.vertical);
        EXPECT_DOUBLE_EQ(f.folds[0].at, 0.5);
        EXPECT_TRUE(f.folded);
        EXPECT_EQ(f.foldEdge, c.spine);
        EXPECT_EQ(f.productNote, "folded");
        EXPECT_NEAR(f.product.width, c.vertical ? 595.276 / 2 : 595.276, 0.01);
        EXPECT_NEAR(f.product.height, c.vertical ? 841.890 : 841.890 / 2, 0.01);
        EXPECT_EQ(f.stitchType, "Saddle");
        EXPECT_EQ(f.stitchEdge, c.spine);
        EXPECT_EQ(hasText(f.disagreements, "the folder's orientation (Rotate90) would fold across them"),
                  c.disagreement);
        EXPECT_EQ(f.disagreements.size(), c.disagreement ? 1u : 0u);
        EXPECT_FALSE(hasText(f.notes, "not folded or bound"));
    }
}

TEST(PreviewFinishing, ABookletThatTheJobDoesNotFoldOrBindSaysSo)
{
    Finishing const flat = modelOf(exampleText("layout-booklet.json")).finishing;
    EXPECT_FALSE(flat.folded);
    EXPECT_TRUE(flat.folds.empty());
    ASSERT_FALSE(flat.notes.empty());
    EXPECT_EQ(flat.notes.front(), "imposed as a booklet; not folded or bound by this job");
    // The sheet goes into finishing whole.
    EXPECT_NEAR(flat.product.width, 595.276, 0.01);
    EXPECT_EQ(flat.productNote, "sheet size");

    // Stitched but not folded: bound, so no note, but the saddle stitches lack their fold.
    Finishing const stitched =
        modelOf(R"({"finishing": {"stapleDetails": "SaddleA"}, "misc": {"booklet": 2, "leafingEdge": "Left"}})").finishing;
    EXPECT_FALSE(hasText(stitched.notes, "not folded or bound"));
    EXPECT_TRUE(hasText(stitched.disagreements, "saddle stitched on the left edge, but no process of the job folds the sheet"));
}

// The binding edge is named as the document names it in every panel; stitches, holes and glue
// stand where their components' orientations put them, and each that is not on the binding
// edge is named in the legend with the orientation that puts it there.
TEST(PreviewFinishing, EachBindingEdgeIsNamedAndWhatStandsElsewhereIsSaid)
{
    struct Case {
        char const* leafingEdge;
        char const* bindingEdge;  // "" none
        std::size_t disagreements;
    };
    // Side0, punch position 1 and glue binding 3 on a portrait document: stitches on the left,
    // holes and glue on the right.
    Case const cases[] = {
        {"Left", "Left", 2}, {"Right", "Right", 1}, {"Top", "Top", 3}, {"Bottom", "Bottom", 3}, {"None", "", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.leafingEdge);
        PreviewModel const model = modelOf(
            std::string(R"({"finishing": {"stapleDetails": "Side0", "punch": "R2Generic", "punchPosition": 1,
                                          "punchOrientation": "Portrait", "glueBinding": 2},
                            "misc": {"documentOrientation": "Portrait", "leafingEdge": ")") +
            c.leafingEdge + "\"}}");
        Finishing const& f = model.finishing;
        EXPECT_EQ(f.bindingEdge, c.bindingEdge);
        EXPECT_EQ(f.stitchEdge, Edge::Left);
        EXPECT_EQ(f.holeEdge, Edge::Right);
        EXPECT_EQ(f.glueEdge, Edge::Right);
        EXPECT_EQ(f.disagreements.size(), c.disagreements);
        bool const named = !std::string(c.bindingEdge).empty();
        EXPECT_EQ(hasText(model.sheets.at(0).notes, std::string("binding edge ") + c.bindingEdge), named);
        for (std::string const& line : f.disagreements) {
            EXPECT_NE(line.find(std::string("the binding edge on the ") + edgeName(f.binding) + " (BindingEdge)"),
                      std::string::npos) << line;
        }
        if (named) {
            EXPECT_EQ(hasText(f.disagreements, "stitches on the left edge (the stitching's orientation, Rotate0)"),
                      f.binding != Edge::Left);
            EXPECT_EQ(hasText(f.disagreements, "holes on the right edge (the hole making's orientation, Flip180)"),
                      f.binding != Edge::Right);
            EXPECT_EQ(hasText(f.disagreements, "the glued spine on the right edge (the cover application's orientation, Flip180)"),
                      f.binding != Edge::Right);
        }
    }
}

// Creases of the fold catalogue lie where that entry's folds do, also under another fold; crease
// elements where their start and working path put them.
TEST(PreviewFinishing, CreasesAreDrawnWhereTheDocumentPutsThem)
{
    Finishing const underFold = modelOf(exampleText("finishing-full.json")).finishing;
    ASSERT_EQ(underFold.creases.size(), 1u);
    EXPECT_EQ(underFold.creases[0].vertical, underFold.folds[0].vertical);
    EXPECT_DOUBLE_EQ(underFold.creases[0].at, underFold.folds[0].at);

    // The creaser's F4-1 beside a letter fold, on a landscape document.
    Finishing const beside =
        modelOf(R"({"finishing": {"foldMethod": "FoldF6_1", "creasing": "All"}, "misc": {"documentOrientation": "Landscape"}})")
            .finishing;
    ASSERT_EQ(beside.creases.size(), 1u);
    EXPECT_TRUE(beside.creases[0].vertical);
    EXPECT_DOUBLE_EQ(beside.creases[0].at, 0.5);
    EXPECT_EQ(beside.creaseCondition, "All");

    testsupport::Encoded const e = testsupport::encodeJson(R"({"finishing": {"creasing": "All"}})");
    ASSERT_TRUE(e.ok);
    std::string xml = e.xml;
    std::size_t const at = xml.find("</CreasingParams>");
    ASSERT_NE(at, std::string::npos);
    xml.insert(at, R"(<Crease RelativeStartPosition="0.25 0" RelativeWorkingPath="0 1"/>)"
                   R"(<Crease StartPosition="0 210.4725" WorkingPath="595.276 0"/>)");
    Finishing const elements = readPreviewModel(xml).finishing;
    ASSERT_EQ(elements.creases.size(), 3u);
    EXPECT_TRUE(elements.creases[0].vertical);
    EXPECT_DOUBLE_EQ(elements.creases[0].at, 0.25);
    EXPECT_FALSE(elements.creases[1].vertical);
    EXPECT_NEAR(elements.creases[1].at, 0.75, 1e-3);
}

