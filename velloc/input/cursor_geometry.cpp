#include "velloc/input/cursor_geometry.h"

#include <algorithm>

#include "velloc/input/input_state.h"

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
    if (!has_frame(field) || laid_out_count(field) == 0) {
        return {};
    }
    size_t last = laid_out_count(field) - 1;
    return { laid_out_start(field, 0), laid_out_start(field, last) + laid_out_len(field, last) };
}

namespace {

// Rows are buffer lines (no wrapping); folds come from the display map; the frame is the one
// the field's element records after paint: one row per laid-out line, from line 0 down.
class InterimGeometry final : public CursorGeometry {
public:
    WrapPoint offset_to_wrap_point(const InputBaseState& field, size_t offset, bool) const override {
        rope::Point point = RopeExt::offset_to_point(field.text(), offset);
        return { point.row, 0, point.column };
    }
    size_t wrap_point_to_offset(const InputBaseState& field, size_t row, size_t column) const override {
        const rope::Rope& text = field.text();
        if (row >= text.line_count()) {
            return text.len();
        }
        return text.line_start(row) + std::min(column, text.line_len(row));
    }
    size_t wrap_row_to_display_row(const InputBaseState& field, size_t row) const override {
        size_t hidden = 0;
        for (const FoldRange& fold : field.display_map.folds()) {
            if (fold.end_line <= fold.start_line + 1 || fold.start_line >= row) {
                continue;
            }
            if (row < fold.end_line) {
                // Inside the fold: the fold's first line is the nearest shown row above.
                return fold.start_line - hidden;
            }
            hidden += fold.end_line - fold.start_line - 1;
        }
        return row - hidden;
    }
    size_t display_row_to_wrap_row(const InputBaseState& field, size_t display_row) const override {
        size_t row = display_row;
        for (const FoldRange& fold : field.display_map.folds()) {
            if (fold.end_line <= fold.start_line + 1) {
                continue;
            }
            if (row > fold.start_line) {
                row += fold.end_line - fold.start_line - 1;
            }
        }
        return row;
    }
    size_t display_row_count(const InputBaseState& field) const override {
        size_t rows = field.text().line_count();
        for (const FoldRange& fold : field.display_map.folds()) {
            if (fold.end_line > fold.start_line + 1) {
                rows -= std::min(rows, fold.end_line - fold.start_line - 1);
            }
        }
        return rows;
    }
    bool has_folds(const InputBaseState& field) const override { return !field.display_map.folds().empty(); }
    bool is_line_hidden(const InputBaseState& field, size_t line) const override {
        return !field.display_map.buffer_line_to_display_row_range(line).has_value();
    }
    std::optional<FoldedLines> fold_around(const InputBaseState& field, size_t line) const override {
        for (const FoldRange& fold : field.display_map.folds()) {
            if (fold.start_line < line && line <= fold.end_line) {
                return FoldedLines { fold.start_line, fold.end_line };
            }
        }
        return std::nullopt;
    }

    bool has_frame(const InputBaseState& field) const override {
        return field.last_layout.has_value() && field.input_bounds.has_value();
    }
    float line_height(const InputBaseState& field) const override { return field.last_layout->line_height; }
    float visible_top(const InputBaseState& field) const override { return field.last_layout->visible_top; }
    PointF text_inset(const InputBaseState& field) const override {
        return { field.last_layout->gutter_width, 0 };
    }
    LineAlignment alignment(const InputBaseState&) const override { return LineAlignment::Left; }
    size_t laid_out_count(const InputBaseState& field) const override {
        return field.last_layout->lines.size();
    }
    size_t laid_out_line(const InputBaseState&, size_t i) const override { return i; }
    size_t laid_out_start(const InputBaseState& field, size_t i) const override {
        return field.last_layout->lines[i].start;
    }
    size_t laid_out_len(const InputBaseState& field, size_t i) const override {
        return field.text().line_len(std::min(i, field.text().line_count() - 1));
    }
    size_t laid_out_rows(const InputBaseState& field, size_t i) const override {
        return field.last_layout->lines[i].wrapped_rows;
    }
    std::optional<PointF> position_for_index(const InputBaseState& field, size_t i, size_t index,
                                             bool) const override {
        const auto& line = field.last_layout->lines[i];
        if (!line.position_for_index) {
            return std::nullopt;
        }
        auto p = line.position_for_index(index);
        if (!p) {
            return std::nullopt;
        }
        // The interim layout reports rows at their offset from the first line.
        return PointF { p->x.value, 0 };
    }
    std::optional<std::pair<size_t, bool>> closest_index_for_position(const InputBaseState& field, size_t i,
                                                                      PointF point) const override {
        const auto& line = field.last_layout->lines[i];
        if (!line.index_for_position) {
            return std::nullopt;
        }
        auto index = line.index_for_position({ ui::px(point.x), ui::px(point.y) });
        if (!index) {
            return std::nullopt;
        }
        return std::pair { std::min(*index, laid_out_len(field, i)), false };
    }
    size_t closest_index_for_x(const InputBaseState& field, size_t i, float x) const override {
        return closest_index_for_position(field, i, { x, 0 })
            .value_or(std::pair { size_t { 0 }, false })
            .first;
    }
    uint32_t columns_past_line_end(const InputBaseState&, size_t, PointF) const override { return 0; }
    std::vector<RectF> range_corners(const InputBaseState& field, ByteRange range) const override {
        std::vector<RectF> out;
        float lh = line_height(field);
        for (size_t i = 0; i < laid_out_count(field); ++i) {
            size_t start = laid_out_start(field, i);
            size_t end = start + laid_out_len(field, i);
            if (range.end < start || range.start > end || (range.start == range.end)) {
                continue;
            }
            auto a = position_for_index(field, i, std::max(range.start, start) - start, false);
            auto b = position_for_index(field, i, std::min(range.end, end) - start, false);
            if (a && b) {
                float y = visible_top(field) + static_cast<float>(i) * lh;
                out.push_back({ { a->x, y }, { b->x, y + lh } });
            }
        }
        return out;
    }
};

} // namespace

std::shared_ptr<const CursorGeometry> interim_cursor_geometry() {
    static const auto geometry = std::make_shared<InterimGeometry>();
    return geometry;
}

} // namespace velloc
