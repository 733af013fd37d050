#include "Orientation.h"

#include "jdf/Lookup.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpreview {

using JDF::lookup;

namespace {

constexpr OrientationRow kOrientations[] = {
    {"Rotate0", 1, 0, 0, 1},   {"Rotate90", 0, 1, -1, 0}, {"Rotate180", -1, 0, 0, -1},
    {"Rotate270", 0, -1, 1, 0}, {"Flip0", 1, 0, 0, -1},   {"Flip90", 0, 1, 1, 0},
    {"Flip180", -1, 0, 0, 1},  {"Flip270", 0, -1, -1, 0},
};

struct EdgeRow {
    std::string_view key;
    Edge edge;
    int x, y;            // the edge's outward direction
    int cornerX, cornerY;  // the corner at its upper end, clockwise round the frame
};
constexpr EdgeRow kEdges[] = {
    {"Left", Edge::Left, -1, 0, -1, 1},
    {"Top", Edge::Top, 0, 1, 1, 1},
    {"Right", Edge::Right, 1, 0, 1, -1},
    {"Bottom", Edge::Bottom, 0, -1, -1, -1},
};

EdgeRow const& edgeRow(Edge edge)
{
    for (EdgeRow const& row : kEdges) {
        if (row.edge == edge) return row;
    }
    return kEdges[0];
}

// The direction (x', y') of the oriented frame in the component's own frame.
void unorient(OrientationRow const& o, int& x, int& y)
{
    int const ox = x;
    int const oy = y;
    x = o.a * ox + o.b * oy;
    y = o.c * ox + o.d * oy;
}

Edge edgeOf(int x, int y)
{
    if (x < 0) return Edge::Left;
    if (x > 0) return Edge::Right;
    return y > 0 ? Edge::Top : Edge::Bottom;
}

}  // namespace

OrientationRow const& orientationOf(std::string const& value)
{
    OrientationRow const* row = lookup(kOrientations, std::string_view(value));
    return row != nullptr ? *row : kOrientations[0];
}

Edge edgeNamed(std::string const& name, Edge fallback)
{
    EdgeRow const* row = lookup(kEdges, std::string_view(name));
    return row != nullptr ? row->edge : fallback;
}

Edge edgeSeenBy(OrientationRow const& o, Edge seen)
{
    EdgeRow const& row = edgeRow(seen);
    int x = row.x;
    int y = row.y;
    unorient(o, x, y);
    return edgeOf(x, y);
}

Corner cornerSeenBy(OrientationRow const& o, Edge seen)
{
    EdgeRow const& row = edgeRow(seen);
    int x = row.cornerX;
    int y = row.cornerY;
    unorient(o, x, y);
    if (y > 0) return x < 0 ? Corner::TopLeft : Corner::TopRight;
    return x < 0 ? Corner::BottomLeft : Corner::BottomRight;
}

FoldLine unorientLine(OrientationRow const& o, double at, bool mountain)
{
    double const u = 2 * at - 1;  // -1 at the left of the oriented frame, 1 at its right
    FoldLine line;
    // A flip shows the other face: a mountain fold seen from there is a valley fold.
    line.mountain = (o.a * o.d - o.b * o.c) < 0 ? !mountain : mountain;
    if (o.a != 0) {
        line.vertical = true;
        line.at = (o.a * u + 1) / 2;
    } else {
        line.vertical = false;
        line.at = (1 - o.c * u) / 2;  // from the top
    }
    return line;
}

}  // namespace jdfpreview
}  // namespace ctlrsvc
}  // namespace vyr
