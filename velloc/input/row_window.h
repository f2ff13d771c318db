#pragma once

// Which wrap rows of a very long buffer line a frame shapes. Shaping every row of a pasted
// megabyte paragraph costs a frame tens of milliseconds although a few dozen rows are seen, so a
// line with many rows is shaped only near the viewport (a page above and below it, where Page
// Up/Down, arrow keys and a dragging pointer land), a page around the caret (where the view
// scrolls when the caret left it), a page around every other cursor (where their moves read
// and land), and on its first row when continuation rows hang from that row's indent.

#include <optional>
#include <vector>

#include "velloc/input/line_range.h"

namespace velloc {

struct RowWindowQuery {
    size_t row_count { 0 };
    // The line's first display row.
    size_t line_top_row { 0 };
    // The content y at the top of the viewport and the viewport's height.
    float viewport_top { 0 };
    float viewport_height { 0 };
    float line_height { 0 };
    // The caret's row within the line, when it is on this line.
    std::optional<size_t> caret_row;
    // The rows of the other cursors' ends on this line: each gets a page either side, as the caret.
    std::vector<size_t> cursor_rows;
    bool needs_first_row { false };
};

// Ascending, disjoint row ranges within the line; none when the whole line is to be shaped.
std::optional<std::vector<LineRange>> rows_to_shape(const RowWindowQuery& query);

} // namespace velloc
