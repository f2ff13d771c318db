/*
 * Turns pointer and caret geometry into drag offsets, a visibility test and scroll speeds. The
 * current speed sits in a cell that is read and written under its lock.
 */
#include "velloc/input/pointer_state.h"

#include <algorithm>

namespace velloc {

// Stores the gap from the pointer to the handle's centre: centre (50, 20) pressed at (47, 26)
// gives (3, -6).
EdgeDrag EdgeDrag::begin(SelectionEdge edge, ui::Bounds<ui::Pixels> handle, ui::Point<ui::Pixels> pointer) {
    float cx = handle.origin.x.value + handle.size.width.value * 0.5F;
    float cy = handle.origin.y.value + handle.size.height.value * 0.5F;
    return { { ui::px(cx - pointer.x.value), ui::px(cy - pointer.y.value) }, edge };
}

namespace touch_selection {

// A caret partly cut off at the top or bottom still counts as in view.
bool caret_in_view(ui::Bounds<ui::Pixels> caret, ui::Bounds<ui::Pixels> bounds) {
    float top = bounds.origin.y.value;
    float bottom = top + bounds.size.height.value;
    float left = bounds.origin.x.value;
    float right = left + bounds.size.width.value;
    return caret.origin.y.value + caret.size.height.value > top && caret.origin.y.value < bottom &&
           left <= caret.origin.x.value && caret.origin.x.value <= right;
}

} // namespace touch_selection

std::optional<float> AutoScroll::compute_delta(ui::Bounds<ui::Pixels> bounds, float y) {
    constexpr float zone_px = 16;
    constexpr float ramp_px = 96;
    constexpr float min_speed = 12;
    constexpr float extra_speed = 52;
    float top = bounds.origin.y.value;
    float bottom = top + bounds.size.height.value;
    // With the bottom at 300, y = 300 gives 16 / 96 * 52 + 12, about 20.7; the ramp tops out at
    // 64.
    if (y > bottom - zone_px) {
        return std::min((y - (bottom - zone_px)) / ramp_px, 1.0F) * extra_speed + min_speed;
    }
    if (y < top + zone_px) {
        return -(std::min((top + zone_px - y) / ramp_px, 1.0F) * extra_speed + min_speed);
    }
    return std::nullopt;
}

std::optional<float> AutoScroll::delta() const {
    std::lock_guard guard(m_cell->lock);
    return m_cell->delta;
}

void AutoScroll::store(std::optional<float> delta) {
    std::lock_guard guard(m_cell->lock);
    m_cell->delta = delta;
}

void AutoScroll::stop() {
    store(std::nullopt);
    m_task.reset();
}

} // namespace velloc
