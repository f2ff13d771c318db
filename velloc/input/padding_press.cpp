// Presses beside a field's text: in its padding, or in a wrapper or card around it. They act as
// a press at the nearest point of the text, so the field takes the focus and the caret.

#include <algorithm>
#include <cmath>

#include "ui/window.h"
#include "velloc/input/input_state.h"

namespace velloc {

ui::Point<ui::Pixels> InputBaseState::nearest_text_point(ui::Point<ui::Pixels> point) const {
    // The text's view, where the element was laid out (`last_bounds` moves with the scroll).
    if (!input_bounds) {
        return point;
    }
    // Resolution takes a point above the first line for that line's start; brought onto the
    // text, a press keeps its x. Inside the view the point is left alone.
    const ui::Bounds<ui::Pixels>& view = *input_bounds;
    float top = view.origin.y.value;
    float bottom = top + std::max(view.size.height.value - 1, 0.0F);
    float left = view.origin.x.value;
    float right = left + std::max(view.size.width.value - 1, 0.0F);
    return { ui::px(std::clamp(point.x.value, left, right)), ui::px(std::clamp(point.y.value, top, bottom)) };
}

std::optional<float> InputBaseState::distance_from_text(ui::Point<ui::Pixels> point) const {
    if (!input_bounds) {
        return std::nullopt;
    }
    ui::Point<ui::Pixels> nearest = nearest_text_point(point);
    return std::hypot(point.x.value - nearest.x.value, point.y.value - nearest.y.value);
}

void InputBaseState::press_beside_text(const ui::MouseDownEvent& event, ui::Window& window, Cx& cx) {
    if (!window.is_focused(focus_handle)) {
        window.focus(focus_handle);
    }
    ui::MouseDownEvent nearest = event;
    nearest.position = nearest_text_point(event.position);
    on_mouse_down(nearest, window, cx);
}

} // namespace velloc
