/*
 * Runs over-scroll through two dispatch passes and a spring. The listener added in paint calls
 * State::capture, which moves an over-scroll already shown, and then State::bubble, which turns
 * the distance the container could not scroll into new over-scroll; a Pass carries results from
 * one to the other. Both change Physics, which prepaint steps once per frame and reads to shift
 * the child, asking for another frame while the spring moves. The state is kept as element state,
 * so it carries over from frame to frame.
 */
#include "velloc/scroll_bounce.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/error.h"
#include "ui/app.h"
#include "ui/window.h"

namespace velloc {

namespace {

// A gesture that began still and moved at most this far is a tap.
constexpr float tap_slop_px = 8;

float seconds(ui::Duration d) {
    return std::chrono::duration<float>(d).count();
}

float max_scroll(ScrollbarHandle& handle) {
    return std::max(handle.content_size().height.value - handle.viewport_bounds().size.height.value, 0.0f);
}

bool same_sign(float a, float b) {
    return (a > 0 && b > 0) || (a < 0 && b < 0);
}

} // namespace

// Returns a changed copy. Zero must be refused because Physics::begin divides by tracking.
ScrollBounceMotion ScrollBounceMotion::with_tracking(float value) const {
    if (!std::isfinite(value) || !(value > 0)) {
        base::fatal("scroll bounce tracking must be finite and positive");
    }
    ScrollBounceMotion next = *this;
    next.tracking = value;
    return next;
}

namespace scroll_bounce {

// Starts with slope k and approaches extent without reaching it. With k 0.5 and extent 100, x =
// 200 gives 100 / (1 + 1) = 50.
float rubber_band(float x, float k, float extent) {
    return k * x / (std::abs(x) * k / std::max(extent, 1.0f) + 1);
}

float Physics::shown() const {
    return gesture_active ? rubber_band(displacement, motion.tracking, extent) : displacement;
}

// Starts tracking from whatever is shown, so catching a moving spring causes no jump. The raw
// displacement is the inverse of rubber_band: with tracking 0.5 and extent 100, a shown 50 becomes
// 50 / (0.5 * 0.5) = 200.
void Physics::begin(float viewport_extent) {
    float s = shown();
    // The extent changes only at rest; a new one during over-scroll would alter the curve under an
    // offset already on screen.
    if (s == 0) {
        extent = std::max(viewport_extent, 1.0f);
    }
    float S = std::max(extent, 1.0f);
    // The floor of 0.01 keeps the divisor above zero when the shown offset reaches the extent.
    displacement = s / (std::max(1 - std::abs(s) / S, 0.01f) * motion.tracking);
    velocity = 0;
    gesture_active = true;
    released = false;
}

void Physics::release() {
    if (gesture_active) {
        // From here on displacement is the shown offset itself, so it is converted once, while the
        // gesture is still marked active.
        displacement = rubber_band(displacement, motion.tracking, extent);
    }
    gesture_active = false;
    released = displacement != 0;
}

bool Physics::step(float dt) {
    if (gesture_active || displacement == 0) {
        return false;
    }
    float r = seconds(motion.response);
    if (r <= 0) {
        displacement = velocity = 0;
        return false;
    }
    // Exact solution of a critically damped spring over dt, so a long frame cannot make it
    // unstable. A shorter response gives a larger omega and a faster return.
    float omega = 2 * std::numbers::pi_v<float> / r;
    float decay = std::exp(-omega * dt);
    float a = omega * displacement + velocity;
    float x = (displacement + a * dt) * decay;
    float v = (velocity - a * omega * dt) * decay;
    // The decay never reaches zero by itself; this cut-off ends the animation.
    if (std::abs(x) < 0.1f && std::abs(v) < 1.0f) {
        displacement = velocity = 0;
        return false;
    }
    displacement = x;
    velocity = v;
    return true;
}

State::Pass State::capture(const ui::ScrollWheelEvent& event, ScrollbarHandle& handle, float viewport_height,
                           ui::Instant now) {
    Pass pass;
    // The pass keeps acted false, which makes bubble skip the event as well.
    if (event.delta.unit != ui::ScrollUnit::Pixels) {
        return pass;
    }
    ui::ScrollDelta delta = axis_lock.filter(event.delta, event.touch_phase, now);
    if (std::abs(delta.x) > std::abs(delta.y)) {
        return pass;
    }
    float dy = delta.y;
    pass.dy = dy;
    pass.acted = true;
    pass.offset_before = handle.offset().y.value;

    switch (event.touch_phase) {
    case ui::TouchPhase::Started:
        // Only a gesture whose first delta is zero can become a tap. Travel adds up absolute
        // distances, so moving 5 down and 5 up counts as 10 and disarms it.
        tap_armed = dy == 0;
        tap_travel = 0;
        physics.begin(viewport_height);
        pass.tap = false;
        break;
    case ui::TouchPhase::Moved:
    case ui::TouchPhase::Ended:
        if (tap_armed) {
            tap_travel += std::abs(dy);
            if (tap_travel > tap_slop_px) {
                tap_armed = false;
            }
        }
        if (event.touch_phase == ui::TouchPhase::Ended) {
            pass.tap = tap_armed;
            tap_armed = false;
        }
        break;
    case ui::TouchPhase::Cancelled:
        // A gesture cut short is no tap.
        tap_armed = false;
        break;
    }
    // Later deltas of a released gesture are swallowed, even after the spring has come to rest,
    // until a Started phase calls begin and clears the flag.
    if (physics.released) {
        pass.consumed = true;
        return pass;
    }
    // With nothing shown, the event is left unconsumed and bubble decides whether over-scroll
    // starts.
    if (physics.shown() == 0) {
        if (event.touch_phase == ui::TouchPhase::Ended) {
            physics.release();
            if (pass.tap) {
                physics.released = true;
            }
        }
        return pass;
    }
    float& x = physics.displacement;
    float y = x + dy;
    // Moving back first uses up the over-scroll, and the remainder scrolls the content. From x =
    // 10, a dy of -25 gives y = -15: x becomes 0 and the offset moves down by 15, or less if the
    // content ends sooner.
    if (same_sign(x, y)) {
        x = y;
    } else {
        x = 0;
        if (y != 0) {
            float max = max_scroll(handle);
            float next = std::clamp(pass.offset_before + y, -max, 0.0f);
            handle.set_offset({ handle.offset().x, ui::Pixels(next) });
            pass.scrolled = true;
        }
    }
    if (event.touch_phase == ui::TouchPhase::Ended) {
        physics.release();
    }
    pass.consumed = true;
    if (pass.tap) {
        physics.released = true;
    }
    // The next spring step is timed from this event; otherwise dt would also cover the idle time
    // since the last frame.
    physics.last_frame = now;
    pass.redraw = true;
    return pass;
}

void State::bubble(const ui::ScrollWheelEvent& event, ScrollbarHandle& handle, float viewport_height,
                   ui::Instant now, Pass& pass) {
    if (!pass.acted || pass.consumed) {
        return;
    }
    float dy = pass.dy;
    float max = max_scroll(handle);
    ui::Point<ui::Pixels> offset = handle.offset();
    float clamped = std::clamp(offset.y.value, -max, 0.0f);
    if (clamped != offset.y.value) {
        handle.set_offset({ offset.x, ui::Pixels(clamped) });
    }
    bool at_edge = (dy > 0 && clamped == 0) || (dy < 0 && clamped == -max);
    float taken = clamped - pass.offset_before;
    // What the container left over, limited to the range between 0 and dy. If the offset went from
    // -5 to 0 on a dy of 20, taken is 5 and rest is 15.
    float rest = std::clamp(dy - taken, std::min(0.0f, dy), std::max(0.0f, dy));
    if (!at_edge || std::abs(rest) <= 0.01f) {
        return;
    }
    if (physics.released && !pass.tap) {
        return;
    }
    bool was_tracking = physics.gesture_active;
    if (!physics.gesture_active) {
        physics.begin(viewport_height);
    }
    float x = physics.displacement;
    float next = x + rest;
    // Opposite movement stops at zero here and does not cross to the other edge.
    if (x != 0 && !same_sign(x, next)) {
        next = 0;
    }
    physics.displacement = next;
    // A delta that arrives without a tracked gesture is released at once, so it gives one push
    // that springs back.
    bool continuing = event.touch_phase != ui::TouchPhase::Ended && was_tracking;
    if (!continuing) {
        physics.release();
    }
    physics.last_frame = now;
    pass.redraw = true;
}

} // namespace scroll_bounce

void ScrollBounce::prepaint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    if (cx.global_id().empty()) {
        base::fatal("ScrollBounce has an id");
    }
    m_state = cx.element_state<scroll_bounce::State>([] { return scroll_bounce::State {}; });
    scroll_bounce::State& state = *m_state;
    if (!enabled || cx.app().reduce_motion()) {
        state = scroll_bounce::State {};
    }
    // Must follow the reset above, which would put the default motion back.
    state.physics.motion = motion;
    ui::Instant now = cx.now();
    float dt = state.physics.last_frame ? seconds(now - *state.physics.last_frame) : 0;
    state.physics.last_frame = now;
    if (state.physics.step(dt)) {
        cx.request_animation_frame();
    }
    float shown = state.physics.shown();

    m_hitbox = cx.insert_hitbox(bounds);
    cx.with_content_mask(ui::ContentMask { bounds, {} }, [&] {
        if (shown == 0) {
            m_child.prepaint(cx);
        } else {
            cx.with_element_offset({ ui::Pixels(0), ui::Pixels(shown) }, [&] { m_child.prepaint(cx); });
        }
    });
}

void ScrollBounce::paint(ui::Bounds<ui::Pixels> bounds, ui::ElementContext& cx) {
    if (enabled && !cx.app().reduce_motion()) {
        std::shared_ptr<scroll_bounce::State> state = m_state;
        std::shared_ptr<ScrollbarHandle> handle = m_handle;
        ui::ElementWindow* ew = &cx.element_window();
        uint32_t hitbox = m_hitbox.id;
        float viewport_height = bounds.size.height.value;
        auto on_scroll_cb = on_scroll;
        // Capture and bubble are separate calls of this one closure, so the pass is kept in its
        // mutable capture between them.
        cx.on_mouse_event<ui::ScrollWheelEvent>(
            [=, pass = scroll_bounce::State::Pass {}](const ui::ScrollWheelEvent& e, ui::DispatchPhase phase,
                                                      ui::Window& w, ui::App& app) mutable {
                if (!ew->is_hovered(hitbox)) {
                    return;
                }
                if (phase == ui::DispatchPhase::Capture) {
                    pass = state->capture(e, *handle, viewport_height, app.now());
                    if (pass.consumed) {
                        app.stop_propagation();
                    }
                } else {
                    state->bubble(e, *handle, viewport_height, app.now(), pass);
                }
                if (pass.redraw) {
                    w.refresh();
                }
                // The callback runs only when capture moved the offset itself, as happens when a
                // delta outlasts the over-scroll.
                if (phase == ui::DispatchPhase::Capture && pass.scrolled && on_scroll_cb) {
                    on_scroll_cb(w, app);
                }
            });
    }
    cx.with_content_mask(ui::ContentMask { bounds, {} }, [&] { m_child.paint(cx); });
}

} // namespace velloc
