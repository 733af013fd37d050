// Number and length formatting of the preview's texts, and the isolation of document text
// within them, in one place.
#pragma once

#include <string>

#include "jdfpreview/PreviewModel.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;

// An integer with its thousands set apart by blanks: 99 900.
std::string grouped(long long value);
// Points as millimetres with at most one decimal: 210, 148.5, -1.
std::string millimetres(double points);
// A size in millimetres: "210 × 297 mm".
std::string sizeText(double widthPoints, double heightPoints);
// Text from the document within a text of the preview's own, as a Unicode isolate (FSI ... PDI):
// a right-to-left media name cannot turn "210 × 297" around it.
std::string isolated(std::string const& text);
// "left", "top right": an edge or corner of a sheet or product in a sentence.
std::string edgeName(Edge edge);
std::string cornerName(Corner corner);

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
