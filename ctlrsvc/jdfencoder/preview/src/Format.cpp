#include "Format.h"

#include <cmath>
#include <cstdio>

#include "jdf/Lookup.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

std::string grouped(long long value)
{
    std::string digits = std::to_string(value);
    std::size_t const start = digits[0] == '-' ? 1 : 0;
    // Works from the right so that the positions still to come stay valid: 99900 gets its blank at
    // index 2. Starting past the sign keeps -100 from becoming "- 100".
    for (std::size_t i = digits.size(); i > start + 3; i -= 3) digits.insert(i - 3, " ");
    return digits;
}

std::string millimetres(double points)
{
    double const mm = std::round(points / kPointsPerMillimetre * 10.0) / 10.0;
    char text[64];
    if (mm == std::floor(mm)) {
        // A tiny negative length rounds to -0, which would print as "-0".
        std::snprintf(text, sizeof text, "%.0f", mm == 0 ? 0.0 : mm);
    } else {
        std::snprintf(text, sizeof text, "%.1f", mm);
    }
    return text;
}

std::string sizeText(double widthPoints, double heightPoints)
{
    return millimetres(widthPoints) + " \u00d7 " + millimetres(heightPoints) + " mm";
}

std::string isolated(std::string const& text) { return "\u2068" + text + "\u2069"; }

namespace {

struct EdgeName {
    Edge key;
    char const* name;
};
constexpr EdgeName kEdgeNames[] = {
    {Edge::Left, "left"}, {Edge::Right, "right"}, {Edge::Top, "top"}, {Edge::Bottom, "bottom"}};
struct CornerName {
    Corner key;
    char const* name;
};
constexpr CornerName kCornerNames[] = {{Corner::TopLeft, "top left"},
                                       {Corner::TopRight, "top right"},
                                       {Corner::BottomRight, "bottom right"},
                                       {Corner::BottomLeft, "bottom left"}};

}  // namespace

std::string edgeName(Edge edge) { return JDF::lookup(kEdgeNames, edge)->name; }
std::string cornerName(Corner corner) { return JDF::lookup(kCornerNames, corner)->name; }

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
