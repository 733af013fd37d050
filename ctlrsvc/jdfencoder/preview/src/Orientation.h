// JDF orientations as the preview reads them: how a process sees the component that goes in,
// and which edge, corner or line of the component that makes of the process's own.
#pragma once

#include <string>
#include <string_view>

#include "jdfpreview/PreviewModel.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

// A JDF orientation as the matrix "a b c d" of x' = a x + c y, y' = b x + d y (y upwards): how
// a process sees the component. Its inverse is its transpose.
struct OrientationRow {
    std::string_view key;
    int a, b, c, d;
};

// The row of an Orientation value; Rotate0 for none or an unknown one.
OrientationRow const& orientationOf(std::string const& value);

// An edge by its JDF name (Left, Right, Top, Bottom); `fallback` for any other text.
Edge edgeNamed(std::string const& name, Edge fallback);

// The component's edge that the process sees as its own edge `seen`.
Edge edgeSeenBy(OrientationRow const& o, Edge seen);

// The component's corner that the process sees at the upper end of its edge `seen`.
Corner cornerSeenBy(OrientationRow const& o, Edge seen);

// A line at the fraction `at` across the process's frame (from its left), in the component's
// frame.
FoldLine unorientLine(OrientationRow const& o, double at, bool mountain);

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
