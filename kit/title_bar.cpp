#include "kit/title_bar.h"

#include "kit/theme.h"
#include "ui/app.h"
#include "ui/elements/view.h"
#include "velloc/styled.h"

namespace kit {

ui::AnyElement TitleBar::render(ui::Window&, ui::App& app) && {
    const Theme& theme = Theme::global(app);
    ui::Div bar = ui::div()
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
                                     [](const ui::MouseDownEvent& event, ui::Window& window, ui::App&) {
                                         if (event.click_count == 1) {
                                             window.start_window_move();
                                         }
                                     });
    for (ui::AnyElement& child : m_children) {
        bar = std::move(bar).child(std::move(child));
    }
    return ui::into_any_element(velloc::refine_style(std::move(bar), m_style));
}

ui::AnyElement TitleBar::into_element() && {
    return ui::component(std::move(*this));
}

} // namespace kit
