/*
 * Answers geometry questions about the frame last laid out, from byte offset to point and back.
 * The walks share one scheme: start at `visible_top` and add each laid-out line's row count times
 * the line height, so folded lines take no height and an index here counts visible lines, not
 * buffer lines. Nothing is measured or changed; a place outside the laid-out lines answers none or
 * the nearest one, depending on the function.
 */
#include "velloc/input/frame_layout.h"

#include <algorithm>
#include <cmath>

namespace velloc {

const LineLayout* LastLayout::line(size_t buffer_line) const {
    auto it = std::lower_bound(visible_lines.begin(), visible_lines.end(), buffer_line);
    if (it == visible_lines.end() || *it != buffer_line) {
        return nullptr;
    }
    auto i = static_cast<size_t>(it - visible_lines.begin());
    return i < lines->size() ? &(*lines)[i] : nullptr;
}

float LastLayout::alignment_offset(float line_width) const {
    float shift = 0;
    switch (alignment) {
    case TextAlign::Left:
        return 0;
    case TextAlign::Center:
        shift = (width - line_width) * 0.5F;
        break;
    case TextAlign::Right:
        shift = width - line_width;
        break;
    }
    // A line wider than the column would get a negative shift and lose its beginning, so it starts
    // at the left edge instead.
    return shift > 0 ? shift : 0;
}

std::optional<LinePosition> line_and_position_for_offset(const LastLayout& layout, size_t offset,
                                                         bool affinity) {
    float y = layout.visible_top;
    for (size_t i = 0; i < layout.line_count(); ++i) {
        const LineLayout& line = (*layout.lines)[i];
        size_t start = layout.visible_line_starts[i];
        size_t index = offset > start ? offset - start : 0;
        if (auto p = line.position_for_index(index, layout, affinity)) {
            // The division truncates to the wrap row: a y of 40 at a line height of 20 is row 2.
            auto row = static_cast<size_t>(p->y.value / layout.line_height);
            return LinePosition { i,
                                  row,
                                  { ui::px(layout.gutter_width + p->x.value), ui::px(y + p->y.value) } };
        }
        // Within a line laid out in part, past its shaped rows: not placed this frame.
        if (line.is_partial() && index <= line.len()) {
            return std::nullopt;
        }
        y += static_cast<float>(line.row_count()) * layout.line_height;
    }
    return std::nullopt;
}

std::optional<float> line_top(const LastLayout& layout, size_t line_index) {
    if (line_index >= layout.line_count()) {
        return std::nullopt;
    }
    float y = layout.visible_top;
    for (size_t i = 0; i < line_index; ++i) {
        y += static_cast<float>((*layout.lines)[i].row_count()) * layout.line_height;
    }
    return y;
}

std::optional<PointHit> offset_for_content_point(const LastLayout& layout, ui::Point<ui::Pixels> point) {
    size_t count = layout.line_count();
    if (count == 0 || layout.line_height <= 0) {
        return std::nullopt;
    }
    float y = layout.visible_top;
    for (size_t i = 0; i < count; ++i) {
        const LineLayout& line = (*layout.lines)[i];
        // Counting at least one row keeps the height positive, so the upper bound of the clamp
        // below cannot fall under its lower bound.
        float height = static_cast<float>(std::max<size_t>(line.row_count(), 1)) * layout.line_height;
        bool last = i + 1 == count;
        if (point.y.value < y + height || last) {
            // The upper bound is the middle of the last row, so a point below the text still hits
            // that row. Three rows of 20 give 60 - 10 = 50, inside row 2.
            float local_y = std::clamp(point.y.value - y, 0.0F, height - layout.line_height * 0.5F);
            if (point.y.value < y && i == 0) {
                local_y = 0;
            }
            ui::Point<ui::Pixels> local { point.x, ui::px(local_y) };
            size_t start = layout.visible_line_starts[i];
            auto closest = line.closest_index_for_position(local, layout, true);
            if (!closest) {
                return PointHit { start, false, 0 };
            }
            return PointHit { start + closest->index, closest->affinity,
                              line.columns_past_line_end(local, layout) };
        }
        y += height;
    }
    return std::nullopt;
}

float cursor_surrounding_padding(bool auto_grow, std::optional<size_t> configured_lines, size_t visible_count,
                                 float line_height) {
    if (auto_grow) {
        return line_height;
    }
    size_t lines = configured_lines.value_or(visible_count < 24 ? 1 : 3);
    float margin = static_cast<float>(lines) * line_height;
    // Capped at half the visible height, or the top and bottom margins would overlap. Eight
    // configured lines of 20 ask for 160, but ten visible lines allow 100.
    return std::min(margin, static_cast<float>(visible_count) * line_height * 0.5F);
}

} // namespace velloc
