#pragma once

// Locks an ongoing wheel gesture to its dominant axis: the first non-zero delta of a gesture
// picks the axis, and later deltas keep only that component until the gesture begins anew
// (a began phase, or a pause longer than `axis_lock_timeout`). Over-scroll, masks and
// scrollbars share it so that a diagonal trackpad swipe moves one thing only.

#include <chrono>
#include <optional>

#include "ui/input_event.h"
#include "ui/task.h"

namespace velloc {

inline constexpr ui::Duration axis_lock_timeout = std::chrono::milliseconds(200);

struct ScrollAxisLock {
    enum class Axis { Horizontal, Vertical };

    std::optional<ui::Instant> last_event;
    std::optional<Axis> locked;

    // The delta with the component off the locked axis zeroed.
    ui::ScrollDelta filter(ui::ScrollDelta delta, ui::TouchPhase phase, ui::Instant now);
};

} // namespace velloc
