#pragma once

// Private to the renderer: rounded-rectangle outlines with circular or elliptical corners, in
// whatever coordinates the Cairo context is in.

#include <cairo.h>

#include "ui/geometry/geometry.h"

namespace ui {

struct CornerRadius {
    float x { 0 };
    float y { 0 };
};

struct RoundedRect {
    float x { 0 };
    float y { 0 };
    float width { 0 };
    float height { 0 };
    // Top left, top right, bottom right, bottom left.
    CornerRadius corners[4] {};
};

RoundedRect rounded_rect(Bounds<Pixels> bounds, const Corners<Pixels>& radii, float scale = 1);
// Grows (or shrinks, when negative) the rectangle and its radii by `by` on every side.
RoundedRect outset(const RoundedRect& rect, float by);
// The inner edge of a border: each side moved in by its width, radii reduced per axis.
RoundedRect inset(const RoundedRect& rect, const Edges<Pixels>& widths, float scale = 1);
void add_rounded_rect(cairo_t* cr, const RoundedRect& rect);

} // namespace ui
