#pragma once

// Projection of a window selection onto laid-out text: which bytes of a run lie between the two
// ends in reading order. Participants use it to paint their highlight and the touch handles to
// check that a drag leaves something selected. Pure functions.

#include <optional>
#include <utility>
#include <vector>

#include "velloc/input/rope_ext.h"
#include "velloc/text_selection/participant.h"

namespace velloc {

// Top and bottom of the layout's text rows; with `extra` the line height, the bottom of the last row.
std::pair<ui::Pixels, ui::Pixels> text_rows_extent(const TextSelectionLayout& layout, ui::Pixels extra);

// The bytes of the run between `anchor` and `head` (window points) in reading order; none when
// nothing is in, or when the layout is stale.
std::optional<ByteRange> selection_range_for_run(const TextSelectionRun& run, ui::Point<ui::Pixels> anchor,
                                                 ui::Point<ui::Pixels> head);

// Whether a character box (x, row top, width, row height) lies in the selection between the
// window points `a` and `b`: by its middle, on the rows of the ends; wholly on the rows between.
bool point_in_text_selection(float x, float row_top, float width, ui::Point<ui::Pixels> a,
                             ui::Point<ui::Pixels> b, float row_height);

// One range per run, and whether there was a snapshot at all.
std::pair<std::vector<std::optional<ByteRange>>, bool>
project_ranges(const std::optional<TextSelectionSnapshot>& snapshot,
               const std::vector<TextSelectionRun>& runs);

} // namespace velloc
