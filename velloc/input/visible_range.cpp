/*
 * Finds which buffer lines to lay out for a scroll position. The map is first made exact down to
 * the viewport's bottom, and only then are its row counts read, since that step may change them.
 * The offset becomes a first and last display row, then buffer lines; lines without a visible wrap
 * row are dropped from the list but stay inside the range.
 */
#include "velloc/input/visible_range.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/error.h"

namespace velloc {

namespace {

// Negative or not-a-number counts as 0; beyond the largest count saturates.
size_t to_count(double value) {
    if (!(value > 0)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<size_t>::max())) {
        return std::numeric_limits<size_t>::max();
    }
    return static_cast<size_t>(value);
}

} // namespace

VisibleRange calculate_visible_range(const DisplayMap& map, float scroll_y, bool auto_grow, float line_height,
                                     float viewport_height) {
    VisibleRange out;
    // Rows below what was wrapped may be estimates: those on screen become exact first.
    if (line_height > 0) {
        float top = std::max(-scroll_y, 0.0F);
        map.ensure_display_row(to_count(std::ceil((viewport_height + top) / line_height)) + 1);
    }
    size_t rows = map.display_row_count();
    size_t line_count = map.wrapper().line_count();
    // Guards `rows - 1` and the divisions below; the negated test also catches a NaN height.
    if (rows == 0 || line_count == 0 || !(line_height > 0)) {
        return out;
    }
    float y = scroll_y;
    if (auto_grow) {
        float wrap_rows = static_cast<float>(map.wrap_row_count());
        float minimum = std::min(viewport_height - wrap_rows * line_height, 0.0F);
        if (minimum > 0) {
            base::fatal("assertion failed: min <= max");
        }
        y = std::clamp(y, minimum, 0.0F);
    }
    float top = std::max(-y, 0.0F);
    // Viewport 100, offset -50, rows of 20: first row floor(2.5) = 2, last row ceil(7.5) = 8.
    size_t first_row = std::min(rows - 1, to_count(std::floor(top / line_height)));
    size_t last_row = std::min(rows - 1, to_count(std::ceil((viewport_height + top) / line_height)));
    size_t start_line = map.display_row_to_buffer_line(first_row);
    size_t end_line = map.display_row_to_buffer_line(last_row);
    auto start_rows = map.buffer_line_to_display_row_range(start_line);
    // Measured from the start line's own first row, which may lie above the viewport when that
    // line wraps.
    out.top_offset = line_height * static_cast<float>(start_rows ? start_rows->start : first_row);
    size_t end = std::min(line_count, end_line + 2);
    out.range = { start_line, end };
    for (size_t line = start_line; line < end; ++line) {
        if (map.visible_wrap_row_count_for_line(line) > 0) {
            out.lines.push_back(line);
        }
    }
    return out;
}

} // namespace velloc
