// The sidebar's right edge drags to resize it: a handle straddling the edge whose canvas installs
// window-level pointer listeners each frame, so a resize goes on while the pointer leaves the
// handle, and the width shown when the button is released is stored as "sidebar.width".

#include "app/main_window/main_window.h"
#include "app/preferences.h"
#include "ui/elements/canvas.h"

namespace quenza {

namespace {

constexpr float narrowest_sidebar = 190;
constexpr float handle_width = 8;

} // namespace

ui::AnyElement sidebar_resize_handle(FrameContext& f) {
    auto weak = f.cx.weak_entity();
    auto paint = [weak](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
        cx.on_mouse_event<ui::MouseDownEvent>([weak, bounds](const ui::MouseDownEvent& event,
                                                             ui::DispatchPhase phase, ui::Window&,
                                                             ui::App& app) {
            if (phase != ui::DispatchPhase::Bubble || event.button != ui::MouseButton::Left ||
                !contains(bounds, event.position)) {
                return;
            }
            (void)weak.update(app, [](Quenza& view, Cx&) { view.sidebar_resizing = true; });
            app.stop_propagation();
        });
        cx.on_mouse_event<ui::MouseMoveEvent>(
            [weak](const ui::MouseMoveEvent& event, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
                if (phase != ui::DispatchPhase::Bubble || event.pressed_button != ui::MouseButton::Left) {
                    return;
                }
                (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                    if (!view.sidebar_resizing) {
                        return;
                    }
                    // The drawing clamps the width to the window; only the lower bound is kept here.
                    view.sidebar_width = std::max(event.position.x.value, narrowest_sidebar);
                    cx.notify();
                });
            });
        cx.on_mouse_event<ui::MouseUpEvent>(
            [weak](const ui::MouseUpEvent&, ui::DispatchPhase phase, ui::Window&, ui::App& app) {
                if (phase != ui::DispatchPhase::Bubble) {
                    return;
                }
                (void)weak.update(app, [&](Quenza& view, Cx& cx) {
                    if (!view.sidebar_resizing) {
                        return;
                    }
                    view.sidebar_resizing = false;
                    // What is stored is what the user sees.
                    view.sidebar_width = view.sidebar_width_shown;
                    if (auto* preferences = app.try_global<Preferences>()) {
                        // A failed save keeps the width for this run, silently.
                        (void)preferences->set_value("sidebar.width", preference_number(view.sidebar_width));
                    }
                    cx.notify();
                });
            });
    };
    return ui::into_any_element(
        ui::div()
            .id("sidebar-resize")
            .absolute()
            .top(ui::px(0))
            .bottom(ui::px(0))
            .left(ui::px(f.view.sidebar_width_shown - handle_width / 2))
            .w(ui::px(handle_width))
            .cursor(ui::CursorStyle::ResizeLeftRight)
            .child(ui::canvas([](ui::Bounds<ui::Pixels>, ui::ElementContext&) {}, std::move(paint))
                       .size_full()));
}

} // namespace quenza
