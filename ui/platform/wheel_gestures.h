#pragma once

// Wheel events for a platform that reports bare wheel steps without units or phases (SDL2).
// A step in whole numbers comes from a mouse wheel, or from a touchpad that the X server turns
// into wheel clicks, and is a line delta; a fractional step comes from a touchpad's continuous
// scrolling (SDL divides the compositor's surface pixels by `pixels_per_wheel_step`) and is a
// pixel delta. Phases come from timing: the first step after a pause starts a gesture, later
// steps move it, and a pause of `wheel_gesture_gap` ends it with a zero delta. A gesture keeps
// one unit from start to end, so over-scroll, masks and scrollbars all see one consistent
// sequence: a touchpad's occasional whole step stays in pixels, and the first fractional step
// after wheel clicks ends the line gesture and starts a pixel one.

#include <functional>
#include <optional>

#include "ui/input_event.h"
#include "ui/task.h"

namespace ui {

inline constexpr Duration wheel_gesture_gap = std::chrono::milliseconds(150);
inline constexpr float pixels_per_wheel_step = 10;

class WheelGestures {
public:
    using Deliver = std::function<void(const ScrollWheelEvent&)>;

    // One step of `x`, `y` wheel units in the framework's direction (positive y scrolls toward
    // the top, positive x toward the left); `pixel_scale` is logical pixels per platform unit.
    // The events go out through `deliver`, in order.
    void step(Point<Pixels> position, float x, float y, float pixel_scale, Modifiers modifiers, Instant now,
              const Deliver& deliver);

    // When the current gesture ends unless another step comes first.
    std::optional<Instant> end_deadline() const;
    // Ends the gesture if its pause has passed.
    void fire_timers(Instant now, const Deliver& deliver);

private:
    void end(const Deliver& deliver);

    std::optional<Instant> m_last;
    ScrollUnit m_unit { ScrollUnit::Lines };
    Point<Pixels> m_position;
    Modifiers m_modifiers;
};

} // namespace ui
