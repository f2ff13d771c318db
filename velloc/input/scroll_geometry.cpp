// Scrolling the cursor into view, clamping the scroll offset, and the geometry between window
// points and text offsets, all read from the last painted frame.

#include <algorithm>
#include <cmath>

#include "velloc/input/input_state.h"

namespace velloc {

namespace {

// The room in pixels kept between the caret and the left or right edge when scroll_to_with_padding
// brings it into view.
float horizontal_margin(LineAlignment alignment) {
    switch (alignment) {
    case LineAlignment::Left:
        return 10.0F;
    case LineAlignment::Center:
        return 1.5F;
    case LineAlignment::Right:
        return 0.0F;
    }
    return 10.0F;
}

size_t fitting_lines(float height, float lh) {
    // Written as negated comparisons so that a NaN height or line height also yields 0 and never
    // reaches the division.
    if (!(lh > 0) || !(height > 0)) {
        return 0;
    }
    double n = std::trunc(static_cast<double>(height) / static_cast<double>(lh));
    // The cap keeps the conversion defined when a tiny line height makes the quotient huge. An
    // ordinary case is height 105 with line height 20, which gives 5.
    return n >= 1e18 ? static_cast<size_t>(1e18) : static_cast<size_t>(n);
}

} // namespace

// Finds the smallest move of the scroll offset that shows the given text offset. Scroll offsets
// are zero or negative, so content at y is seen at y plus oy. The result goes into
// pinned_scroll_offset and the scroll handle is left as it was. Without a painted frame there is
// nothing to measure and the call does nothing.
void InputBaseState::scroll_to_with_padding(size_t offset, ScrollDirection direction, bool with_padding,
                                            Cx& cx) {
    const CursorGeometry& g = *geometry;
    if (!g.has_frame(*this) || !last_bounds) {
        return;
    }
    ui::Point<ui::Pixels> current = scroll_handle.offset();
    float ox = current.x.value;
    float oy = current.y.value;
    float lh = g.line_height(*this);
    float w = last_bounds->size.width.value;
    float h = last_bounds->size.height.value;

    rope::Point point = RopeExt::offset_to_point(m_text, offset);
    // The vertical part works on display rows, which differ from buffer lines once text wraps,
    // while the horizontal part below looks the buffer line up by point.row.
    size_t row = g.wrap_row_to_display_row(*this, g.offset_to_wrap_point(*this, offset, false).row);

    // A line that was not laid out has no known x, so the horizontal offset then stays as it is.
    if (auto i = g.find_laid_out(*this, point.row)) {
        size_t start = m_text.line_start(point.row);
        if (auto p = g.position_for_index(*this, *i, offset > start ? offset - start : 0, false)) {
            float m = horizontal_margin(g.alignment(*this));
            float inner = w - g.text_inset(*this).x;
            // The visible span of x runs from -ox to inner - ox. With inner 200, ox 0, margin 10
            // and the caret at 250, the second branch gives 200 - 250 - 10 = -60, which puts the
            // caret 10 short of the right edge.
            if (p->x - m < -ox) {
                ox = m - p->x;
            } else if (p->x + m > inner - ox) {
                ox = inner - p->x - m;
            }
        }
    }

    // The margin includes the caret's own row: one line height means the row just fits, and a
    // larger value leaves m - lh free above or below it.
    float m = lh;
    if (with_padding && m_mode == FieldMode::Editor) {
        m = cursor_surrounding_padding(layout_mode.is_auto_grow(), surrounding_padding_lines,
                                       fitting_lines(h, lh), lh);
    }
    float y = static_cast<float>(row) * lh;
    float new_oy = oy;
    // Scrolling up puts the row's top at m - lh, scrolling down puts it at h - m. With line height
    // 20, height 100, m 20 and row 7, y is 140, 160 exceeds 100, and the new offset is -60, so the
    // row fills 80 to 100.
    if (y + lh - m < -oy) {
        new_oy = m - y - lh;
    } else if (y + m > h - oy) {
        new_oy = h - y - m;
    }
    // A direction lets the view move only that way: Up accepts just a larger offset and Down just
    // a smaller one, otherwise the current offset is kept.
    if (direction == ScrollDirection::Up && !(new_oy > oy)) {
        new_oy = oy;
    } else if (direction == ScrollDirection::Down && new_oy > oy) {
        new_oy = oy;
    }
    float input_height = input_bounds ? input_bounds->size.height.value : h;
    // An edit since the last frame (a long paste) may have added rows the stored content size
    // does not count yet; the caret's row must still be reachable.
    float rows_height = static_cast<float>(g.display_row_count(*this)) * lh;
    // The minimum with 0 covers content shorter than the field and keeps the lower bound from
    // exceeding the upper one, which std::clamp requires. Content of 400 in a field of 100 gives
    // -300.
    float lower = std::min(input_height - std::max(content_size.height.value, rows_height), 0.0F);
    new_oy = std::clamp(new_oy, lower, 0.0F);
    // A caret near the left edge asks for a positive offset, such as 10 - 5 = 5, which would pull
    // the text away from the edge.
    ox = std::min(ox, 0.0F);
    pinned_scroll_offset = ui::Point<ui::Pixels> { ui::px(ox), ui::px(new_oy) };
    cx.notify();
}

// Clamps the given offset, or the current one when none is given, to the content's extent and
// hands it to the scroll handle at once. Listeners are notified only when the clamped value
// differs from the handle's.
void InputBaseState::update_scroll_offset(std::optional<ui::Point<ui::Pixels>> offset, Cx& cx) {
    ui::Point<ui::Pixels> target = offset.value_or(scroll_handle.offset());
    float width = input_bounds ? input_bounds->size.width.value : 0;
    float height = input_bounds ? input_bounds->size.height.value : 0;
    float lower_x = std::min(width - content_size.width.value, 0.0F);
    // Text that is not left-aligned may scroll 1.5 further, the same amount horizontal_margin
    // keeps beside a caret in centred lines, so the clamp leaves that margin room.
    if (text_align != TextAlign::Left) {
        lower_x -= 1.5F;
    }
    float x = std::clamp(target.x.value, lower_x, 0.0F);
    float lower_y = std::min(height - content_size.height.value, 0.0F);
    float y = is_single_line() ? 0.0F : std::clamp(target.y.value, lower_y, 0.0F);
    ui::Point<ui::Pixels> clamped { ui::px(x), ui::px(y) };
    if (clamped != scroll_handle.offset()) {
        scroll_handle.set_offset(clamped);
        cx.notify();
    }
}

void InputBaseState::set_input_bounds(ui::Bounds<ui::Pixels> bounds, Cx& cx) {
    // Compared before the new bounds are stored, as the old width is gone afterwards. A change of
    // height or origin alone is stored and goes no further.
    bool width_changed = !input_bounds || input_bounds->size.width != bounds.size.width;
    input_bounds = bounds;
    if (!width_changed || !geometry->has_frame(*this)) {
        return;
    }
    // A new width re-wraps the text and re-derives the row count of an auto-growing field.
    if (last_layout) {
        display_map.wrapper().set_wrap_width(soft_wrap ? last_layout->wrap_width : std::nullopt);
        display_map.rebuild_fold_projection();
    }
    if (!is_single_line()) {
        if (layout_mode.is_auto_grow()) {
            display_map.ensure_display_row(layout_mode.max_rows());
        }
        layout_mode.update_auto_grow(geometry->display_row_count(*this));
    }
    cx.notify();
}

// Walks the laid-out lines from the top, adding up their heights, until one can place the offset.
// The result holds the index among laid-out lines, the wrap row within that line and a point that
// includes the text inset.
std::optional<LinePosition> InputBaseState::line_and_position_for_offset(size_t offset) const {
    const CursorGeometry& g = *geometry;
    if (!g.has_frame(*this)) {
        return std::nullopt;
    }
    float lh = g.line_height(*this);
    float y = g.visible_top(*this);
    for (size_t i = 0; i < g.laid_out_count(*this); ++i) {
        size_t start = g.laid_out_start(*this, i);
        // A line that starts after the offset is asked for index 0, since the unsigned subtraction
        // would wrap round to a huge index.
        if (auto p = g.position_for_index(*this, i, offset > start ? offset - start : 0, false)) {
            // The row comes from the y inside the line: 45 with a line height of 20 is row 2.
            auto row = static_cast<size_t>(std::max(0.0F, std::trunc(p->y / lh)));
            return LinePosition { i, row, { ui::px(p->x + g.text_inset(*this).x), ui::px(p->y + y) } };
        }
        // The offset belongs to this line but lies in rows that were not shaped. Going on would
        // let the next line answer with its own start, a wrong place.
        if (g.laid_out_partially(*this, i) && offset <= start + g.laid_out_len(*this, i)) {
            return std::nullopt;
        }
        y += static_cast<float>(g.laid_out_rows(*this, i)) * lh;
    }
    return std::nullopt;
}

std::optional<ui::Point<ui::Pixels>> InputBaseState::shown_position_for_offset(size_t offset) const {
    auto at = line_and_position_for_offset(offset);
    if (!at || !last_bounds || !input_bounds) {
        return std::nullopt;
    }
    // Offsets above the laid-out lines are answered with the first line's start.
    size_t line = m_text.offset_to_point(std::min(offset, m_text.len())).row;
    if (!last_layout || at->line_index >= last_layout->visible_lines.size() ||
        last_layout->visible_lines[at->line_index] != line) {
        return std::nullopt;
    }
    // The layout's points are relative to the scrolled text origin.
    float x = last_bounds->origin.x.value + at->point.x.value;
    float y = last_bounds->origin.y.value + at->point.y.value;
    const ui::Bounds<ui::Pixels>& view = *input_bounds;
    // The row counts as shown when its middle is inside the view. With a view from 0 to 100 and
    // line height 20, a row at -8 has its middle at 2 and is shown, one at -12 is not.
    float middle = y + geometry->line_height(*this) / 2;
    if (middle < view.origin.y.value || middle >= view.origin.y.value + view.size.height.value) {
        return std::nullopt;
    }
    // Horizontally the point is held at the view's edge, so a position scrolled out sideways still
    // gets an answer.
    x = std::clamp(x, view.origin.x.value, view.origin.x.value + view.size.width.value);
    return ui::Point<ui::Pixels> { ui::px(x), ui::px(y) };
}

bool InputBaseState::shows_point(ui::Point<ui::Pixels> point) const {
    // `last_bounds` moves with the scroll; the view itself is where the element was laid out.
    return last_layout && last_bounds && input_bounds && input_bounds->contains(point);
}

// Maps a window point to the nearest text offset. The flag beside it is the one
// closest_index_for_pointer reports, and the last value tells how many columns the pointer lies
// past the line's end.
InputBaseState::ResolvedPosition InputBaseState::resolve_mouse_position(ui::Point<ui::Pixels> point) const {
    const CursorGeometry& g = *geometry;
    if (m_text.is_empty() || !last_bounds || !g.has_frame(*this)) {
        return {};
    }
    // In a masked field the layout's indices advance by 3 for each character, so index 7 falls in
    // character 2 and is turned back into a byte offset of the real text.
    auto map = [&](size_t index) {
        if (masked) {
            return RopeExt::char_index_to_offset(m_text, index / 3);
        }
        return std::min(index, m_text.len());
    };
    float x = point.x.value - last_bounds->origin.x.value - g.text_inset(*this).x;
    float y = point.y.value - last_bounds->origin.y.value;
    float lh = g.line_height(*this);
    size_t n = g.laid_out_count(*this);
    if (n == 0) {
        return { m_text.len(), false, 0 };
    }
    // The y is ignored here, so a pointer above or below a single-line field still picks by x.
    if (is_single_line()) {
        return { map(g.laid_out_start(*this, 0) + g.closest_index_for_x(*this, 0, x)), false, 0 };
    }
    float top = g.visible_top(*this);
    for (size_t i = 0; i < n; ++i) {
        float r = y - top;
        size_t start = g.laid_out_start(*this, i);
        if (auto hit = g.closest_index_for_pointer(*this, i, { x, r })) {
            return { map(start + hit->first), hit->second, g.columns_past_line_end(*this, i, { x, r }) };
        }
        // The pointer is above this line and no earlier line claimed it, so the line's start is
        // the nearest offset.
        if (r < 0) {
            return { map(start), false, 0 };
        }
        top += static_cast<float>(g.laid_out_rows(*this, i)) * lh;
    }
    size_t last = n - 1;
    // Below the last line the pointer is treated as being on that line's last row: three rows of
    // 20 give y 40. The maximum keeps a line without rows at 0.
    float last_row_y = std::max(0.0F, static_cast<float>(g.laid_out_rows(*this, last)) - 1) * lh;
    return { map(g.laid_out_start(*this, last) + g.laid_out_len(*this, last)), false,
             g.columns_past_line_end(*this, last, { x, last_row_y }) };
}

std::vector<ui::Bounds<ui::Pixels>> InputBaseState::range_to_rects(ByteRange range) const {
    const CursorGeometry& g = *geometry;
    std::vector<ui::Bounds<ui::Pixels>> out;
    if (!g.has_frame(*this) || !last_bounds) {
        return out;
    }
    PointF inset = g.text_inset(*this);
    float ox = last_bounds->origin.x.value + inset.x;
    float oy = last_bounds->origin.y.value + inset.y;
    ui::Bounds<ui::Pixels> clip = input_bounds.value_or(*last_bounds);
    float cx0 = clip.origin.x.value;
    float cy0 = clip.origin.y.value;
    float cx1 = cx0 + clip.size.width.value;
    float cy1 = cy0 + clip.size.height.value;
    // Each rectangle is moved to window coordinates and cut to the field. One with no width or
    // height left is dropped, so the result can hold fewer rectangles than the range has rows.
    for (const RectF& rect : g.range_corners(*this, range)) {
        float x0 = std::max(rect.top_left.x + ox, cx0);
        float y0 = std::max(rect.top_left.y + oy, cy0);
        float x1 = std::min(rect.bottom_right.x + ox, cx1);
        float y1 = std::min(rect.bottom_right.y + oy, cy1);
        if (x1 - x0 > 0 && y1 - y0 > 0) {
            out.push_back({ { ui::px(x0), ui::px(y0) }, { ui::px(x1 - x0), ui::px(y1 - y0) } });
        }
    }
    return out;
}

} // namespace velloc
