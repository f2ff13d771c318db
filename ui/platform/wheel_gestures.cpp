/*
 * Groups bare wheel steps into gestures with a unit and phases, using only the time between steps.
 * m_last doubles as the flag for an open gesture. The caller must run fire_timers once
 * end_deadline has passed, because step does not close a gesture that has paused.
 */
#include "ui/platform/wheel_gestures.h"

#include <cmath>

namespace ui {

namespace {

// SDL's precise values are floats made from whole clicks or from fixed-point pixels / 10;
// anything this close to a whole number is a click.
bool is_whole(float v) {
    return std::abs(v - std::round(v)) < 1e-3f;
}

} // namespace

void WheelGestures::step(Point<Pixels> position, float x, float y, float pixel_scale, Modifiers modifiers,
                         Instant now, const Deliver& deliver) {
    // Both axes must be whole; an axis at rest is 0 and counts as whole, so a vertical click stays
    // a line step.
    ScrollUnit unit = is_whole(x) && is_whole(y) ? ScrollUnit::Lines : ScrollUnit::Pixels;
    bool ongoing = m_last && now - *m_last < wheel_gesture_gap;
    if (ongoing && m_unit == ScrollUnit::Pixels) {
        unit = ScrollUnit::Pixels;
    } else if (ongoing && unit != m_unit) {
        // Must come before the members are overwritten: the closing event carries the old
        // gesture's unit, position and modifiers.
        end(deliver);
        ongoing = false;
    }
    m_last = now;
    m_unit = unit;
    m_position = position;
    m_modifiers = modifiers;
    // At a pixel scale of 1, a step of 0.5 becomes 5 pixels; line steps pass unscaled.
    float scale = unit == ScrollUnit::Pixels ? pixels_per_wheel_step * pixel_scale : 1;
    deliver(ScrollWheelEvent { position, ScrollDelta { unit, x * scale, y * scale }, modifiers,
                               ongoing ? TouchPhase::Moved : TouchPhase::Started });
}

std::optional<Instant> WheelGestures::end_deadline() const {
    if (!m_last) {
        return std::nullopt;
    }
    return *m_last + wheel_gesture_gap;
}

void WheelGestures::fire_timers(Instant now, const Deliver& deliver) {
    if (m_last && now - *m_last >= wheel_gesture_gap) {
        end(deliver);
    }
}

void WheelGestures::end(const Deliver& deliver) {
    m_last.reset();
    deliver(ScrollWheelEvent { m_position, ScrollDelta { m_unit, 0, 0 }, m_modifiers, TouchPhase::Ended });
}

} // namespace ui
