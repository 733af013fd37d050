// Number and length formatting of the preview's texts, in one place.
#pragma once

#include <string>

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

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
