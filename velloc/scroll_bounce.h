#pragma once

// Elastic over-scroll for a vertically scrolling container: when a trackpad gesture pushes
// past the top or the bottom, the content follows the fingers with a diminishing rubber band,
// and when the gesture ends it springs back with a critically damped motion. `ScrollBounce`
// wraps the scroll container (a child with an id that tracks `handle`) and only shifts it;
// mouse-wheel line deltas pass through untouched. Callers set `enabled` after construction.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "ui/elements/element.h"
#include "ui/elements/element_context.h"
#include "velloc/scroll_axis_lock.h"
#include "velloc/scrollbar.h"

namespace velloc {

struct ScrollBounceMotion {
    ui::Duration response { std::chrono::milliseconds(524) };
    float tracking { 0.55f };

    // Stops the program unless `tracking` is finite and positive.
    ScrollBounceMotion with_tracking(float tracking) const;
};

namespace scroll_bounce {

// R(x): the shown offset for a raw displacement x.
float rubber_band(float x, float tracking, float extent);

struct Physics {
    ScrollBounceMotion motion {};
    // Raw finger displacement while a gesture tracks, else the shown offset. Positive: over the top.
    float displacement { 0 };
    float velocity { 0 };
    float extent { 0 };
    bool gesture_active { false };
    bool released { false };
    std::optional<ui::Instant> last_frame;

    float shown() const;
    void begin(float viewport_extent);
    // Hands the gesture to the spring.
    void release();
    // One spring step of `dt` seconds; returns whether it still moves.
    bool step(float dt);
};

struct State {
    bool tap_armed { false };
    float tap_travel { 0 };
    Physics physics {};
    ScrollAxisLock axis_lock {};

    // The two dispatch phases of one wheel event over the bounce, for a container whose vertical
    // offset is read and written through `handle`. `capture` returns whether it consumed the
    // event; each returns whether the view must redraw. `offset_before` and `tap` carry from
    // capture to bubble.
    struct Pass {
        float offset_before { 0 };
        // The vertical delta after the axis lock.
        float dy { 0 };
        bool tap { false };
        bool consumed { false };
        bool scrolled { false };
        bool redraw { false };
        bool acted { false };
    };
    Pass capture(const ui::ScrollWheelEvent& event, ScrollbarHandle& handle, float viewport_height,
                 ui::Instant now);
    void bubble(const ui::ScrollWheelEvent& event, ScrollbarHandle& handle, float viewport_height,
                ui::Instant now, Pass& pass);
};

} // namespace scroll_bounce

class ScrollBounce final : public ui::Element {
public:
    template<ui::IntoElement C>
    ScrollBounce(const ui::ScrollHandle& handle, ui::ElementId id, C&& child)
        : m_id(std::move(id)), m_handle(scrollbar_handle(handle)),
          m_child(ui::into_any_element(std::forward<C>(child))) {}

    ScrollBounceMotion motion {};
    std::function<void(ui::Window&, ui::App&)> on_scroll;
    bool enabled { false };

    ScrollBounce&& with_enabled(bool on) && {
        enabled = on;
        return std::move(*this);
    }
    ScrollBounce&& with_motion(ScrollBounceMotion m) && {
        motion = m;
        return std::move(*this);
    }

    const ui::ElementId* element_id() const override { return &m_id; }
    ui::LayoutId request_layout(ui::ElementContext& cx) override { return m_child.request_layout(cx); }
    void prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) override;

private:
    ui::ElementId m_id;
    std::shared_ptr<ScrollbarHandle> m_handle;
    ui::AnyElement m_child;
    std::shared_ptr<scroll_bounce::State> m_state;
    ui::Hitbox m_hitbox {};
};

} // namespace velloc
