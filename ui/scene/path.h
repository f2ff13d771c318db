#pragma once

// Vector paths for the scene: outlines filled or stroked in one colour (arcs, indent guides,
// chevrons). Build them with `PathBuilder`: `PathBuilder::fill().move_to(a).line_to(b)...build()`.
// The builder tolerates sloppy input from geometry code: repeated points and empty sub-paths are
// dropped; a path with nothing left to draw fails to build.

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "ui/geometry/geometry.h"

namespace ui {

struct PathCommand {
    enum class Verb : uint8_t { Move, Line, Cubic, Close };
    Verb verb { Verb::Move };
    // Move and Line use points[0]; Cubic uses two control points then the end point.
    Point<Pixels> points[3] {};
};

struct Path {
    enum class Mode : uint8_t { Fill, Stroke };
    Mode mode { Mode::Fill };
    // Stroke width; unused for fills.
    Pixels stroke_width { 1 };
    std::vector<PathCommand> commands;
    // Of all points, control points included.
    Bounds<Pixels> bounds {};
};

class PathBuilder {
public:
    static PathBuilder fill();
    static PathBuilder stroke(Pixels width);

    PathBuilder& move_to(Point<Pixels> point);
    PathBuilder& line_to(Point<Pixels> point);
    PathBuilder& curve_to(Point<Pixels> control_a, Point<Pixels> control_b, Point<Pixels> to);
    PathBuilder& quadratic_to(Point<Pixels> control, Point<Pixels> to);
    // An elliptic-free SVG arc: a circle of `radius` from the current point to `to`.
    PathBuilder& arc_to(Pixels radius, bool large_arc, bool sweep_clockwise, Point<Pixels> to);
    PathBuilder& close();
    // Moves every point added so far and every point added later by `offset`.
    PathBuilder& translate(Point<Pixels> offset);

    base::Result<Path> build() const;

private:
    Path m_path;
    Point<Pixels> m_offset {};
    Point<Pixels> m_current {};
    Point<Pixels> m_start {};
    bool m_has_current { false };
    // Whether the current sub-path has drawn anything since its move.
    bool m_segment_open { false };
};

} // namespace ui
