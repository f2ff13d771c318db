#pragma once

// A byte range of a field's text as geometry over its wrapped rows: one rectangle per visible
// row the range touches (`layout_range_corners`), the outline polygon around such a stack of
// rows, and the filled path selections, search matches and range decorations are drawn with.
// Rectangles are in content coordinates (x from the text column, y from the top of the text);
// a range that runs over a line's end shows one space-wide cell after the line's last row.

#include <array>
#include <optional>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/scene/path.h"
#include "velloc/input/frame_layout.h"

namespace velloc {

// Top-left, top-right, bottom-right, bottom-left.
using RowRect = std::array<ui::Point<ui::Pixels>, 4>;

std::optional<std::vector<RowRect>> layout_range_corners(ByteRange range, const LastLayout& layout);
// Around rows given top to bottom; closed (the first point repeated at the end).
std::vector<ui::Point<ui::Pixels>> frame_outline_points(const std::vector<RowRect>& rows);
// The filled path of a range, moved by (origin x + gutter, origin y).
std::optional<ui::Path> layout_match_range(ByteRange range, const LastLayout& layout,
                                           ui::Point<ui::Pixels> origin);
// The row rectangles of each range in window coordinates, clipped to `element` (a rectangle
// wholly outside keeps a zero size).
std::vector<ui::Bounds<ui::Pixels>> decoration_row_bounds(const std::vector<ByteRange>& ranges,
                                                          const LastLayout& layout,
                                                          ui::Point<ui::Pixels> origin,
                                                          ui::Bounds<ui::Pixels> element);

} // namespace velloc
