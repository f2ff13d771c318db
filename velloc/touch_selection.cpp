/*
 * Supplies the geometry for touch selection handles: the grab offset of a drag, the area covered
 * by the selection's carets, the handle's quads and a visibility test. The functions keep no state
 * and work on the rectangles they are given.
 */
#include "velloc/touch_selection.h"

#include <algorithm>

#include "ui/elements/element_context.h"
#include "ui/scene/primitives.h"

namespace velloc {

namespace {
constexpr float stem_width_px = 2;
constexpr float knob_px = 10;
} // namespace

// A caret at (100, 50) sized 2 by 20 has its centre at (101, 60). Grabbed at (105, 70), it gives
// the offset (-4, -10), and adding that to the pointer leads back to the centre.
EdgeDrag EdgeDrag::begin(SelectionEdge edge, ui::Bounds<ui::Pixels> caret, ui::Point<ui::Pixels> pointer) {
    float cx = caret.origin.x.value + caret.size.width.value * 0.5F;
    float cy = caret.origin.y.value + caret.size.height.value * 0.5F;
    return { { ui::px(cx - pointer.x.value), ui::px(cy - pointer.y.value) }, edge };
}

std::optional<ui::Bounds<ui::Pixels>> TouchSelectionSnapshot::bounds(const TouchSelectionSnapshot& s) {
    if (s.start_in_view && s.end_in_view) {
        ui::Point<ui::Pixels> top_left { std::min(s.start_caret.left(), s.end_caret.left()),
                                         std::min(s.start_caret.top(), s.end_caret.top()) };
        ui::Point<ui::Pixels> bottom_right { std::max(s.start_caret.right(), s.end_caret.right()),
                                             std::max(s.start_caret.bottom(), s.end_caret.bottom()) };
        return ui::Bounds<ui::Pixels>::from_corners(top_left, bottom_right);
    }
    if (s.start_in_view) {
        return s.start_caret;
    }
    if (s.end_in_view) {
        return s.end_caret;
    }
    return std::nullopt;
}

// Compares the caret rectangles, not text positions, and ignores whether they are in view.
bool TouchSelectionSnapshot::is_empty(const TouchSelectionSnapshot& s) {
    return s.start_caret == s.end_caret;
}

void TouchHandle::paint(bool is_end, ui::Bounds<ui::Pixels> caret, ui::Hsla color, ui::ElementContext& cx) {
    // Stem and knob are centred on the caret's left edge, not its middle: at x = 100 the stem
    // spans 99 to 101 and the knob 95 to 105.
    ui::Bounds<ui::Pixels> stem { { caret.origin.x - ui::px(stem_width_px / 2), caret.origin.y },
                                  { ui::px(stem_width_px), caret.size.height } };
    cx.paint_quad(ui::fill(stem, color));
    ui::Pixels knob_y = is_end ? caret.bottom() : caret.origin.y - ui::px(knob_px);
    ui::Quad knob = ui::fill(
        { { caret.origin.x - ui::px(knob_px / 2), knob_y }, { ui::px(knob_px), ui::px(knob_px) } }, color);
    // A radius of half the side turns the square into a circle.
    knob.corner_radii = ui::Corners<ui::Pixels>::all(ui::px(knob_px / 2));
    cx.paint_quad(knob);
}

namespace touch_selection {

bool caret_in_view(ui::Bounds<ui::Pixels> caret, ui::Bounds<ui::Pixels> view) {
    // Vertically, any real overlap is enough but touching is not: in a view from 0 to 100, a caret
    // from -20 to 0 is out and one from -19 to 1 is in.
    return caret.bottom() > view.top() && caret.top() < view.bottom() && view.left() <= caret.left() &&
           caret.left() <= view.right();
}

} // namespace touch_selection

} // namespace velloc
