/*
 * Puts an invisible layer over a scroll container that takes wheel events in the capture phase and
 * moves the container's handle along one axis. The listener added in paint passes pixel deltas
 * through a ScrollAxisLock, and scrolled then works out the new offset. When the offset would not
 * change, the event travels on, so an outer container can scroll instead.
 */
#include "velloc/scrollable_mask.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ui/app.h"
#include "ui/window.h"
#include "velloc/styled.h"

namespace velloc {

using ui::Pixels;

// Returns the new offset, or nothing when this delta does not move the chosen axis. Only the
// stronger component survives: (3, -8) leaves a horizontal mask still and moves a vertical one by
// -8.
std::optional<ui::Point<Pixels>> ScrollableMask::scrolled(MaskAxis axis, const ui::ScrollHandle& handle,
                                                          ui::ScrollDelta delta, float line_height) {
    ui::Point<Pixels> offset = handle.offset();
    float dx = delta.x, dy = delta.y;
    if (delta.unit == ui::ScrollUnit::Lines) {
        dx *= line_height;
        dy *= line_height;
    }
    if (dx != 0 && dy != 0) {
        // On a tie the horizontal component goes.
        if (std::abs(dx) <= std::abs(dy)) {
            dx = 0;
        } else {
            dy = 0;
        }
    }
    ui::Point<Pixels> next = offset;
    if (axis == MaskAxis::Horizontal) {
        // Not clamped: the tracking container keeps the offset within its content.
        next.x = offset.x + Pixels(dx);
        if (next == offset) {
            return std::nullopt;
        }
        return next;
    }
    float m = std::max(handle.max_offset().height.value, 0.0f);
    // Offsets run from -m at the end to 0 at the start. With m = 300, an offset of -290 and a dy
    // of -20 stop at -300; a further -20 then returns nothing. Comparing with the clamped y0 means
    // that correcting an out-of-range offset does not count as movement.
    float y0 = std::clamp(offset.y.value, -m, 0.0f);
    float y = std::clamp(y0 + dy, -m, 0.0f);
    if (y == y0) {
        return std::nullopt;
    }
    next.y = Pixels(y);
    return next;
}

ui::LayoutId ScrollableMask::request_layout(ui::ElementContext& cx) {
    ui::LayoutStyle style;
    style.position = ui::Position::Absolute;
    style.flex_grow = 1;
    style.flex_shrink = 1;
    style.size = { ui::Length::percent(100), ui::Length::percent(100) };
    return cx.request_layout(style);
}

void ScrollableMask::prepaint(ui::Bounds<Pixels> bounds, ui::ElementContext& cx) {
    m_hitbox = cx.insert_hitbox(bounds);
}

void ScrollableMask::paint(ui::Bounds<Pixels> bounds, ui::ElementContext& cx) {
    // With an id the lock survives repaints, which a gesture needs because each scroll step
    // refreshes the window. Without one, every paint starts with a fresh lock.
    auto lock = m_id ? cx.element_state<ScrollAxisLock>([] { return ScrollAxisLock {}; })
                     : std::make_shared<ScrollAxisLock>();
    cx.with_content_mask(ui::ContentMask { bounds, {} }, [&] {
        if (m_outline) {
            ui::Quad quad { bounds, {} };
            quad.border_widths = { Pixels(1), Pixels(1), Pixels(1), Pixels(1) };
            quad.border_color = *m_outline;
            cx.paint_quad(quad);
        }
        ui::ElementWindow* ew = &cx.element_window();
        uint32_t id = m_hitbox.id;
        float line_height = cx.line_height().value;
        cx.on_mouse_event<ui::ScrollWheelEvent>(
            [handle = m_handle, lock, ew, id, line_height, axis = m_axis](
                const ui::ScrollWheelEvent& e, ui::DispatchPhase phase, ui::Window& w, ui::App& app) mutable {
                if (phase != ui::DispatchPhase::Capture || !ew->is_hovered(id)) {
                    return;
                }
                ui::ScrollDelta delta = e.delta;
                // Line deltas skip the lock, but scrolled still drops their weaker component.
                if (delta.unit == ui::ScrollUnit::Pixels) {
                    delta = lock->filter(delta, e.touch_phase, app.now());
                }
                if (auto next = scrolled(axis, handle, delta, line_height)) {
                    handle.set_offset(*next);
                    w.refresh();
                    app.stop_propagation();
                }
            });
    });
}

namespace scrollable_mask {

ui::Div horizontal_scroll_area(ui::ElementId id, const ui::ScrollHandle& handle,
                               const ui::StyleRefinement& style, ui::AnyElement content) {
    // Horizontal overflow scroll makes the container follow the handle and keep its offset
    // within the content; the mask takes the wheel before it does.
    ui::Div inner = refine_style(ui::div().w_full(), style)
                        .overflow_x_scroll()
                        .overflow_y_hidden()
                        .track_scroll(handle)
                        .child(std::move(content));
    // The outer div is relative so that the absolutely placed mask takes its size from it, and the
    // mask is added after the content so that it lies on top.
    return ui::div()
        .id(std::move(id))
        .relative()
        .w_full()
        .child(std::move(inner))
        .child(ScrollableMask(ui::ElementId("horizontal-scroll-mask"), handle, MaskAxis::Horizontal));
}

} // namespace scrollable_mask

} // namespace velloc
