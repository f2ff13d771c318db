#pragma once

// One slice of a pie or ring chart. Angles are radians, 0 at twelve o'clock, growing
// clockwise; `pad_angle` is the gap left between neighbouring slices. `path` builds the
// slice's outline in given bounds and `paint` fills it; degenerate slices (no radius, no sweep,
// a pad that swallows the slice) paint nothing.

#include <cstddef>
#include <optional>

#include "ui/elements/element_context.h"
#include "ui/scene/path.h"

namespace velloc {

struct Arc {
    const void* data { nullptr };
    size_t index { 0 };
    float value { 0 };
    float start_angle { 0 };
    float end_angle { 0 };
    float pad_angle { 0 };

    std::optional<ui::Path> path(ui::Bounds<ui::Pixels> bounds, ui::Pixels inner_radius,
                                 ui::Pixels outer_radius) const;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::Pixels inner_radius, ui::Pixels outer_radius,
               ui::Hsla color, ui::ElementContext& cx) const;
};

} // namespace velloc
