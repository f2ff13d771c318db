/*
 * Answers a field's questions about rows, folds and painted lines by passing them to its display
 * map or to its last painted layout. The two base-class methods are built on the virtual queries
 * alone, so they work for any geometry that keeps the laid-out lines ascending. The concrete class
 * holds no data of its own, which lets one shared instance serve all fields. Its frame queries
 * read the stored layout without checking that there is one, so callers ask `has_frame` first. The
 * index `i` they take counts laid-out lines; `find_laid_out` gets it from a buffer line.
 */
#include "velloc/input/cursor_geometry.h"

#include <algorithm>
#include <cstdint>

#include "velloc/input/input_state.h"
#include "velloc/input/range_geometry.h"

namespace velloc {

std::optional<size_t> CursorGeometry::find_laid_out(const InputBaseState& field, size_t line) const {
    if (!has_frame(field)) {
        return std::nullopt;
    }
    size_t lo = 0;
    size_t hi = laid_out_count(field);
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        size_t at = laid_out_line(field, mid);
        if (at == line) {
            return mid;
        }
        if (at < line) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return std::nullopt;
}

ByteRange CursorGeometry::laid_out_bytes(const InputBaseState& field) const {
    // The count is checked as well as the frame, because `last` would wrap around below zero for a
    // layout without lines.
    if (!has_frame(field) || laid_out_count(field) == 0) {
        return {};
    }
    size_t last = laid_out_count(field) - 1;
    // Runs from the start of the first laid-out line to the end of the last, so lines skipped in
    // between still fall inside the range. An offset within it may therefore belong to a line that
    // `find_laid_out` does not find.
    return { laid_out_start(field, 0), laid_out_start(field, last) + laid_out_len(field, last) };
}

namespace {

LineAlignment to_line_alignment(TextAlign align) {
    switch (align) {
    case TextAlign::Left:
        return LineAlignment::Left;
    case TextAlign::Center:
        return LineAlignment::Center;
    case TextAlign::Right:
        return LineAlignment::Right;
    }
    // Reached only by a value outside the three enumerators; such a value falls back to left.
    return LineAlignment::Left;
}

// Rows come from the field's display map (its text wrapper and fold map), the frame from the
// layout the text element wrote back after its last paint.
class LayoutGeometry final : public CursorGeometry {
public:
    WrapPoint offset_to_wrap_point(const InputBaseState& field, size_t offset,
                                   bool upper_row) const override {
        DisplayPoint p = field.display_map.wrapper().offset_to_display_point_with_affinity(offset, upper_row);
        return { p.row, p.local_row, p.column };
    }
    size_t wrap_point_to_offset(const InputBaseState& field, size_t row, size_t column) const override {
        // The middle member is the row's index within its line, which callers of this query do not
        // supply, so 0 is passed.
        return field.display_map.wrapper().display_point_to_offset({ row, 0, column });
    }
    size_t wrap_row_to_display_row(const InputBaseState& field, size_t row) const override {
        return field.display_map.fold_map().nearest_visible_display_row(row);
    }
    size_t display_row_to_wrap_row(const InputBaseState& field, size_t display_row) const override {
        const DisplayMap& map = field.display_map;
        // Has to run before the count is read, so that the rows up to this one are exact when
        // compared.
        map.ensure_display_row(display_row);
        if (display_row >= map.display_row_count()) {
            // A row past the end keeps its overshoot: with 10 display rows and 14 wrap rows,
            // display row 12 becomes wrap row 16.
            return map.wrap_row_count() + (display_row - map.display_row_count());
        }
        return map.fold_map().wrap_row(display_row);
    }
    size_t display_row_count(const InputBaseState& field) const override {
        return field.display_map.display_row_count();
    }
    void prepare_display_row(const InputBaseState& field, size_t display_row) const override {
        field.display_map.ensure_display_row(display_row);
    }
    bool has_folds(const InputBaseState& field) const override { return !field.display_map.folds().empty(); }
    bool is_line_hidden(const InputBaseState& field, size_t line) const override {
        // The display map gives no row range for a line that has no row on show.
        return !field.display_map.buffer_line_to_display_row_range(line).has_value();
    }
    std::optional<FoldedLines> fold_around(const InputBaseState& field, size_t line) const override {
        for (const FoldRange& fold : field.display_map.folds()) {
            if (fold.start < line && line <= fold.end) {
                return FoldedLines { fold.start, fold.end };
            }
        }
        return std::nullopt;
    }

    bool has_frame(const InputBaseState& field) const override {
        // Both parts are required. The frame queries below dereference `last_layout` directly, so
        // they may be called only when this holds.
        return field.last_layout.has_value() && field.input_bounds.has_value();
    }
    float line_height(const InputBaseState& field) const override { return field.last_layout->line_height; }
    float visible_top(const InputBaseState& field) const override { return field.last_layout->visible_top; }
    PointF text_inset(const InputBaseState& field) const override {
        // The gutter shifts the text to the right; there is no vertical inset.
        return { field.last_layout->gutter_width, 0 };
    }
    LineAlignment alignment(const InputBaseState& field) const override {
        return to_line_alignment(field.last_layout->alignment);
    }
    size_t laid_out_count(const InputBaseState& field) const override {
        return field.last_layout->line_count();
    }
    size_t laid_out_line(const InputBaseState& field, size_t i) const override {
        return field.last_layout->visible_lines[i];
    }
    size_t laid_out_start(const InputBaseState& field, size_t i) const override {
        return field.last_layout->visible_line_starts[i];
    }
    size_t laid_out_len(const InputBaseState& field, size_t i) const override { return line(field, i).len(); }
    size_t laid_out_rows(const InputBaseState& field, size_t i) const override {
        // Counts at least one row, so that a line reporting none still takes up height.
        return std::max<size_t>(line(field, i).row_count(), 1);
    }
    std::optional<PointF> position_for_index(const InputBaseState& field, size_t i, size_t index,
                                             bool upper_row) const override {
        auto p = line(field, i).position_for_index(index, *field.last_layout, upper_row);
        if (!p) {
            return std::nullopt;
        }
        // Unwraps the layout's pixel type into plain floats, the unit of all points in this
        // interface.
        return PointF { p->x.value, p->y.value };
    }
    bool laid_out_partially(const InputBaseState& field, size_t i) const override {
        return line(field, i).is_partial();
    }
    std::optional<std::pair<size_t, bool>> closest_index_for_position(const InputBaseState& field, size_t i,
                                                                      PointF point) const override {
        return closest(field, i, point, false);
    }
    std::optional<std::pair<size_t, bool>> closest_index_for_pointer(const InputBaseState& field, size_t i,
                                                                     PointF point) const override {
        return closest(field, i, point, true);
    }
    size_t closest_index_for_x(const InputBaseState& field, size_t i, float x) const override {
        return line(field, i).closest_index_for_x(x, *field.last_layout);
    }
    uint32_t columns_past_line_end(const InputBaseState& field, size_t i, PointF point) const override {
        size_t columns =
            line(field, i).columns_past_line_end({ ui::px(point.x), ui::px(point.y) }, *field.last_layout);
        // Clamped before the narrowing cast, which would otherwise wrap a huge count to a small
        // one.
        return static_cast<uint32_t>(std::min<size_t>(columns, UINT32_MAX));
    }
    std::vector<RectF> range_corners(const InputBaseState& field, ByteRange range) const override {
        std::vector<RectF> out;
        auto rows = layout_range_corners(range, *field.last_layout);
        if (!rows) {
            // No rectangles from the layout becomes an empty list, so callers need no separate
            // case.
            return out;
        }
        out.reserve(rows->size());
        for (const RowRect& row : *rows) {
            // Corners 0 and 2 are opposite each other, the top left and the bottom right, and two
            // opposite corners are enough to fix the rectangle.
            out.push_back({ { row[0].x.value, row[0].y.value }, { row[2].x.value, row[2].y.value } });
        }
        return out;
    }

private:
    // Shared by the caret and pointer queries, which differ only in `nearest_shaped`: the pointer
    // passes true and gets an answer from the nearest shaped row where the caret query would get
    // none.
    static std::optional<std::pair<size_t, bool>> closest(const InputBaseState& field, size_t i, PointF point,
                                                          bool nearest_shaped) {
        auto hit = line(field, i).closest_index_for_position({ ui::px(point.x), ui::px(point.y) },
                                                             *field.last_layout, nearest_shaped);
        if (!hit) {
            return std::nullopt;
        }
        return std::pair { hit->index, hit->affinity };
    }
    // Takes a laid-out index, not a buffer line number, and does not check its range. The
    // reference points into the stored layout and must not be kept once that layout is replaced.
    static const LineLayout& line(const InputBaseState& field, size_t i) {
        return (*field.last_layout->lines)[i];
    }
};

} // namespace

std::shared_ptr<const CursorGeometry> layout_cursor_geometry() {
    // Built on the first call and then shared; a function-local static is initialised once even
    // when threads race to it.
    static const auto geometry = std::make_shared<LayoutGeometry>();
    return geometry;
}

} // namespace velloc
