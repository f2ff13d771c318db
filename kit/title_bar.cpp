/*
 * Builds the title bar row and turns its pointer events into window actions. A left press arms a
 * flag, the first move after it takes the flag and starts a window move, and a release clears it,
 * so a press without a move never starts one. A double click takes a separate path through the
 * click handler.
 */
#include "kit/title_bar.h"

#include <utility>

#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/view.h"
#include "velloc/styled.h"

namespace kit {

namespace {

// A press arms the move; the first move after it starts it, so that a short click never hands
// the pointer to the window manager, and a double click stays the title bar's own.
struct TitleBarPress {
    bool armed { false };
};

} // namespace

ui::AnyElement TitleBar::render(ui::Window& window, ui::App& app) && {
    const Theme& theme = Theme::global(app);
    // Kept under a key in the window, because the element is used up by each render while a press
    // and the move after it may fall in different frames.
    ui::Entity<TitleBarPress> press = ui::use_keyed_state<TitleBarPress>(
        window, ui::ElementId("title-bar-press"), [] { return TitleBarPress {}; });
    ui::Div bar =
        ui::div()
            .id("title-bar")
            .flex()
            .flex_row()
            .items_center()
            .flex_shrink_0()
            .w_full()
            .h(ui::px(title_bar_height_px))
            .p_x(ui::px(12))
            .bg(theme.colors.title_bar)
            .border_b_1()
            .border_color(theme.colors.title_bar_border)
            .window_hit_area(ui::WindowHitArea::Drag)
            .on_mouse_down(ui::MouseButton::Left,
                           [press](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
                               press.update(app, [](TitleBarPress& p, auto&) { p.armed = true; });
                           })
            .on_mouse_up(ui::MouseButton::Left,
                         [press](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
                             press.update(app, [](TitleBarPress& p, auto&) { p.armed = false; });
                         })
            .on_mouse_move([press](const ui::MouseMoveEvent&, ui::Window& window, ui::App& app) {
                bool start = false;
                // Reads and clears the flag in one step, so later moves of the same press do not
                // start a second window move.
                press.update(app, [&](TitleBarPress& p, auto&) { start = std::exchange(p.armed, false); });
                if (start) {
                    window.start_window_move();
                }
            })
            .on_click([](const ui::ClickEvent& event, ui::Window& window, ui::App&) {
                // Exactly 2: the third click of a quick run counts 3 and does nothing.
                if (event.click_count() == 2 && !event.is_keyboard()) {
                    window.titlebar_double_click();
                }
            });
    for (ui::AnyElement& child : m_children) {
        bar = std::move(bar).child(std::move(child));
    }
    // The caller's style is applied after the built-in height, padding and colours.
    return ui::into_any_element(velloc::refine_style(std::move(bar), m_style));
}

ui::AnyElement TitleBar::into_element() && {
    return ui::component(std::move(*this));
}

} // namespace kit
