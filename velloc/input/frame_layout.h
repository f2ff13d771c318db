#pragma once

// The layout of one painted frame of a text field, kept in the field for everything that runs
// between frames: hit testing, caret placement, vertical moves, scroll-into-view and the
// platform's IME geometry. Prepaint fills a `LastLayout` (only the visible lines plus overscan
// are laid out) and paint stores it in `InputBaseState::last_layout`.
//
// Coordinates: a *content point* is relative to the top-left of the text column (right of the
// gutter) with y counted from the first row of the text, scroll not applied. A *field point* is
// relative to the field's scrolled text origin (`InputBaseState::input_bounds`' origin moved by
// the scroll offset) and includes the gutter, as `line_and_position_for_offset` answers it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ui/geometry/geometry.h"
#include "ui/text/font.h"
#include "velloc/input/line_layout.h"
#include "velloc/input/line_range.h"
#include "velloc/input/rope_ext.h"

namespace velloc {

struct LastLayout {
    // Buffer lines laid out this frame, ascending; lines folded away are absent.
    std::vector<size_t> visible_lines;
    // Where each visible line starts (in the displayed text: bullets for a masked field).
    std::vector<size_t> visible_line_starts;
    std::optional<float> wrap_width;
    // One per visible line; shared with the frame that drew them.
    std::shared_ptr<const std::vector<LineLayout>> lines { std::make_shared<std::vector<LineLayout>>() };
    LineRange visible_range;
    ByteRange visible_range_offset;
    // The active caret in window coordinates, vertical scroll not included.
    std::optional<ui::Bounds<ui::Pixels>> cursor_bounds;
    float visible_top { 0 };
    float line_height { 0 };
    float gutter_width { 0 };
    float space_width { 0 };
    float width { 0 };
    bool wrapping_indent { true };
    TextAlign alignment { TextAlign::Left };

    // The layout of a visible line.
    const LineLayout* line(size_t buffer_line) const;
    // The x shift of a line of width `line_width` under the alignment.
    float alignment_offset(float line_width) const;
    size_t line_count() const { return std::min(visible_lines.size(), lines->size()); }
};

// A byte offset placed in the frame: which visible line, which wrap row of it, and the field
// point of the caret before it.
struct LinePosition {
    size_t line_index { 0 };
    size_t row { 0 };
    ui::Point<ui::Pixels> point;
};

// Where a content point falls: the closest offset, its affinity (true at the end of a row that
// continues below) and how many space widths it lies past its line's end.
struct PointHit {
    size_t offset { 0 };
    bool affinity { false };
    size_t columns_past_end { 0 };
};

// The first visible line that can place `offset` answers; an offset before a line's start
// counts as its start. None when no laid-out line holds it, or when it falls on a row of a
// long line that was not shaped.
std::optional<LinePosition> line_and_position_for_offset(const LastLayout& layout, size_t offset,
                                                         bool affinity = false);
// The closest offset to a content point: above the first laid-out row answers its first
// offset, below the last row the last row's closest offset. None without laid-out lines.
std::optional<PointHit> offset_for_content_point(const LastLayout& layout, ui::Point<ui::Pixels> point);
// The y of a visible line's first row in content coordinates.
std::optional<float> line_top(const LastLayout& layout, size_t line_index);

// The margin kept between a scrolled-to caret and the top and bottom edges.
float cursor_surrounding_padding(bool auto_grow, std::optional<size_t> configured_lines, size_t visible_count,
                                 float line_height);

// Identifies one measurement of the longest line; any edit changes `edit_count`.
struct LongestLineKey {
    std::optional<float> wrap_width;
    ui::Font font;
    uint64_t edit_count { 0 };
    size_t line { 0 };
    size_t line_len { 0 };
    float font_size { 0 };

    bool operator==(const LongestLineKey&) const = default;
};

} // namespace velloc
