/*
 * Turns drawing calls into a list of move, line, cubic and close commands; quadratics and arcs are
 * converted to cubics on the way in. Points arrive in the caller's coordinates and are stored with
 * the translation so far added, as are the current point and the start of the sub-path. The
 * drawing calls report no errors: bad points and widths go into the list, and build() checks them,
 * works out the bounds and returns the path or a failure.
 */
#include "ui/scene/path.h"

#include <cmath>
#include <numbers>

namespace ui {

namespace {

// The tolerance applies to each axis. A NaN coordinate compares unequal, so such a point is not
// dropped as a repeat and reaches the check in build().
bool same_point(Point<Pixels> a, Point<Pixels> b) {
    return std::fabs(a.x.value - b.x.value) < 1e-4f && std::fabs(a.y.value - b.y.value) < 1e-4f;
}

bool is_finite(Point<Pixels> p) {
    return std::isfinite(p.x.value) && std::isfinite(p.y.value);
}

} // namespace

PathBuilder PathBuilder::fill() {
    return PathBuilder {};
}

// The width is stored unchecked; build() rejects one that is not positive.
PathBuilder PathBuilder::stroke(Pixels width) {
    PathBuilder builder;
    builder.m_path.mode = Path::Mode::Stroke;
    builder.m_path.stroke_width = width;
    return builder;
}

PathBuilder& PathBuilder::move_to(Point<Pixels> point) {
    point = point + m_offset;
    // A move right after a move replaces it: the first would be an empty sub-path.
    if (!m_path.commands.empty() && m_path.commands.back().verb == PathCommand::Verb::Move)
        m_path.commands.pop_back();
    m_path.commands.push_back({ PathCommand::Verb::Move, { point } });
    m_current = m_start = point;
    m_has_current = true;
    m_segment_open = false;
    return *this;
}

PathBuilder& PathBuilder::line_to(Point<Pixels> point) {
    point = point + m_offset;
    // A line to where the pen already is adds nothing, so a path made only of such lines fails in
    // build() as empty.
    if (m_has_current && same_point(point, m_current))
        return *this;
    if (!m_has_current) {
        // A line without a starting point starts there.
        move_to(point - m_offset);
        return *this;
    }
    m_path.commands.push_back({ PathCommand::Verb::Line, { point } });
    m_current = point;
    m_segment_open = true;
    return *this;
}

PathBuilder& PathBuilder::curve_to(Point<Pixels> control_a, Point<Pixels> control_b, Point<Pixels> to) {
    to = to + m_offset;
    control_a = control_a + m_offset;
    control_b = control_b + m_offset;
    if (!m_has_current) {
        move_to(to - m_offset);
        return *this;
    }
    // All three points must coincide. A curve that ends where it began can still draw a loop if
    // its controls lie elsewhere.
    if (same_point(to, m_current) && same_point(control_a, m_current) && same_point(control_b, m_current))
        return *this;
    m_path.commands.push_back({ PathCommand::Verb::Cubic, { control_a, control_b, to } });
    m_current = to;
    m_segment_open = true;
    return *this;
}

PathBuilder& PathBuilder::quadratic_to(Point<Pixels> control, Point<Pixels> to) {
    Point<Pixels> from = m_current - m_offset;
    auto lerp = [](Point<Pixels> a, Point<Pixels> b, float t) {
        return Point<Pixels> { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
    };
    // The equal cubic has its controls two thirds of the way from each end to the quadratic's
    // control. From (0, 0) by (30, 0) to (30, 30) they are (20, 0) and (30, 10).
    return curve_to(lerp(from, control, 2.0f / 3.0f), lerp(to, control, 2.0f / 3.0f), to);
}

PathBuilder& PathBuilder::arc_to(Pixels radius, bool large_arc, bool sweep_clockwise, Point<Pixels> to) {
    const Point<Pixels> from = m_current - m_offset;
    if (!m_has_current || same_point(from, to))
        return line_to(to);
    // Endpoint to centre parameterisation (SVG implementation notes, for a circle).
    const double x1 = from.x.value, y1 = from.y.value, x2 = to.x.value, y2 = to.y.value;
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    const double half_chord = std::hypot(dx, dy);
    double r = std::fabs(radius.value);
    if (r < half_chord)
        r = half_chord; // Too small a radius grows to a half circle, as SVG says.
    if (r <= 0)
        return line_to(to);
    // Two circles of this radius pass through both ends, and the factor's sign picks the centre.
    // From (0, 0) to (10, 10) with radius 10 it is 1: a small clockwise arc has its centre at (0,
    // 10), a large one at (10, 0). The max keeps rounding from giving the root a negative number.
    double factor = std::sqrt(std::max(0.0, r * r / (half_chord * half_chord) - 1));
    if (large_arc == sweep_clockwise)
        factor = -factor;
    // In y-down coordinates a clockwise sweep is a positive angle.
    const double cx = (x1 + x2) / 2 + factor * dy;
    const double cy = (y1 + y2) / 2 - factor * dx;
    double start = std::atan2(y1 - cy, x1 - cx);
    double end = std::atan2(y2 - cy, x2 - cx);
    // atan2 jumps at half a turn, so the difference may have the wrong sign for the direction
    // asked for; a full turn corrects it. In the example the large clockwise arc goes from 180 to
    // 90 degrees, and -90 becomes 270.
    double sweep = end - start;
    if (sweep_clockwise && sweep < 0)
        sweep += 2 * std::numbers::pi;
    if (!sweep_clockwise && sweep > 0)
        sweep -= 2 * std::numbers::pi;
    // Cubic pieces of at most a quarter turn each.
    int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / pieces;
    // Distance of the controls along the tangents, as a share of the radius, about 0.552 for a
    // quarter turn. It takes the sign of the step, so it serves both directions.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = start;
    for (int i = 0; i < pieces; ++i) {
        double a0 = angle, a1 = angle + step;
        Point<Pixels> c1 { px(float(cx + r * (std::cos(a0) - k * std::sin(a0)))),
                           px(float(cy + r * (std::sin(a0) + k * std::cos(a0)))) };
        Point<Pixels> c2 { px(float(cx + r * (std::cos(a1) + k * std::sin(a1)))),
                           px(float(cy + r * (std::sin(a1) - k * std::cos(a1)))) };
        // The last piece ends on the given point itself, so rounding leaves no gap before the next
        // segment.
        Point<Pixels> end_point = i + 1 == pieces ? to
                                                  : Point<Pixels> { px(float(cx + r * std::cos(a1))),
                                                                    px(float(cy + r * std::sin(a1))) };
        curve_to(c1, c2, end_point);
        angle = a1;
    }
    return *this;
}

// Does nothing without a segment since the last move or close, so closing twice adds one command.
// The pen returns to the start of the sub-path.
PathBuilder& PathBuilder::close() {
    if (m_segment_open) {
        m_path.commands.push_back({ PathCommand::Verb::Close, {} });
        m_current = m_start;
    }
    m_segment_open = false;
    return *this;
}

// Moves what is already drawn and, through the offset, what is drawn later. The pen moves too, so
// the next segment still joins on.
PathBuilder& PathBuilder::translate(Point<Pixels> offset) {
    for (PathCommand& command : m_path.commands)
        for (Point<Pixels>& point : command.points)
            point = point + offset;
    m_current = m_current + offset;
    m_start = m_start + offset;
    m_offset = m_offset + offset;
    return *this;
}

base::Result<Path> PathBuilder::build() const {
    // Works on a copy, so the builder can be extended and built again.
    Path path = m_path;
    // A trailing move draws nothing.
    while (!path.commands.empty() && path.commands.back().verb == PathCommand::Verb::Move)
        path.commands.pop_back();
    bool draws = false;
    float left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const PathCommand& command : path.commands) {
        if (command.verb == PathCommand::Verb::Line || command.verb == PathCommand::Verb::Cubic)
            draws = true;
        // Only the points a verb uses are read: a close has none, and a move or line has one.
        int count = command.verb == PathCommand::Verb::Cubic   ? 3
                    : command.verb == PathCommand::Verb::Close ? 0
                                                               : 1;
        for (int i = 0; i < count; ++i) {
            Point<Pixels> p = command.points[i];
            if (!is_finite(p))
                return base::fail("The path has a point that is not a number.");
            // The first point sets all four edges. Starting from zero would stretch the bounds to
            // the origin.
            if (first) {
                left = right = p.x.value;
                top = bottom = p.y.value;
                first = false;
            }
            left = std::min(left, p.x.value);
            right = std::max(right, p.x.value);
            top = std::min(top, p.y.value);
            bottom = std::max(bottom, p.y.value);
        }
    }
    if (!draws)
        return base::fail("The path is empty.");
    // Written as a negation so that a NaN width fails as well.
    if (path.mode == Path::Mode::Stroke && !(path.stroke_width.value > 0))
        return base::fail("The stroke width must be positive.");
    // Control points count as well as ends. A cubic stays within the hull of its points, so the
    // bounds hold the curve but may be larger than it. The stroke width is not added.
    path.bounds = Bounds<Pixels>::from_corners({ px(left), px(top) }, { px(right), px(bottom) });
    return path;
}

} // namespace ui
