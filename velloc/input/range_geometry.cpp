/*
 * Turns byte ranges of laid-out text into shapes to paint. `layout_range_corners` clips a range to
 * the visible bytes and gives a rectangle for each row it touches. `layout_match_range` joins
 * these rectangles into one filled outline, while `decoration_row_bounds` keeps them apart and
 * clips them to the element. The corners leave out the origin and the gutter width, which both
 * callers add.
 */
#include "velloc/input/range_geometry.h"

#include <algorithm>

namespace velloc {

namespace {

ui::Point<ui::Pixels> pt(float x, float y) {
    return { ui::px(x), ui::px(y) };
}

} // namespace

std::optional<std::vector<RowRect>> layout_range_corners(ByteRange range, const LastLayout& layout) {
    // A range of 10..50 with bytes 20..40 visible becomes 20..40. An empty range, or one wholly
    // out of view, leaves nothing.
    size_t s = std::max(range.start, layout.visible_range_offset.start);
    size_t t = std::min(range.end, layout.visible_range_offset.end);
    if (s >= t) {
        return std::nullopt;
    }
    std::vector<RowRect> rects;
    float y = layout.visible_top;
    float lh = layout.line_height;
    for (size_t i = 0; i < layout.line_count(); ++i) {
        const LineLayout& line = (*layout.lines)[i];
        const auto& rows = line.rows();
        float line_y = y;
        // Advances before the empty check, so a line without shaped rows still takes up its
        // height.
        y += static_cast<float>(line.row_count()) * lh;
        if (rows.empty()) {
            continue;
        }
        float a = layout.alignment_offset(line.width());
        size_t line_start = layout.visible_line_starts[i];
        for (size_t k = 0; k < rows.size(); ++k) {
            // `k` counts the shaped rows, while `row` is the place within the whole line and sets
            // the vertical position.
            size_t row = line.shaped_row(k);
            size_t row_start = line_start + line.shaped_row_start(k);
            size_t row_end = row_start + rows[k].len();
            size_t lo = std::max(s, row_start);
            size_t hi = std::min(row_end, t);
            // True on a line's last row when the range runs on past its end; one space width is
            // added to show the selected line break. An empty line at 12 in a range 10..15 has no
            // text to cover, but this still gives it a visible cell.
            bool end_cell = row + 1 == line.row_count() && row_end < t && row_end >= s;
            if (lo < hi || end_cell) {
                float top = line_y + static_cast<float>(row) * lh;
                float indent = line.row_indent(row);
                float left = rows[k].x_for_index(std::min(row_end, lo) - row_start);
                float right =
                    end_cell ? rows[k].width() + layout.space_width : rows[k].x_for_index(hi - row_start);
                left += a + indent;
                right += a + indent;
                rects.push_back({ pt(left, top), pt(right, top), pt(right, top + lh), pt(left, top + lh) });
            }
        }
    }
    if (rects.empty()) {
        return std::nullopt;
    }
    return rects;
}

// Walks down the right edges and back up the left ones, with a sideways step where neighbouring
// rows differ. Needs at least one row, since `n - 1` would wrap on an empty list. One row gives
// five points, the last equal to the first.
std::vector<ui::Point<ui::Pixels>> frame_outline_points(const std::vector<RowRect>& rows) {
    auto left = [&](size_t i) { return rows[i][0].x.value; };
    auto top = [&](size_t i) { return rows[i][0].y.value; };
    auto right = [&](size_t i) { return rows[i][2].x.value; };
    auto bottom = [&](size_t i) { return rows[i][2].y.value; };
    size_t n = rows.size();
    std::vector<ui::Point<ui::Pixels>> points;
    points.push_back(pt(left(0), top(0)));
    points.push_back(pt(right(0), top(0)));
    for (size_t i = 1; i < n; ++i) {
        points.push_back(pt(right(i - 1), bottom(i - 1)));
        points.push_back(pt(right(i), bottom(i - 1)));
        points.push_back(pt(right(i), bottom(i)));
    }
    // With several rows the loop has already added this corner; with a single row it is still to
    // come.
    if (points.back() != pt(right(n - 1), bottom(n - 1))) {
        points.push_back(pt(right(n - 1), bottom(n - 1)));
    }
    points.push_back(pt(left(n - 1), bottom(n - 1)));
    // The index is unsigned, so the loop ends at 1 and reaches row 0 through `i - 1`.
    for (size_t i = n - 1; i >= 1; --i) {
        points.push_back(pt(left(i), top(i)));
        points.push_back(pt(left(i - 1), top(i)));
        points.push_back(pt(left(i - 1), top(i - 1)));
    }
    if (points.back() != points.front()) {
        points.push_back(points.front());
    }
    return points;
}

std::optional<ui::Path> layout_match_range(ByteRange range, const LastLayout& layout,
                                           ui::Point<ui::Pixels> origin) {
    auto rects = layout_range_corners(range, layout);
    if (!rects) {
        return std::nullopt;
    }
    // `layout_range_corners` gives nothing rather than an empty list, so the outline has a first
    // point to start from.
    auto points = frame_outline_points(*rects);
    ui::PathBuilder builder = ui::PathBuilder::fill();
    builder.translate({ origin.x + ui::px(layout.gutter_width), origin.y });
    builder.move_to(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        builder.line_to(points[i]);
    }
    builder.close();
    auto path = builder.build();
    if (!path) {
        return std::nullopt;
    }
    return std::move(*path);
}

// Ranges out of view add no bounds and others may add several, so positions in the result do not
// match those in `ranges`.
std::vector<ui::Bounds<ui::Pixels>> decoration_row_bounds(const std::vector<ByteRange>& ranges,
                                                          const LastLayout& layout,
                                                          ui::Point<ui::Pixels> origin,
                                                          ui::Bounds<ui::Pixels> element) {
    std::vector<ui::Bounds<ui::Pixels>> out;
    float dx = origin.x.value + layout.gutter_width;
    float dy = origin.y.value;
    float ex0 = element.origin.x.value;
    float ey0 = element.origin.y.value;
    float ex1 = ex0 + element.size.width.value;
    float ey1 = ey0 + element.size.height.value;
    for (ByteRange range : ranges) {
        auto rects = layout_range_corners(range, layout);
        if (!rects) {
            continue;
        }
        for (const RowRect& r : *rects) {
            float x0 = std::max(r[0].x.value + dx, ex0);
            float y0 = std::max(r[0].y.value + dy, ey0);
            float x1 = std::min(r[2].x.value + dx, ex1);
            float y1 = std::min(r[2].y.value + dy, ey1);
            // A row from 50 to 90 in an element ending at 70 gets a width of 20. One from 80 to 90
            // would come out at -10, so it is held at zero and stays in the list.
            out.push_back(
                { pt(x0, y0), { ui::px(std::max(x1 - x0, 0.0F)), ui::px(std::max(y1 - y0, 0.0F)) } });
        }
    }
    return out;
}

} // namespace velloc
