#pragma once

// Which buffer lines a multi-line field lays out this frame: the display rows under the
// viewport at the scroll offset, plus two lines of overscan below; lines whose rows are all
// folded away are left out.

#include <vector>

#include "velloc/input/display_map/display_map.h"
#include "velloc/input/line_range.h"

namespace velloc {

struct VisibleRange {
    std::vector<size_t> lines;
    LineRange range;
    // The y of the first line's first row in content coordinates.
    float top_offset { 0 };
};

// `scroll_y` is the scroll offset's y (zero or negative when scrolled down).
VisibleRange calculate_visible_range(const DisplayMap& map, float scroll_y, bool auto_grow, float line_height,
                                     float viewport_height);

} // namespace velloc
