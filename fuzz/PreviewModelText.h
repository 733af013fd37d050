// The model of a job preview as text, all that it holds: what the tests and the fuzzer compare
// when a document is read in two ways.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "jdfpreview/PreviewModel.h"

namespace readerchecks {

namespace preview = vyr::ctlrsvc::jdfpreview;

inline std::string previewModelText(preview::PreviewModel const& m)
{
    std::ostringstream out;
    auto lines = [&](std::vector<std::string> const& texts) {
        for (std::string const& t : texts) out << t << ';';
        out << '\n';
    };
    auto cells = [&](std::vector<preview::Cell> const& list) {
        for (preview::Cell const& c : list) out << c.column << ',' << c.row << ',' << c.page << ',' << c.turned << ';';
        out << '\n';
    };
    auto ranges = [&](std::vector<preview::Range> const& list) {
        for (preview::Range const& r : list) {
            out << static_cast<int>(r.kind) << r.inserted << r.inferred << '|' << r.sheetUsage << '|' << r.pages
                << '|' << r.media << '|' << r.mediaColour << '|' << r.plexity << '|' << r.printMode << '\n';
        }
    };
    auto lineList = [&](std::vector<preview::FoldLine> const& list) {
        for (preview::FoldLine const& f : list) out << f.vertical << f.mountain << f.at << ';';
        out << '\n';
    };
    out << m.title << '\n' << m.sheetsNotShown << '\n';
    for (preview::LegendRow const& row : m.legend) out << row.label << '=' << row.value << '\n';
    for (preview::Sheet const& sheet : m.sheets) {
        out << sheet.title << '|' << sheet.mediaName << '|' << sheet.media.width << 'x' << sheet.media.height << '|'
            << sheet.sizeNote << '|' << sheet.twoSided << sheet.sides << '|' << sheet.blank << '|' << sheet.columns
            << 'x' << sheet.rows << '|' << sheet.pagesNote << '|' << sheet.alike << '\n';
        cells(sheet.front);
        cells(sheet.back);
        lines(sheet.notes);
        for (preview::Mark const& mark : sheet.marks) {
            out << static_cast<int>(mark.kind) << mark.position << mark.justification << mark.label << ';';
        }
        out << '\n';
    }
    preview::Finishing const& f = m.finishing;
    out << f.product.width << 'x' << f.product.height << '|' << f.productNote << '|' << f.flat.width << 'x'
        << f.flat.height << '|' << f.bindingEdge << static_cast<int>(f.binding) << '|' << f.folded
        << static_cast<int>(f.foldEdge) << '|' << f.stitchType << f.stitches << static_cast<int>(f.stitchEdge)
        << static_cast<int>(f.stitchCorner) << '|' << f.holeType << static_cast<int>(f.holeEdge) << '|'
        << f.foldCatalog << f.foldName << '|' << f.creaseCondition << '|' << f.glued << static_cast<int>(f.glueEdge)
        << '\n';
    for (double hole : f.holes) out << hole << ';';
    lineList(f.folds);
    lineList(f.creases);
    lines(f.notes);
    lines(f.disagreements);
    out << m.program.total << '\n';
    ranges(m.program.head);
    for (preview::RangeSummary const& line : m.program.summary) out << line.first << '-' << line.last << ' ' << line.text << '\n';
    ranges(m.program.tail);
    return out.str();
}

}  // namespace readerchecks
