#include "velloc/input/row_window.h"

#include <algorithm>
#include <cmath>

namespace velloc {

namespace {

// Lines with fewer rows are shaped whole: windowing pays off only for long paragraphs.
constexpr size_t rows_always_shaped = 256;

size_t clamp_row(double row, size_t row_count) {
    if (!(row > 0)) {
        return 0;
    }
    return row >= static_cast<double>(row_count) ? row_count : static_cast<size_t>(row);
}

} // namespace

std::optional<std::vector<LineRange>> rows_to_shape(const RowWindowQuery& q) {
    if (q.row_count <= rows_always_shaped || !(q.line_height > 0)) {
        return std::nullopt;
    }
    double page = std::ceil(std::max(q.viewport_height, 0.0F) / q.line_height) + 1;
    double top =
        std::floor(std::max(q.viewport_top, 0.0F) / q.line_height) - static_cast<double>(q.line_top_row);
    std::vector<LineRange> ranges;
    ranges.push_back({ clamp_row(top - page, q.row_count), clamp_row(top + 2 * page, q.row_count) });
    if (ranges.back().is_empty()) {
        // The viewport lies past the line's rows: its first page (overscan below the viewport).
        ranges.back() = { 0, std::min(q.row_count, static_cast<size_t>(page)) };
    }
    auto around = [&](size_t at) {
        auto row = static_cast<double>(std::min(at, q.row_count - 1));
        ranges.push_back({ clamp_row(row - page, q.row_count), clamp_row(row + page + 1, q.row_count) });
    };
    if (q.caret_row) {
        // A page either side: the view scrolls there when the caret moved out of it.
        around(*q.caret_row);
    }
    for (size_t row : q.cursor_rows) {
        around(row);
    }
    if (q.needs_first_row) {
        ranges.push_back({ 0, 1 });
    }
    std::sort(ranges.begin(), ranges.end(), [](LineRange a, LineRange b) { return a.start < b.start; });
    std::vector<LineRange> merged;
    size_t shaped = 0;
    for (LineRange range : ranges) {
        if (!merged.empty() && range.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, range.end);
        } else {
            merged.push_back(range);
        }
    }
    for (LineRange range : merged) {
        shaped += range.size();
    }
    if (shaped * 2 >= q.row_count) {
        return std::nullopt;
    }
    return merged;
}

} // namespace velloc
