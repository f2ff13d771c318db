/*
 * Computes rounded rectangles and adds their outlines to a Cairo path. `rounded_rect` builds a
 * shape from bounds and radii, `outset` and `inset` derive others from it, and `add_rounded_rect`
 * traces the result. The three builders clamp sizes at zero and finish with `fit_radii`, so the
 * arcs of neighbouring corners don't overlap when traced. Corners run clockwise from the top left
 * throughout.
 */
#include "ui/render/rounded_rect.h"

#include <algorithm>
#include <numbers>

namespace ui {

namespace {

// Radii that don't fit their sides shrink together, as CSS says.
void fit_radii(RoundedRect& r) {
    // One factor, from the tightest side, scales every radius, which keeps their proportions:
    // radii 80 and 40 on a side of 100 give 100 / 120, so about 67 and 33. A side of zero length
    // makes all radii zero.
    float factor = 1;
    auto limit = [&](float sum, float side) {
        if (sum > side && sum > 0)
            factor = std::min(factor, side / sum);
    };
    limit(r.corners[0].x + r.corners[1].x, r.width);
    limit(r.corners[3].x + r.corners[2].x, r.width);
    limit(r.corners[0].y + r.corners[3].y, r.height);
    limit(r.corners[1].y + r.corners[2].y, r.height);
    for (CornerRadius& c : r.corners) {
        c.x = std::max(0.0f, c.x * factor);
        c.y = std::max(0.0f, c.y * factor);
    }
}

} // namespace

RoundedRect rounded_rect(Bounds<Pixels> bounds, const Corners<Pixels>& radii, float scale) {
    RoundedRect r { bounds.origin.x.value * scale, bounds.origin.y.value * scale,
                    std::max(0.0f, bounds.size.width.value * scale),
                    std::max(0.0f, bounds.size.height.value * scale) };
    const Pixels values[4] = { radii.top_left, radii.top_right, radii.bottom_right, radii.bottom_left };
    for (int i = 0; i < 4; ++i)
        r.corners[i] = { values[i].value * scale, values[i].value * scale };
    fit_radii(r);
    return r;
}

RoundedRect outset(const RoundedRect& rect, float by) {
    // Both edges move, hence twice `by`: a width of 10 with `by` at -6 would be -2 and is held at
    // 0.
    RoundedRect r { rect.x - by, rect.y - by, std::max(0.0f, rect.width + 2 * by),
                    std::max(0.0f, rect.height + 2 * by) };
    for (int i = 0; i < 4; ++i) {
        // Square corners stay square when a shadow spreads.
        r.corners[i] = { rect.corners[i].x > 0 ? std::max(0.0f, rect.corners[i].x + by) : 0,
                         rect.corners[i].y > 0 ? std::max(0.0f, rect.corners[i].y + by) : 0 };
    }
    fit_radii(r);
    return r;
}

RoundedRect inset(const RoundedRect& rect, const Edges<Pixels>& widths, float scale) {
    float top = widths.top.value * scale, right = widths.right.value * scale;
    float bottom = widths.bottom.value * scale, left = widths.left.value * scale;
    RoundedRect r { rect.x + left, rect.y + top, std::max(0.0f, rect.width - left - right),
                    std::max(0.0f, rect.height - top - bottom) };
    // Each radius loses the width of the border beside it: radius 8 with left 2 and top 5 becomes
    // 6 × 3, around the same centre. A border at least as wide as the radius leaves a square inner
    // corner.
    r.corners[0] = { std::max(0.0f, rect.corners[0].x - left), std::max(0.0f, rect.corners[0].y - top) };
    r.corners[1] = { std::max(0.0f, rect.corners[1].x - right), std::max(0.0f, rect.corners[1].y - top) };
    r.corners[2] = { std::max(0.0f, rect.corners[2].x - right), std::max(0.0f, rect.corners[2].y - bottom) };
    r.corners[3] = { std::max(0.0f, rect.corners[3].x - left), std::max(0.0f, rect.corners[3].y - bottom) };
    fit_radii(r);
    return r;
}

void add_rounded_rect(cairo_t* cr, const RoundedRect& r) {
    constexpr double quarter = std::numbers::pi / 2;
    // Corner centres and the angle each corner's arc starts at, clockwise from the top left.
    const double cx[4] = { r.x + r.corners[0].x, r.x + r.width - r.corners[1].x,
                           r.x + r.width - r.corners[2].x, r.x + r.corners[3].x };
    const double cy[4] = { r.y + r.corners[0].y, r.y + r.corners[1].y, r.y + r.height - r.corners[2].y,
                           r.y + r.height - r.corners[3].y };
    // Y points down, so growing angles turn clockwise; the top left arc runs from pointing left to
    // pointing up.
    const double start[4] = { 2 * quarter, 3 * quarter, 0, quarter };
    // Starts apart from any outline already in the path, so two can be filled together as a ring.
    cairo_new_sub_path(cr);
    for (int i = 0; i < 4; ++i) {
        const CornerRadius& c = r.corners[i];
        // A corner flat on either axis is a plain point; scaling by zero below would give Cairo a
        // matrix it can't invert.
        if (c.x <= 0 || c.y <= 0) {
            const double px[4] = { r.x, r.x + r.width, r.x + r.width, r.x };
            const double py[4] = { r.y, r.y, r.y + r.height, r.y + r.height };
            cairo_line_to(cr, px[i], py[i]);
            continue;
        }
        if (c.x == c.y) {
            // Cairo joins the current point to the arc's start with a straight line, which draws
            // the side between two corners.
            cairo_arc(cr, cx[i], cy[i], c.x, start[i], start[i] + quarter);
            continue;
        }
        // Elliptical corners (the inner edge of uneven borders) are unit arcs scaled.
        cairo_save(cr);
        cairo_translate(cr, cx[i], cy[i]);
        cairo_scale(cr, c.x, c.y);
        cairo_arc(cr, 0, 0, 1, start[i], start[i] + quarter);
        // Restoring brings back the matrix but keeps the path, so the arc stays as an ellipse.
        cairo_restore(cr);
    }
    cairo_close_path(cr);
}

} // namespace ui
