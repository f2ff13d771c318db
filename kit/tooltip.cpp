#include "kit/tooltip.h"

#include <memory>

#include "kit/overlays.h"
#include "kit/theme.h"
#include "ui/elements/canvas.h"
#include "ui/elements/div.h"
#include "ui/elements/text_element.h"

namespace kit {

ui::AnyElement tooltip_frame(ui::AnyElement content, float max_width, ui::App& app) {
    const Theme& theme = Theme::global(app);
    return ui::into_any_element(ui::div()
                                    .max_w(ui::px(max_width))
                                    .p_x(ui::px(8))
                                    .p_y(ui::px(4))
                                    .rounded(ui::px(theme.radius))
                                    .border_1()
                                    .border_color(theme.colors.border)
                                    .bg(theme.colors.popover)
                                    .text_color(theme.colors.popover_foreground)
                                    .text_size(ui::px(12))
                                    .child(std::move(content)));
}

ui::AnyElement tooltip_bubble(const std::string& text, float max_width, ui::App& app) {
    return tooltip_frame(ui::into_any_element(ui::text(text)), max_width, app);
}

ui::AnyElement tooltip_area(std::string text, float max_width) {
    return tooltip_area(TooltipContent([text = std::move(text), max_width](ui::Window&, ui::App& app) {
        return tooltip_bubble(text, max_width, app);
    }));
}

ui::AnyElement tooltip_area(TooltipContent build) {
    auto content = std::make_shared<const TooltipContent>(std::move(build));
    return ui::into_any_element(
        ui::canvas(
            [](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) { return cx.insert_hitbox(bounds); },
            [content](ui::Bounds<ui::Pixels> bounds, ui::Hitbox& hitbox, ui::ElementContext& cx) {
                ui::ElementWindow* ew = &cx.element_window();
                uint32_t id = hitbox.id;
                auto update = [content, bounds, ew, id](bool inside, ui::Window& w, ui::App& app) {
                    auto overlays = WindowOverlays::of(w, app);
                    if (!overlays) {
                        return;
                    }
                    bool hovered = inside && ew->is_hovered(id);
                    overlays->read(app).tooltips().update(app, [&](velloc::TooltipOverlay& o,
                                                                   ui::Context<velloc::TooltipOverlay>& ocx) {
                        bool mine = (o.current() && o.current()->anchor == bounds && !o.is_hide_pending()) ||
                                    (o.waiting() && o.waiting()->anchor == bounds);
                        if (hovered && !mine) {
                            o.request_show({ content, bounds, std::nullopt }, w, ocx);
                        } else if (!hovered && mine) {
                            o.request_hide(w, ocx);
                        }
                    });
                };
                // Capture: a listener that stops a move must not keep a tooltip up.
                cx.on_mouse_event<ui::MouseMoveEvent>([update, bounds](const ui::MouseMoveEvent& e,
                                                                       ui::DispatchPhase phase, ui::Window& w,
                                                                       ui::App& app) {
                    if (phase == ui::DispatchPhase::Capture) {
                        update(bounds.contains(e.position), w, app);
                    }
                });
                cx.on_mouse_event<ui::MouseExitEvent>([update](const ui::MouseExitEvent&,
                                                               ui::DispatchPhase phase, ui::Window& w,
                                                               ui::App& app) {
                    if (phase == ui::DispatchPhase::Capture) {
                        update(false, w, app);
                    }
                });
            })
            .absolute()
            .top(ui::px(0))
            .left(ui::px(0))
            .size_full());
}

} // namespace kit
