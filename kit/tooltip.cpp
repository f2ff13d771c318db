/*
 * Shows and hides tooltips by tracking invisible hover areas. At layout each area records its
 * bounds for its window and inserts a hitbox; at paint it registers mouse listeners that ask the
 * window's overlay to show or hide. An area is known to the overlay only by its bounds, which
 * serve as the request's anchor. After layout, `hide_tooltip_of_vanished_area` takes the recorded
 * bounds and hides a tooltip whose anchor is not among them.
 */
#include "kit/tooltip.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kit/overlays.h"
#include "kit/theme.h"
#include "ui/app.h"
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
    // The bubble is built when the content function is called, not here, so it takes the theme's
    // colours of that moment.
    return tooltip_area(TooltipContent([text = std::move(text), max_width](ui::Window&, ui::App& app) {
        return tooltip_bubble(text, max_width, app);
    }));
}

namespace {

// The tooltip areas each window laid out in the frame being drawn.
struct DrawnTooltipAreas {
    // Keyed by window, so one window's check does not use up the areas of another. Bounds collect
    // here until that check takes them.
    std::unordered_map<ui::WindowId, std::vector<ui::Bounds<ui::Pixels>>> areas;
};

} // namespace

void hide_tooltip_of_vanished_area(ui::ElementContext& cx) {
    // Null until some area has been laid out. The list below then stays empty, and a shown or
    // waiting tooltip counts as vanished.
    auto* drawn = cx.app().try_global<DrawnTooltipAreas>();
    std::vector<ui::Bounds<ui::Pixels>> areas;
    if (drawn) {
        if (auto it = drawn->areas.find(cx.window().handle().window_id()); it != drawn->areas.end()) {
            // Leaves an empty list for the next frame. Otherwise bounds from earlier frames would
            // still match and the list would keep growing.
            areas = std::exchange(it->second, {});
        }
    }
    auto overlays = WindowOverlays::of(cx.window(), cx.app());
    if (!overlays) {
        return;
    }
    const velloc::TooltipOverlay& overlay = overlays->read(cx.app()).tooltips().read(cx.app());
    // No request counts as drawn, since there is nothing to hide. The match is exact: a tooltip
    // anchored at x 100 whose area is now drawn at x 110 is not found, so scrolling or a layout
    // change hides it too.
    auto drawn_now = [&](const std::optional<velloc::TooltipRequest>& request) {
        return !request || std::ranges::find(areas, request->anchor) != areas.end();
    };
    if (drawn_now(overlay.current()) && drawn_now(overlay.waiting())) {
        return;
    }
    // No area is left to hear the pointer leave: the bubble goes with its area.
    cx.app().defer([tooltips = overlays->read(cx.app()).tooltips()](ui::App& app) {
        tooltips.update(
            app, [](velloc::TooltipOverlay& o, ui::Context<velloc::TooltipOverlay>& ocx) { o.hide(ocx); });
    });
}

ui::AnyElement tooltip_area(TooltipContent build) {
    // Shared, so the paint callback, both listeners and the show request can hold the same builder
    // without copying what it captured.
    auto content = std::make_shared<const TooltipContent>(std::move(build));
    return ui::into_any_element(
        ui::canvas(
            [](ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
                cx.app()
                    .default_global<DrawnTooltipAreas>()
                    .areas[cx.window().handle().window_id()]
                    .push_back(bounds);
                return cx.insert_hitbox(bounds);
            },
            [content](ui::Bounds<ui::Pixels> bounds, ui::Hitbox& hitbox, ui::ElementContext& cx) {
                ui::ElementWindow* ew = &cx.element_window();
                // The listeners outlive this callback, so they keep the id rather than a reference
                // to the hitbox.
                uint32_t id = hitbox.id;
                auto update = [content, bounds, ew, id](bool inside, ui::Window& w, ui::App& app) {
                    auto overlays = WindowOverlays::of(w, app);
                    if (!overlays) {
                        return;
                    }
                    // Being inside the bounds is not enough: the hitbox must count as hovered too.
                    // The exit listener passes false, so it can only hide.
                    bool hovered = inside && ew->is_hovered(id);
                    overlays->read(app).tooltips().update(app, [&](velloc::TooltipOverlay& o,
                                                                   ui::Context<velloc::TooltipOverlay>& ocx) {
                        // A shown tooltip with a hide pending is not counted as this area's.
                        // Coming back during that time therefore asks to show it again, while
                        // further moves outside do not ask to hide it twice. A request still
                        // waiting to open does count, so leaving early withdraws it.
                        bool mine = (o.current() && o.current()->anchor == bounds && !o.is_hide_pending()) ||
                                    (o.waiting() && o.waiting()->anchor == bounds);
                        // Acts only on a change: moves within the area after the first find the
                        // request already there and do nothing.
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
