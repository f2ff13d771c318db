/*
 * Filters deltas through state kept between calls, so one instance must outlive the whole gesture
 * it follows.
 */
#include "velloc/scroll_axis_lock.h"

#include <cmath>

namespace velloc {

ui::ScrollDelta ScrollAxisLock::filter(ui::ScrollDelta delta, ui::TouchPhase phase, ui::Instant now) {
    if (phase == ui::TouchPhase::Started || !last_event || now - *last_event > axis_lock_timeout) {
        locked.reset();
    }
    last_event = now;
    if (!locked && (delta.x != 0 || delta.y != 0)) {
        // A tie goes to vertical: (3, 3) becomes (0, 3).
        locked = std::abs(delta.x) > std::abs(delta.y) ? Axis::Horizontal : Axis::Vertical;
    }
    if (locked == Axis::Horizontal) {
        delta.y = 0;
    } else if (locked == Axis::Vertical) {
        delta.x = 0;
    }
    return delta;
}

} // namespace velloc
