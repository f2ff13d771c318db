#pragma once

// The listeners the kit's small controls stand on: a tab forwards its clicks, a slider's
// thumb keeps the presses that start on it from the track behind, and a popup carries an
// empty canvas. Checkboxes and buttons report their bounds with `on_prepaint` (styled.h).

#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "velloc/button.h"

namespace velloc {

// A tab's element calling `handler` on each click, unchanged.
inline ui::Div tab_click(ui::Div tab, ClickHandler handler) {
    return std::move(tab).on_click(std::move(handler));
}

// A slider thumb: a left press on it reaches nothing behind or around it.
inline ui::Div slider_thumb(ui::Div thumb) {
    return std::move(thumb).on_mouse_down(
        ui::MouseButton::Left,
        [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });
}

// The popup's canvas, which paints nothing.
inline auto popup_canvas() {
    return ui::canvas([](ui::Bounds<ui::Pixels>, ui::ElementContext&) {},
                      [](ui::Bounds<ui::Pixels>, ui::ElementContext&) {})
        .absolute()
        .size_full();
}

} // namespace velloc
